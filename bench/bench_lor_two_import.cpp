// Import of a generated Light-O-Rama version 2 file of 500 channels and 1,000,000 effects,
// against parsing the same file with pugixml alone. Target: the import under 2 s and within 3x
// of the parse.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <pugixml.hpp>
#include <string>

#include "data_model/file.h"
#include "importers/lor_two/import.h"

namespace {

constexpr int kChannels = 500;
constexpr int kEffectsPerChannel = 2000;

// Channels listed out of address order (as files of many controllers are), effects of each kind
// back to back, and a track list in reverse order.
const std::string& GeneratedFile() {
  static const std::string path = [] {
    char dir[] = "/tmp/bench_lor_two_XXXXXX";
    if (!mkdtemp(dir)) std::abort();
    setenv("VELKIN_HOME", dir, 1);
    const std::string p = std::string(dir) + "/generated.lms.xml";
    std::FILE* f = std::fopen(p.c_str(), "wb");
    std::fputs(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sequence musicFilename=\"song.mp3\""
        " musicTitle=\"Bench\">\n<channels>\n",
        f);
    for (int c = 0; c < kChannels; ++c) {
      const int k = (c * 37) % kChannels;  // a permutation of the addresses
      std::fprintf(f,
                   "<channel name=\"Channel %d\" color=\"%d\" centiseconds=\"%d\" unit=\"%d\" "
                   "circuit=\"%d\" savedIndex=\"%d\">\n",
                   c, c * 1000, kEffectsPerChannel * 10, k / 16 + 1, k % 16 + 1, c);
      for (int e = 0; e < kEffectsPerChannel; ++e) {
        const int start = e * 10, end = start + 10;
        switch (e % 4) {
          case 0:
            std::fprintf(f,
                         "<effect type=\"intensity\" startCentisecond=\"%d\" endCentisecond=\"%d\" "
                         "startIntensity=\"%d\" endIntensity=\"100\"/>\n",
                         start, end, e % 100);
            break;
          case 1:
            std::fprintf(f,
                         "<effect type=\"intensity\" startCentisecond=\"%d\" endCentisecond=\"%d\" "
                         "intensity=\"%d\"/>\n",
                         start, end, (e * 7) % 101);
            break;
          case 2:
            std::fprintf(
                f, "<effect type=\"twinkle\" startCentisecond=\"%d\" endCentisecond=\"%d\"/>\n",
                start, end);
            break;
          default:
            std::fprintf(f,
                         "<effect type=\"shimmer\" startCentisecond=\"%d\" endCentisecond=\"%d\" "
                         "intensity=\"50\"/>\n",
                         start, end);
        }
      }
      std::fputs("</channel>\n", f);
    }
    std::fputs("</channels>\n<tracks><track><channels>\n", f);
    for (int c = kChannels - 1; c >= 0; --c) std::fprintf(f, "<channel savedIndex=\"%d\"/>\n", c);
    std::fputs("</channels></track></tracks>\n</sequence>\n", f);
    std::fclose(f);
    return p;
  }();
  return path;
}

void BM_PugixmlParseOnly(benchmark::State& state) {
  const std::string& path = GeneratedFile();
  for (auto _ : state) {
    pugi::xml_document doc;
    benchmark::DoNotOptimize(doc.load_file(path.c_str()));
  }
  state.counters["MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
}
BENCHMARK(BM_PugixmlParseOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LorTwoImport(benchmark::State& state) {
  const std::string& path = GeneratedFile();
  int64_t events = 0;
  for (auto _ : state) {
    auto file = LorTwoIntake::Import().Process(path);
    events = file->Events()->GetBounds() + 1;
    benchmark::DoNotOptimize(file);
  }
  state.counters["events"] = static_cast<double>(events);
}
BENCHMARK(BM_LorTwoImport)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
