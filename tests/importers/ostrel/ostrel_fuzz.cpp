// libFuzzer target: any input to the Ostrel import ends with a File, never a crash. An input
// starting with a gzip header is imported as it is (damaged archives); any other input is taken
// as the archive's XML and compressed first, so that mutations reach the XML reader.
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "data_model/file.h"
#include "importers/ostrel/import.h"

namespace {

std::vector<uint8_t> Gzip(const uint8_t* data, size_t size) {
  z_stream zs{};
  if (deflateInit2(&zs, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) std::abort();
  std::vector<uint8_t> out(deflateBound(&zs, size) + 32);
  zs.next_in = const_cast<Bytef*>(data);
  zs.avail_in = static_cast<uInt>(size);
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  if (deflate(&zs, Z_FINISH) != Z_STREAM_END) std::abort();
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = [] {
    char dir[] = "/tmp/ostrel_fuzz_XXXXXX";
    const char* made = mkdtemp(dir);
    if (!made) std::abort();
    setenv("VELKIN_HOME", made, 1);  // the data model's caches stay out of the program folder
    static std::string scratch = made;
    std::atexit([] { std::filesystem::remove_all(scratch); });
    return std::string(made) + "/input.lsa";
  }();
  const bool archive = size >= 2 && data[0] == 0x1f && data[1] == 0x8b;
  const std::vector<uint8_t> bytes =
      archive ? std::vector<uint8_t>(data, data + size) : Gzip(data, size);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
  std::fclose(f);
  auto file = OstrelIntake::Import().Process(path);
  if (!file || !file->AutoRefresh) std::abort();
  return 0;
}
