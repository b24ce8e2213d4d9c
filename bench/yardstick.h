#pragma once

// An operation and its yardstick timed in the same run, so a ratio between them means the same
// on a busy machine as on a quiet one: the targets are ratios, not times.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace bench {

// Seconds of wall time `run` takes, the mean over `runs` runs.
template <typename Run>
double MeanSeconds(int64_t runs, Run&& run) {
  runs = std::max<int64_t>(runs, 1);
  const auto t0 = std::chrono::steady_clock::now();
  for (int64_t i = 0; i < runs; ++i) run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() /
         static_cast<double>(runs);
}

// Times the body of each iteration of a benchmark loop: `Timed t; for (auto _ : state) {
// t.Start(); ...; t.Stop(); }`.
// Also counts the pages first touched meanwhile (by every thread): where a page fault is dear,
// as on a virtual machine that hands freed memory back to its host, they are much of the time.
class Timed {
 public:
  void Start() {
    faults0_ = MinorFaults();
    t0_ = std::chrono::steady_clock::now();
  }
  void Stop() {
    total_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0_).count();
    faults_ += MinorFaults() - faults0_;
    ++count_;
  }
  double Mean() const { return count_ ? total_ / static_cast<double>(count_) : 0; }
  double MeanFaults() const {
    return count_ ? static_cast<double>(faults_) / static_cast<double>(count_) : 0;
  }
  int64_t count() const { return count_; }

  static int64_t MinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
  }

 private:
  std::chrono::steady_clock::time_point t0_;
  double total_ = 0;
  int64_t count_ = 0;
  int64_t faults0_ = 0, faults_ = 0;
};

// Reports the yardstick's time as "<name>_ms" and the operation's multiple of it as "x_<name>".
inline void ReportRatio(benchmark::State& state, const std::string& name, double operation_seconds,
                        double yardstick_seconds) {
  state.counters[name + "_ms"] = yardstick_seconds * 1e3;
  state.counters["x_" + name] = yardstick_seconds > 0 ? operation_seconds / yardstick_seconds : 0;
}

// `cp` of a file, with a flush to disk when `sync` is set: the floor under writing those bytes.
inline void CopyFile(const std::filesystem::path& from, const std::filesystem::path& to,
                     bool sync) {
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
  if (!sync) return;
  const int fd = ::open(to.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0) std::abort();
  ::close(fd);
}

}  // namespace bench
