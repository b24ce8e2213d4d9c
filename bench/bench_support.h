#pragma once

// What several benchmarks share: fresh folders, the program folder, the run of the benchmarks,
// CPU time and the spread of a set of samples.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace bench {

// A fresh folder in the temporary directory (TMPDIR when set), its name starting with `prefix`;
// empty when none can be made.
inline std::filesystem::path TempFolder(const std::string& prefix) {
  std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  return mkdtemp(tmpl.data()) ? std::filesystem::path(tmpl) : std::filesystem::path();
}

// A fresh folder for this run of a benchmark, or none with the run skipped.
inline std::filesystem::path TempFolder(benchmark::State& state, const std::string& prefix) {
  std::filesystem::path folder = TempFolder(prefix);
  if (folder.empty()) state.SkipWithError("no temporary folder");
  return folder;
}

// The program folder ($VELKIN_HOME) of the whole process: a fresh folder made on the first call,
// whose `prefix` names it.
inline const std::filesystem::path& ProcessHome(const std::string& prefix) {
  static const std::filesystem::path home = [&] {
    std::filesystem::path made = TempFolder(prefix);
    if (made.empty()) std::abort();
    setenv("VELKIN_HOME", made.c_str(), 1);
    return made;
  }();
  return home;
}

// Runs the benchmarks the command line names, then removes `folder`, the run's own files.
inline int RunAndRemove(int& argc, char** argv, const std::filesystem::path& folder) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  return 0;
}

inline double CpuSeconds(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// CPU seconds the process has spent, every thread counted.
inline double ProcessCpuSeconds() { return CpuSeconds(CLOCK_PROCESS_CPUTIME_ID); }

// CPU seconds the calling thread has spent.
inline double ThreadCpuSeconds() { return CpuSeconds(CLOCK_THREAD_CPUTIME_ID); }

// The value below which fraction `q` of the sorted `values` lie.
inline double Quantile(const std::vector<double>& sorted, double q) {
  return sorted[std::min(sorted.size() - 1,
                         static_cast<size_t>(q * static_cast<double>(sorted.size())))];
}

}  // namespace bench
