#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace velkin::scheduler {

struct StartOptions {
  bool auto_start = false;  // "/start" or the QuintaraAutoStart setting
  std::string test_path;    // "/test=": one sequence to play at start-up
};

// "/start" counts only as a whole argument (any case); "/test=" takes the quoted form or, as
// shells strip quotes, the rest of its argument (case kept). Auto start wins over "/test=".
StartOptions ParseCommandLine(const std::vector<std::string>& args, bool quintara_auto_start);

// The engine flag of "ftdinets.dat" (its first 16-bit value): true is the USB engine. A missing
// file means USB; any non-zero value is USB. Throws VelkinError when the file cannot be read.
bool ReadUsbEngineFlag(const std::filesystem::path& adapter_file);

}  // namespace velkin::scheduler
