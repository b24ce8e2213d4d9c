// A 60 s composed show played on the null audio output through the real servers to virtual
// adapters. Lateness = the adapter record's timestamp of an event's bytes minus the moment the
// media clock reached the event's sample (negative: early), per serial network and for DMX.
// And the time from Play to the run's first frame on the wire, with both servers running.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "platform/media/media_player.h"
#include "platform/media/null_audio_output.h"
#include "platform/media/wav_file_writer.h"
#include "tests/support/service_ports.h"
#include "tests/vavoviruv/playback/show_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace modPlayback;
using namespace modPlayback::show_test;

constexpr int kSeconds = 60;

void WriteTone(const fs::path& path) {
  velkin::media::WavFileWriter wav(path);
  std::vector<int16_t> chunk(2 * 4410);
  for (int64_t frame = 0; frame < int64_t{kSeconds} * 44100; frame += 4410) {
    for (int i = 0; i < 4410; ++i) {
      const double t = static_cast<double>(frame + i) / 44100.0;
      chunk[2 * i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * t));
      chunk[2 * i + 1] = chunk[2 * i];
    }
    wav.Write(chunk.data(), 4410);
  }
  wav.Finish();
}

void Lateness(const PerUnit& expected, const PerUnit& actual, int64_t zero,
              std::vector<double>& out_ms) {
  for (const auto& [unit, packets] : expected) {
    const auto it = actual.find(unit);
    if (it == actual.end()) continue;
    const size_t n = std::min(packets.size(), it->second.size());
    for (size_t i = 0; i < n; ++i) {
      out_ms.push_back(static_cast<double>(it->second[i].at - MediaTimeNs(zero, packets[i].at)) /
                       1e6);
    }
  }
}

void Report(benchmark::State& state, const std::string& name, std::vector<double> ms) {
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  state.counters[name + "_events"] = static_cast<double>(ms.size());
  state.counters[name + "_p50_ms"] = bench::Quantile(ms, 0.5);
  state.counters[name + "_p99_ms"] = bench::Quantile(ms, 0.99);
  state.counters[name + "_worst_ms"] = ms.back();
}

void EnsureApplication() {
  static int argc = 1;
  static char name[] = "bench_playback_run";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
}

// A fresh program folder holding the tone, with the virtual adapters `specs` (their declarations
// in `adapters`); empty, and the run skipped, when none can be made.
fs::path Stage(benchmark::State& state, const std::string& prefix,
               std::initializer_list<AdapterSpec> specs, std::vector<fs::path>& adapters) {
  EnsureApplication();
  const fs::path home = bench::TempFolder(state, prefix);
  if (home.empty()) return home;
  setenv("VELKIN_HOME", home.c_str(), 1);
  setenv("VELKIN_BIN", VELKIN_BIN_DIR, 1);
  adapters = DeclareAdapters(home / "adapters", specs);
  WriteTone(home / "tone.wav");
  return home;
}

// Lights only, the show's channels and its composed events, played to `seconds`.
void Arm(PlaybackEngine& engine, ShowRunnerHost& host, const VelkinData3::File& show,
         const std::vector<VelkinData3::EventRecord>& composed, int seconds) {
  engine.Ports().SetControls(&host.controls);
  host.state.OutputMode = kLightsOnly;
  host.state.PlayToSample = seconds * kSamplesPerSecond;
  host.state.ComposedEvents = modPlayback::MakeComposedShow(composed);
  host.state.Channels = show.Channels().get();
}

// The servers are the run's own only when no other program holds any port the stopper reaches:
// otherwise the run would drive that program's servers, and its stopper end them.
bool Owned(benchmark::State& state, const velkin::test::OwnedServers& servers) {
  if (!servers.Free()) state.SkipWithError(servers.Why().c_str());
  return servers.Free();
}

// Stops the servers, which log into the program folder to their end, then removes the folder.
void StopAndRemove(velkin::test::OwnedServers& servers, const fs::path& home) {
  servers.Stop();
  std::error_code ec;
  fs::remove_all(home, ec);
}

