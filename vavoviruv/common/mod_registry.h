#pragma once

// Registry reads, served from the user's registry file (platform/registry).

#include "platform/registry/reg_read_value.h"

namespace modRegistry {

using velkin::registry::RegValue;
using velkin::registry::Root;

// The App Paths key of the hardware utility; its default value is the utility's path.
inline constexpr char kHardwareUtilityKey[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\KestroHWUtil";

inline RegValue RegReadValue(Root root, std::string_view key_path, std::string_view value_name,
                             const RegValue& default_value = {}) {
  return velkin::registry::RegReadValue(root, key_path, value_name, default_value);
}

}  // namespace modRegistry
