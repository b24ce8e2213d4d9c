#pragma once

#include "data_model/channel_names.h"

namespace velkin::importers {

// Loading a sequence file makes clashing names unique the same way.
using VelkinData3::UniqueChannelName;

}  // namespace velkin::importers
