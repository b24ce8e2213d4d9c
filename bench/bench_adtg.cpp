// Saving and opening a recordset with one 100 MB long field, against copying the same file
// with cp (page cache warm in all three).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>

#include "data_model/recordset.h"

namespace {
namespace fs = std::filesystem;
using VelkinData3::Recordset;

// 104,857,600 bytes, a multiple of 8, which lets the loop in BigTable fill the value exactly.
constexpr size_t kValueBytes = 100u << 20;

const fs::path& BenchDir() {
  // Created on first use and kept for the process; the process id keeps concurrent runs apart.
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("velkin_bench_adtg_" + std::to_string(getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

const Recordset& BigTable() {
  static const Recordset rs = [] {
    std::string value(kValueBytes, '\0');
    // Random bytes from a fixed seed give the same, practically incompressible value on each run.
    std::mt19937_64 gen(42);
    for (size_t i = 0; i + 8 <= value.size(); i += 8) {
      const uint64_t v = gen();
      for (int k = 0; k < 8; ++k) value[i + k] = static_cast<char>(v >> (8 * k));
    }
    Recordset t;
    t.AppendField("Data", VelkinData3::adLongVarChar, static_cast<int32_t>(kValueBytes));
    t.Open();
    t.AddNew();
    t.SetValue("Data", value);
    return t;
  }();
  return rs;
}

const fs::path& SavedFile() {
  // Saved once, so BM_AdtgOpen and BM_CpSameFile work on the same bytes.
  static const fs::path path = [] {
    fs::path p = BenchDir() / "saved.adtg";
    fs::remove(p);
    BigTable().Save(p);
    return p;
  }();
  return path;
}

void BM_AdtgSave(benchmark::State& state) {
  // Fetched before the loop, so building the table is not timed.
  const Recordset& rs = BigTable();
  const fs::path target = BenchDir() / "save_target.adtg";
  for (auto _ : state) {
    state.PauseTiming();
    // Each save starts without a target file; deleting the previous 100 MB is kept off the clock.
    fs::remove(target);
    state.ResumeTiming();
    rs.Save(target);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kValueBytes));
}
BENCHMARK(BM_AdtgSave)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AdtgOpen(benchmark::State& state) {
  const fs::path& path = SavedFile();
  for (auto _ : state) {
    // A new object per pass, so its construction and the release of its data are timed with the
    // open.
    Recordset rs;
    rs.Open(path);
    benchmark::DoNotOptimize(rs.RowCount());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kValueBytes));
}
BENCHMARK(BM_AdtgOpen)->Unit(benchmark::kMillisecond)->UseRealTime();

// The yardstick: cp of the same saved file.
void BM_CpSameFile(benchmark::State& state) {
  const std::string from = SavedFile().string();
  const std::string to = (BenchDir() / "copy.adtg").string();
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(to);
    state.ResumeTiming();
    // posix_spawn wants non-const pointers; the two strings outlive the call.
    char* argv[] = {const_cast<char*>("cp"), const_cast<char*>(from.c_str()),
                    const_cast<char*>(to.c_str()), nullptr};
    pid_t pid;
    if (posix_spawn(&pid, "/bin/cp", nullptr, nullptr, argv, environ) != 0) {
      state.SkipWithError("cannot start cp");
      break;
    }
    int status = 0;
    // The clock runs until cp has exited, so the time includes starting the process.
    waitpid(pid, &status, 0);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kValueBytes));
}
// Real time is essential here: the copying happens in a child process, whose CPU time the
// benchmark's own thread does not show.
BENCHMARK(BM_CpSameFile)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(BenchDir(), ec);
  return 0;
}
