#pragma once

// An operation and its yardstick timed in the same run, so a ratio between them means the same
// on a busy machine as on a quiet one: the targets are ratios, not times.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "bench_support.h"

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

// The plain work of a drawn frame, nothing drawn: each of its pictures written whole once into
// a back buffer of the same size and format (4 bytes a pixel, as the drawing surfaces keep them)
// and copied to the shown picture. A picture the view only copies (`fill` false) is copied alone.
// A ratio to it says what the drawing adds over touching the frame, and it slows with the
// machine's memory as the frame's own fills and copies do.
class BlankFrame {
 public:
  struct Picture {
    int32_t width, height;
    bool fill = true;
  };

  explicit BlankFrame(std::initializer_list<Picture> pictures) {
    for (const Picture& p : pictures) {
      const size_t pixels = static_cast<size_t>(p.width) * static_cast<size_t>(p.height);
      buffers_.push_back({p.fill, std::vector<uint32_t>(pixels), std::vector<uint32_t>(pixels)});
    }
    Draw();  // the drawing surfaces are long since faulted in: so are these
  }

  void Draw() {
    for (Buffers& b : buffers_) {
      if (b.fill) std::fill(b.back.begin(), b.back.end(), 0xFF000000u);
      std::memcpy(b.shown.data(), b.back.data(), b.back.size() * sizeof(uint32_t));
      benchmark::DoNotOptimize(b.shown.data());
    }
    benchmark::ClobberMemory();
  }

 private:
  struct Buffers {
    bool fill;
    std::vector<uint32_t> back, shown;
  };
  std::vector<Buffers> buffers_;
};

// The benchmark loop for a drawing done on one thread: `operation`, then `yardstick` outside the
// benchmark's own timing, in turns, so that a change of load on a shared machine falls on both
// alike. The ratio is of the thread's CPU time: on a busy core the time given to other programs
// lands on a long operation more than on a short yardstick, and would count as drawing; slower
// memory still slows both. Reports the yardstick as `name` (see ReportRatio).
template <typename Operation, typename Yardstick>
void TimeBeside(benchmark::State& state, const std::string& name, Operation&& operation,
                Yardstick&& yardstick) {
  double op = 0, yard = 0;
  for (auto _ : state) {
    const double t0 = ThreadCpuSeconds();
    operation();
    const double t1 = ThreadCpuSeconds();
    state.PauseTiming();
    const double t2 = ThreadCpuSeconds();
    yardstick();
    yard += ThreadCpuSeconds() - t2;
    op += t1 - t0;
    state.ResumeTiming();
  }
  const double runs = static_cast<double>(std::max<int64_t>(state.iterations(), 1));
  ReportRatio(state, name, op / runs, yard / runs);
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