void BM_PlaybackLateness(benchmark::State& state) {
  velkin::test::OwnedServers servers;
  if (!Owned(state, servers)) return;
  std::vector<fs::path> adapters;
  const fs::path home = Stage(
      state, "velkin-bench-playback",
      {{"lor1", "BNLOR001", 1}, {"lor2", "BNLOR002", 2}, {"dmx", "BNDMX001", 32}}, adapters);
  if (home.empty()) return;
  const fs::path &lor1 = adapters[0], &lor2 = adapters[1], &dmx = adapters[2];

  VelkinData3::File show;
  BuildShow(show, kSeconds);
  const auto composed = Composed(show);
  const auto channels = ReadChannelSetups(*show.Channels());

  velkin::media::MediaPlayer player(std::make_unique<velkin::media::NullAudioOutput>());
  player.RenderFile(home / "tone.wav");
  MediaPlayerClock media(player);
  ShowRunnerHost host(media);
  PlaybackEngine engine;
  Arm(engine, host, show, composed, kSeconds);

  std::vector<double> serial_ms, dmx_ms;
  for (auto _ : state) {
    host.offsets.clear();
    const int64_t started = NowNs();
    engine.PlaybackLoop(host, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const int64_t zero = host.MediaZeroNs();
    Lateness(ExpectedPackets(1, channels, composed), ActualPackets(RecordOf(lor1), started), zero,
             serial_ms);
    Lateness(ExpectedPackets(2, channels, composed), ActualPackets(RecordOf(lor2), started), zero,
             serial_ms);
    const SlotChanges expected = ExpectedDmx(composed);
    const SlotChanges actual = ActualDmx(RecordOf(dmx), started);
    for (const auto& [slot, changes] : expected) {
      const auto it = actual.find(slot);
      if (it == actual.end()) continue;
      const size_t n = std::min(changes.size(), it->second.size());
      for (size_t i = 0; i < n; ++i) {
        dmx_ms.push_back(
            static_cast<double>(it->second[i].second - MediaTimeNs(zero, changes[i].second)) /
            1e6);
      }
    }
  }
  StopAndRemove(servers, home);
  if (serial_ms.empty()) state.SkipWithError("no serial packets recorded");
  Report(state, "serial", serial_ms);
  Report(state, "dmx", dmx_ms);
}
BENCHMARK(BM_PlaybackLateness)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Play to the first frame on the wire, both servers already running: from the call that starts a
// run to the adapter's first write of its opening state (the lit show's circuits on the serial
// network; slot 1 at full in the DMX universe, whose server writes every 30 ms). Each run is
// stopped 0.3 s in, which leaves everything off, so every opening shows afresh.
void BM_PlayToFirstFrame(benchmark::State& state) {
  velkin::test::OwnedServers servers;
  if (!Owned(state, servers)) return;
  std::vector<fs::path> adapters;
  const fs::path home = Stage(state, "velkin-bench-first",
                             {{"lor1", "BNLOR001", 1}, {"dmx", "BNDMX001", 32}}, adapters);
  if (home.empty()) return;
  const fs::path &lor1 = adapters[0], &dmx = adapters[1];

  VelkinData3::File show;
  BuildLitShow(show);
  const auto composed = Composed(show);

  velkin::media::MediaPlayer player(std::make_unique<velkin::media::NullAudioOutput>());
  player.RenderFile(home / "tone.wav");
  MediaPlayerClock media(player);
  StoppingHost host(media, player);
  PlaybackEngine engine;
  Arm(engine, host, show, composed, kLitShowSeconds);

  // The first run starts the servers and waits for them.
  host.stop_at = 0.3;
  engine.PlaybackLoop(host, true);
  std::vector<double> serial_ms, dmx_ms;
  for (auto _ : state) {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    host.stop_at = 0.3;
    const int64_t play = NowNs();
    engine.PlaybackLoop(host, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (const auto& e : RecordOf(lor1)) {
      if (e.call != "Write" || e.monotonic_ns < play) continue;
      const auto bodies = Bodies(e.bytes);
      if (std::any_of(bodies.begin(), bodies.end(),
                      [](const Bytes& b) { return b != kBeatBody; })) {
        serial_ms.push_back(static_cast<double>(e.monotonic_ns - play) / 1e6);
        break;
      }
    }
    for (const auto& e : RecordOf(dmx)) {
      if (e.call != "Write" || e.monotonic_ns < play || e.bytes.size() != 513) continue;
      if (e.bytes[1] == 255) {
        dmx_ms.push_back(static_cast<double>(e.monotonic_ns - play) / 1e6);
        break;
      }
    }
  }
  StopAndRemove(servers, home);
  if (serial_ms.empty() || dmx_ms.empty()) state.SkipWithError("no opening recorded");
  Report(state, "serial_first", serial_ms);
  Report(state, "dmx_first", dmx_ms);
}
BENCHMARK(BM_PlayToFirstFrame)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
