// libFuzzer target: any bytes given to the version 2 import end with a File, never a crash.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "data_model/file.h"
#include "importers/lor_two/import.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = [] {
    char dir[] = "/tmp/lor_two_fuzz_XXXXXX";
    const char* made = mkdtemp(dir);
    if (!made) std::abort();
    setenv("VELKIN_HOME", made, 1);  // the data model's caches stay out of the program folder
    static std::string scratch = made;
    std::atexit([] { std::filesystem::remove_all(scratch); });
    return std::string(made) + "/input.xml";
  }();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
  auto file = LorTwoIntake::Import().Process(path);
  if (!file || !file->AutoRefresh) std::abort();
  return 0;
}
