// The DMX server run for 10 s against a virtual adapter: the frame period from the adapter
// record's break timestamps (median, 99th percentile and worst case, in milliseconds). And how
// soon a fresh server listens, and how soon a second one, started while the first runs, ends.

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

#include "bench/bench_support.h"
#include "platform/ftdi/adapter_record.h"
#include "platform/ftdi/virtual_backend.h"
#include "platform/net/ipv4.h"
#include "platform/net/posix_socket.h"
#include "tests/support/service_ports.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using velkin::ftdi::ReadAdapterRecord;

// The DMX server's port, free of any other program's server: the run's stop datagram would end
// that one. Skips the run when it is not.
bool PortFree(benchmark::State& state, const velkin::test::ServerPorts& port) {
  if (!port.Free()) state.SkipWithError(port.Why().c_str());
  return port.Free();
}

// A fresh program folder with a virtual DMX adapter, serial "DMXBENCH"; empty, and the run
// skipped, when none can be made.
fs::path Stage(benchmark::State& state) {
  const fs::path folder = bench::TempFolder(state, "velkin-bench-dmx");
  if (folder.empty()) return folder;
  velkin::ftdi::VirtualBackend::Declare(folder / "adapters", "dmx", "DMXBENCH", "USB DMX");
  setenv("VELKIN_VIRTUAL_ADAPTERS", (folder / "adapters").c_str(), 1);
  setenv("VELKIN_HOME", folder.c_str(), 1);
  return folder;
}

// The server's process for the adapter `serial`; -1 when it cannot start.
pid_t StartServer(const std::string& serial) {
  const std::string program = std::string(VELKIN_BIN_DIR) + "/VelkinDMXHack";
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(serial.c_str()), nullptr};
  pid_t pid = 0;
  return posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) == 0 ? pid : -1;
}

// The datagram that tells a running server to stop.
void SendStop() {
  int32_t error = 0;
  auto sock = velkin::net::PosixSocket::Create(velkin::net::SocketKind::kUdp, &error);
  sock.SendTo(std::vector<uint8_t>(28, 0), {velkin::net::kLoopback, 15005});
}

void BM_DmxServerFramePeriod(benchmark::State& state) {
  const velkin::test::ServerPorts port({15005});
  if (!PortFree(state, port)) return;
  const fs::path folder = Stage(state);
  if (folder.empty()) return;
  const fs::path record = folder / "adapters" / "dmx.record";

  std::vector<double> periods_ms;
  for (auto _ : state) {
    const pid_t pid = StartServer("DMXBENCH");
    if (pid < 0) {
      state.SkipWithError("cannot start VelkinDMXHack");
      break;
    }
    std::this_thread::sleep_for(std::chrono::seconds(10));
    SendStop();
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
  state.counters["frames"] = static_cast<double>(periods_ms.size() + 1);
  state.counters["median_ms"] = bench::Quantile(periods_ms, 0.5);
  state.counters["p99_ms"] = bench::Quantile(periods_ms, 0.99);
  state.counters["worst_ms"] = periods_ms.back();
  state.counters["best_ms"] = periods_ms.front();
}

BENCHMARK(BM_DmxServerFramePeriod)->Iterations(1)->Unit(benchmark::kSecond);

bool PortHeld(uint16_t port) {
  int32_t error = 0;
  auto probe = velkin::net::PosixSocket::Create(velkin::net::SocketKind::kUdp, &error);
  return probe.Bind({velkin::net::kLoopback, port}) != 0;
}

double MsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

void BM_DmxServerStartAndDuplicate(benchmark::State& state) {
  const velkin::test::ServerPorts port({15005});
  if (!PortFree(state, port)) return;
  const fs::path folder = Stage(state);
  if (folder.empty()) return;
  std::vector<double> listening_ms, duplicate_ms;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t first = StartServer("DMXBENCH");
    if (first < 0) {
      state.SkipWithError("cannot start VelkinDMXHack");
      break;
    }
    while (!PortHeld(15005) && MsSince(start) < 5000) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    listening_ms.push_back(MsSince(start));
    const auto again = std::chrono::steady_clock::now();
    const pid_t second = StartServer("DMXBENCH");
    int status = 0;
    if (second > 0) {
      waitpid(second, &status, 0);
      duplicate_ms.push_back(MsSince(again));
    }
    SendStop();
    waitpid(first, &status, 0);
  }
  fs::remove_all(folder);
  if (listening_ms.empty() || duplicate_ms.empty()) return;
  std::sort(listening_ms.begin(), listening_ms.end());
  std::sort(duplicate_ms.begin(), duplicate_ms.end());
  state.counters["listening_median_ms"] = listening_ms[listening_ms.size() / 2];
  state.counters["listening_worst_ms"] = listening_ms.back();
  state.counters["duplicate_ends_median_ms"] = duplicate_ms[duplicate_ms.size() / 2];
  state.counters["duplicate_ends_worst_ms"] = duplicate_ms.back();
}

BENCHMARK(BM_DmxServerStartAndDuplicate)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
