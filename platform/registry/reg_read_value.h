#pragma once

// Reading one registry value, typed as the registry types it.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/registry/registry_file.h"

namespace velkin::registry {

// The predefined roots, with the registry's handle values.
enum class Root : uint32_t {
  kClassesRoot = 0x80000000u,
  kCurrentUser = 0x80000001u,
  kLocalMachine = 0x80000002u,
  kUsers = 0x80000003u,
};
// "HKEY_LOCAL_MACHINE" and so on.
std::string_view RootName(Root root);

// Nothing (a missing value without a default), text, bytes or a 32-bit number.
using RegValue = std::variant<std::monostate, std::string, std::vector<uint8_t>, int32_t>;

// Text (REG_SZ, REG_EXPAND_SZ unexpanded) without its closing 0; REG_MULTI_SZ without its last two
// bytes, the separating zeros kept; REG_BINARY as bytes; REG_DWORD as a signed number of its
// first four bytes. A missing key or value gives `default_value`. Any other type throws
// VelkinError 1001 "Unsupported value type".
RegValue RegReadValue(const RegistryFile& file, Root root, std::string_view key_path,
                      std::string_view value_name, const RegValue& default_value = {});

// The same against the user's registry file.
RegValue RegReadValue(Root root, std::string_view key_path, std::string_view value_name,
                      const RegValue& default_value = {});

// A value as text: text as is, a number in decimal, nothing as empty text, bytes as 8-bit text.
std::string RegValueText(const RegValue& value);

}  // namespace velkin::registry
