/*
 * Looks a value up in a registry file and converts its raw bytes according to the stored type. The
 * lookup path is the root's name, a backslash and the key path, so the names from RootName must
 * match those written in the file. The result is a variant, which RegValueText can flatten to
 * text.
 */
#include "platform/registry/reg_read_value.h"

#include "platform/base/le_bytes.h"
#include "platform/base/velkin_error.h"

namespace velkin::registry {

std::string_view RootName(Root root) {
  switch (root) {
    case Root::kClassesRoot:
      return "HKEY_CLASSES_ROOT";
    case Root::kCurrentUser:
      return "HKEY_CURRENT_USER";
    case Root::kLocalMachine:
      return "HKEY_LOCAL_MACHINE";
    case Root::kUsers:
      return "HKEY_USERS";
  }
  return "";
}

RegValue RegReadValue(const RegistryFile& file, Root root, std::string_view key_path,
                      std::string_view value_name, const RegValue& default_value) {
  std::string full(RootName(root));
  full += '\\';
  full += key_path;
  const auto raw = file.Query(full, value_name);
  if (!raw) return default_value;

  const std::vector<uint8_t>& b = raw->bytes;
  // Cuts `drop` bytes off the end: 41 42 00 with a drop of 1 gives "AB". The size test keeps the
  // unsigned subtraction from wrapping on a shorter value.
  auto text_of = [&](size_t drop) {
    const size_t n = b.size() > drop ? b.size() - drop : 0;
    return std::string(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n));
  };
  switch (raw->type) {
    case kRegSz:
    case kRegExpandSz:
      return text_of(1);
    case kRegMultiSz:
      return text_of(2);
    case kRegBinary:
      return b;
    case kRegDword: {
      uint8_t four[4] = {0, 0, 0, 0};  // a short value reads as if padded with zeros
      for (size_t i = 0; i < 4 && i < b.size(); ++i) four[i] = b[i];
      // The number is signed, so dword:ffffffff comes back as -1.
      return le::GetI32(four);
    }
    default:
      throw VelkinError(1001, "modRegistry.RegReadValue", "Unsupported value type");
  }
}

RegValue RegReadValue(Root root, std::string_view key_path, std::string_view value_name,
                      const RegValue& default_value) {
  // Loads the file again on each call; for many reads, hold one RegistryFile and use the other
  // overload.
  return RegReadValue(RegistryFile(RegistryFile::DefaultPath()), root, key_path, value_name,
                      default_value);
}

std::string RegValueText(const RegValue& value) {
  if (const auto* s = std::get_if<std::string>(&value)) return *s;
  if (const auto* n = std::get_if<int32_t>(&value)) return std::to_string(*n);
  if (const auto* b = std::get_if<std::vector<uint8_t>>(&value)) return {b->begin(), b->end()};
  return {};
}

}  // namespace velkin::registry
