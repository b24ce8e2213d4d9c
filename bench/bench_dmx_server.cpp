// The DMX server run for 10 s against a virtual adapter: the frame period from the adapter
// record's break timestamps (median, 99th percentile and worst case, in milliseconds).

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/ftdi/adapter_record.h"
#include "platform/ftdi/virtual_backend.h"
#include "platform/net/ipv4.h"
#include "platform/net/posix_socket.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using velkin::ftdi::ReadAdapterRecord;

void BM_DmxServerFramePeriod(benchmark::State& state) {
  std::string tmpl = (fs::temp_directory_path() / "velkin-bench-dmx-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const fs::path folder = tmpl;
  velkin::ftdi::VirtualBackend::Declare(folder / "adapters", "dmx", "DMXBENCH", "USB DMX");
  const fs::path record = folder / "adapters" / "dmx.record";
  setenv("VELKIN_VIRTUAL_ADAPTERS", (folder / "adapters").c_str(), 1);
  setenv("VELKIN_HOME", folder.c_str(), 1);

  std::vector<double> periods_ms;
  for (auto _ : state) {
    const std::string program = std::string(VELKIN_BIN_DIR) + "/VelkinDMXHack";
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("DMXBENCH"), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
      state.SkipWithError("cannot start VelkinDMXHack");
      break;
    }
    // The server starts after one second; give it a little more, then run for 10 s.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    std::this_thread::sleep_for(std::chrono::seconds(10));
    int32_t error = 0;
    auto sock = velkin::net::PosixSocket::Create(velkin::net::SocketKind::kUdp, &error);
    const std::vector<uint8_t> stop(28, 0);
    sock.SendTo(stop, {velkin::net::kLoopback, 15005});
    int status = 0;
    waitpid(pid, &status, 0);

    std::vector<int64_t> breaks;
    for (const auto& e : ReadAdapterRecord(record)) {
      if (e.call == "SetBreakOn") breaks.push_back(e.monotonic_ns);
    }
    for (size_t i = 1; i < breaks.size(); ++i) {
      periods_ms.push_back(static_cast<double>(breaks[i] - breaks[i - 1]) / 1e6);
    }
  }
  fs::remove_all(folder);
  if (periods_ms.empty()) {
    state.SkipWithError("no frames recorded");
    return;
  }
  std::sort(periods_ms.begin(), periods_ms.end());
  const auto at = [&](double q) {
    return periods_ms[std::min(periods_ms.size() - 1, static_cast<size_t>(q * periods_ms.size()))];
  };
  state.counters["frames"] = static_cast<double>(periods_ms.size() + 1);
  state.counters["median_ms"] = at(0.5);
  state.counters["p99_ms"] = at(0.99);
  state.counters["worst_ms"] = periods_ms.back();
  state.counters["best_ms"] = periods_ms.front();
}

BENCHMARK(BM_DmxServerFramePeriod)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
