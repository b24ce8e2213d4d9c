#pragma once

#include <string_view>

#include "data_model/recordset.h"

namespace VelkinData3::modRecordsetHandler {

// True when one of the recordset's fields has this name, ignoring case.
bool RecordsetHasField(const Recordset& rs, std::string_view name);

}  // namespace VelkinData3::modRecordsetHandler
