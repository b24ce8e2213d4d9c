// Import of a generated Light-O-Rama version 2 file of 500 channels and 1,000,000 effects, and
// of one of 10,000 channels with one effect each, each against parsing the same file with
// pugixml alone in the same run ("x_parse"), each from a heap whose free memory went back to the
// system. Targets: the large import under 2 s and within 3x of the parse; the many-channel import
// within 3x of its parse. "x_warm_parse" is against a parse that reuses the pages of the one
// before, which a fresh import cannot.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <pugixml.hpp>
#include <string>

#include "data_model/file.h"
#include "importers/lor_two/import.h"
#include "yardstick.h"

namespace {

constexpr int kChannels = 500;
constexpr int kEffectsPerChannel = 2000;

const std::string& BenchDir() {
  static const std::string dir = [] {
    char tmpl[] = "/tmp/bench_lor_two_XXXXXX";
    if (!mkdtemp(tmpl)) std::abort();
    setenv("VELKIN_HOME", tmpl, 1);
    return std::string(tmpl);
  }();
  return dir;
}

// Channels listed out of address order (as files of many controllers are), effects of each kind
// back to back, and a track list in reverse order.
const std::string& GeneratedFile() {
  static const std::string path = [] {
    const std::string p = BenchDir() + "/generated.lms.xml";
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

// 10,000 channels of one effect each, on 625 units: channel insertion, not effects, is the work.
const std::string& ManyChannelsFile() {
  static const std::string path = [] {
    const std::string p = BenchDir() + "/channels.lms.xml";
    std::FILE* f = std::fopen(p.c_str(), "wb");
    std::fputs("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sequence>\n<channels>\n", f);
    constexpr int kMany = 10000;
    for (int c = 0; c < kMany; ++c) {
      const int k = (c * 7919) % kMany;
      std::fprintf(f,
                   "<channel name=\"Prop %d\" color=\"%d\" centiseconds=\"6000\" unit=\"%d\" "
                   "circuit=\"%d\" savedIndex=\"%d\">\n<effect type=\"intensity\" "
                   "startCentisecond=\"%d\" endCentisecond=\"%d\" intensity=\"100\"/>\n"
                   "</channel>\n",
                   c, c, k / 16 + 1, k % 16 + 1, c, c % 5000, c % 5000 + 50);
    }
    std::fputs("</channels>\n<tracks><track><channels>\n", f);
    for (int c = kMany - 1; c >= 0; --c) std::fprintf(f, "<channel savedIndex=\"%d\"/>\n", c);
    std::fputs("</channels></track></tracks>\n</sequence>\n", f);
    std::fclose(f);
    return p;
  }();
  return path;
}

void Parse(const std::string& path) {
  pugi::xml_document doc;
  benchmark::DoNotOptimize(doc.load_file(path.c_str()));
}

// Each timed run starts with the heap's free memory handed back, as in a fresh process: else the
// parse timed after an import reuses pages the import already faulted in, and the yardstick
// measures less work than the same parse does in the import.
void StartCold() { malloc_trim(0); }

void BM_PugixmlParseOnly(benchmark::State& state) {
  const std::string& path = GeneratedFile();
  for (auto _ : state) {
    state.PauseTiming();
    StartCold();
    state.ResumeTiming();
    Parse(path);
  }
  state.counters["MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
}
BENCHMARK(BM_PugixmlParseOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

void ImportAndReport(benchmark::State& state, const std::string& path) {
  int64_t events = 0, channels = 0;
  bench::Timed import, parse;
  bench::Timed warm_parse;  // the same parse run again at once, in the pages the last one freed
  // Each import is followed by its yardstick, so a change of load on a shared machine falls on
  // both alike rather than on all the imports or all the parses.
  for (auto _ : state) {
    StartCold();
    import.Start();
    auto file = LorTwoIntake::Import().Process(path);
    import.Stop();
    events = file->Events()->GetBounds() + 1;
    channels = file->Channels()->GetBounds();
    benchmark::DoNotOptimize(file);
    state.PauseTiming();
    file.reset();
    StartCold();
    parse.Start();
    Parse(path);
    parse.Stop();
    warm_parse.Start();
    Parse(path);
    warm_parse.Stop();
    state.ResumeTiming();
  }
  state.counters["events"] = static_cast<double>(events);
  state.counters["channels"] = static_cast<double>(channels);
  state.counters["faults"] = import.MeanFaults();
  state.counters["parse_faults"] = parse.MeanFaults();
  bench::ReportRatio(state, "parse", import.Mean(), parse.Mean());
  bench::ReportRatio(state, "warm_parse", import.Mean(), warm_parse.Mean());
}

void BM_LorTwoImport(benchmark::State& state) { ImportAndReport(state, GeneratedFile()); }
BENCHMARK(BM_LorTwoImport)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LorTwoImportManyChannels(benchmark::State& state) {
  ImportAndReport(state, ManyChannelsFile());
}
// Ten runs: one takes a tenth of the large import, and three left its ratio to the noise.
BENCHMARK(BM_LorTwoImportManyChannels)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;  // the generated inputs are large
  std::filesystem::remove_all(BenchDir(), ec);
  return 0;
}
