/*
 * Answers whether a recordset has a field of a given name by scanning its fields in turn, ignoring
 * case.
 */
#include "data_model/mod_recordset_handler.h"

#include "platform/base/text_codec.h"

namespace VelkinData3::modRecordsetHandler {

bool RecordsetHasField(const Recordset& rs, std::string_view name) {
  for (const auto& f : rs.Fields()) {
    if (velkin::text::EqualsIgnoreCase(f.name, name)) return true;
  }
  return false;
}

}  // namespace VelkinData3::modRecordsetHandler
