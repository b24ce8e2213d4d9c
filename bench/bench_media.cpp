// The media clock's smoothness and the converter's speed.
//
// BM_PositionLine plays 60 s of tone and reads the position every millisecond against the
// monotonic clock; it reports the 99th percentile of the distance from the least-squares line
// (target: under 2 ms). BM_Mp3ToWav converts a 60 s MP3 and reports the multiple of real time
// (target: over 50x). On a machine without a sound card the SDL case plays to SDL's dummy device,
// whose coarse timer is not the figure a sound card gives: its label says so.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/media/audio_output.h"
#include "platform/media/media_converter.h"
#include "platform/media/media_encoder.h"
#include "platform/media/media_player.h"
#include "platform/media/media_types.h"

namespace {
namespace fs = std::filesystem;
using namespace velkin::media;

constexpr double kSeconds = 60.0;

fs::path BenchFolder() {
  fs::path dir = fs::temp_directory_path() / "velkin_bench_media";
  fs::create_directories(dir);
  return dir;
}

fs::path ToneFile(const char* name, const char* container, const char* codec) {
  const fs::path path = BenchFolder() / name;
  if (fs::exists(path)) return path;
  EncoderSettings s;
  s.container = container;
  s.audio_codec = codec;
  MediaEncoder e;
  e.Open(path, s);
  std::vector<int16_t> block(kSampleRate * 2);
  for (int sec = 0; sec < kSeconds; ++sec) {
    for (int i = 0; i < kSampleRate; ++i) {
      const double v =
          12000 * std::sin(2 * std::numbers::pi * 440.0 * (sec * kSampleRate + i) / kSampleRate);
      block[i * 2] = block[i * 2 + 1] = static_cast<int16_t>(v);
    }
    e.WriteAudio(block.data(), kSampleRate);
  }
  e.Finish();
  return path;
}

// True when the driver can open an output here.
bool OutputOpens(const char* driver) {
  struct Silence : AudioSource {
    size_t Read(int16_t* dst, size_t frames, bool) override {
      std::fill(dst, dst + 2 * frames, int16_t{0});
      return frames;
    }
  } silence;
  try {
    auto output = CreateAudioOutput(driver);
    output->Open(&silence);
    output->Close();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// SDL's dummy driver stands in for a missing sound card for as long as it lives.
class DummySdlDevice {
 public:
  DummySdlDevice() {
    if (const char* was = std::getenv(kVariable)) was_ = was;
    setenv(kVariable, "dummy", 1);
  }
  ~DummySdlDevice() {
    if (was_) {
      setenv(kVariable, was_->c_str(), 1);
    } else {
      unsetenv(kVariable);
    }
  }
  DummySdlDevice(const DummySdlDevice&) = delete;
  DummySdlDevice& operator=(const DummySdlDevice&) = delete;

 private:
  static constexpr const char* kVariable = "SDL_AUDIODRIVER";
  std::optional<std::string> was_;
};

void BM_PositionLine(benchmark::State& state, const char* driver) {
  std::optional<DummySdlDevice> dummy;
  if (!OutputOpens(driver) && std::string_view(driver) == "sdl") {
    dummy.emplace();
    state.SetLabel("SDL dummy device: no sound card");
  }
  if (!OutputOpens(driver)) {
    state.SkipWithError("the audio output does not open");
    return;
  }
  const fs::path wav = ToneFile("tone60.wav", "wav", "pcm_s16le");
  for (auto _ : state) {
    MediaPlayer player(CreateAudioOutput(driver));
    player.RenderFile(wav);
    player.Run();
    player.GetState(500);
    std::vector<double> t;
    std::vector<double> p;
    const auto start = std::chrono::steady_clock::now();
    auto next = start;
    while (player.GetState(0) == MediaState::kRunning) {
      next += std::chrono::milliseconds(1);
      std::this_thread::sleep_until(next);
      const double pos = player.CurrentPosition();
      t.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      p.push_back(pos);
      if (t.back() > kSeconds + 5) break;
    }
    // Least-squares line over the middle (the first and last second settle and drain).
    std::vector<size_t> idx;
    for (size_t i = 0; i < t.size(); ++i) {
      if (t[i] > 1.0 && p[i] < kSeconds - 1.0) idx.push_back(i);
    }
    double st = 0, sp = 0, stt = 0, stp = 0;
    for (size_t i : idx) {
      st += t[i];
      sp += p[i];
      stt += t[i] * t[i];
      stp += t[i] * p[i];
    }
    const double n = static_cast<double>(idx.size());
    const double slope = (n * stp - st * sp) / (n * stt - st * st);
    const double icpt = (sp - slope * st) / n;
    std::vector<double> dev;
    for (size_t i : idx) dev.push_back(std::abs(p[i] - (icpt + slope * t[i])) * 1000.0);
    std::sort(dev.begin(), dev.end());
    state.counters["p99_dev_ms"] = dev.empty() ? -1 : dev[dev.size() * 99 / 100];
    state.counters["max_dev_ms"] = dev.empty() ? -1 : dev.back();
    state.counters["speed"] = slope;
    state.counters["samples"] = n;
  }
}
BENCHMARK_CAPTURE(BM_PositionLine, null_output, "null")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_PositionLine, sdl_output, "sdl")->Iterations(1)->Unit(benchmark::kSecond);

void BM_Mp3ToWav(benchmark::State& state) {
  const fs::path mp3 = ToneFile("tone60.mp3", "mp3", "libmp3lame");
  const fs::path out = BenchFolder() / "out.wav";
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    MediaConverter::ToWav(mp3, out);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["x_real_time"] = kSeconds * state.iterations() / seconds;
}
BENCHMARK(BM_Mp3ToWav)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The tones are minutes of audio: the temporary folder does not keep them.
  std::error_code ec;
  fs::remove_all(fs::temp_directory_path() / "velkin_bench_media", ec);
  return 0;
}
