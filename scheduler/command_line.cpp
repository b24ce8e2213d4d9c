/*
 * Turns the start-up arguments into options and reads the adapter file's engine flag. Auto start
 * is settled over all the arguments first, so its place among them does not matter.
 */
#include "scheduler/command_line.h"

#include <cctype>
#include <system_error>

#include "platform/app/file_io.h"

namespace velkin::scheduler {

namespace {
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
}  // namespace

StartOptions ParseCommandLine(const std::vector<std::string>& args, bool auto_setting) {
  StartOptions o;
  o.auto_start = auto_setting;
  for (const std::string& a : args) {
    if (Lower(a) == "/start") o.auto_start = true;
  }
  if (o.auto_start) return o;
  for (size_t i = 0; i < args.size(); ++i) {
    // A match proves the argument has at least six characters, which the substr(6) below needs in
    // order not to throw.
    if (Lower(args[i].substr(0, 6)) != "/test=") continue;
    std::string rest = args[i].substr(6);
    if (!rest.empty() && rest.front() == '"') {
      // The quoted form may span arguments when the caller kept the quotes.
      std::string text = rest.substr(1);
      // The arguments /test="My and Song.seq" are joined with one space into My Song.seq; text
      // after the closing quote is dropped.
      size_t j = i;
      while (text.find('"') == std::string::npos && ++j < args.size()) text += " " + args[j];
      const auto close = text.find('"');
      if (close == std::string::npos) return o;  // a lone opening quote plays nothing
      o.test_path = text.substr(0, close);
    } else {
      o.test_path = rest;
    }
    return o;
  }
  return o;
}

bool ReadUsbEngineFlag(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return true;
  const auto bytes = app::ReadFileBytes(file);
  if (bytes.size() < 2) return true;
  // The low byte comes first: bytes 0 and 1 read as 256, which is USB.
  const int16_t v = static_cast<int16_t>(bytes[0] | (bytes[1] << 8));
  return v != 0;
}

}  // namespace velkin::scheduler
