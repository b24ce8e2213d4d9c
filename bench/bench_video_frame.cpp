// The timeline preview: frmVideo::ShowVideoFrameAt at 100 random times of a cached 1280 x 720
// AVI (the cache's own conversion of a generated MPEG-4 film). The figure that counts is the
// median, which must stay under one frame period at 25 frames per second (40 ms).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <vector>

#include <unistd.h>

#include "platform/media/media_encoder.h"
#include "platform/media/null_audio_output.h"
#include "vavoviruv/media/frm_video.h"
#include "vavoviruv/media/mod_audio_cache.h"

namespace {
namespace fs = std::filesystem;
namespace media = velkin::media;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kFps = 25;
constexpr int kSeconds = 20;

// Fixed answers for the window's questions to its program. The empty logo name and the empty
// bodies keep other work out of the timed calls.
struct Host : VideoWindowHost {
  int32_t ProgramKind() override { return 1; }
  int32_t PlayState() override { return 0; }
  std::string CurrentMediaFile() override { return "film.avi"; }
  void FocusMainWindow() override {}
  int32_t StoredLeft() override { return 0; }
  int32_t StoredTop() override { return 0; }
  void StoreCoordinates(int32_t, int32_t) override {}
  std::string VideoLogoImage() override { return {}; }
  void Log(std::string_view) override {}
};

struct OneScreen : MMonitors::MonitorProvider {
  std::vector<MMonitors::ScreenInfo> Screens() override {
    return {{1, "A", "", "", {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, true}};
  }
};

// A moving gradient with a frame counter band, so no two pictures are alike.
void MakeFilm(const fs::path& path) {
  media::EncoderSettings s;
  s.container = "avi";
  s.video_codec = "mpeg4";
  s.width = kWidth;
  s.height = kHeight;
  s.fps = kFps;
  s.gop = 50;
  s.audio_codec = "pcm_s16le";
  media::MediaEncoder enc;
  enc.Open(path, s);
  media::VideoFrame f;
  f.width = kWidth;
  f.height = kHeight;
  f.bgra.resize(static_cast<size_t>(kWidth) * kHeight * 4);
  // Silence lasting one picture, with two values per sample frame. That is why WriteAudio below is
  // given half the vector's size as its count.
  std::vector<int16_t> sound(static_cast<size_t>(media::kSampleRate / kFps) * 2, 0);
  for (int n = 0; n < kSeconds * kFps; ++n) {
    for (int y = 0; y < kHeight; ++y) {
      uint8_t* row = f.bgra.data() + static_cast<size_t>(y) * kWidth * 4;
      for (int x = 0; x < kWidth; ++x) {
        // The cast wraps at 256: at x = 100 in picture 60 this byte is 100 + 180 = 280, stored as
        // 24. The picture number shifts all three colour bytes, so neighbouring pictures differ.
        row[x * 4 + 0] = static_cast<uint8_t>(x + n * 3);
        row[x * 4 + 1] = static_cast<uint8_t>(y + n);
        row[x * 4 + 2] = static_cast<uint8_t>((x ^ y) + n * 7);
        row[x * 4 + 3] = 255;
      }
    }
    f.time = static_cast<double>(n) / kFps;
    enc.WriteVideo(f, n);
    enc.WriteAudio(sound.data(), sound.size() / 2);
  }
  enc.Finish();
}

void BM_ShowVideoFrameAt(benchmark::State& state) {
  // The process id keeps two runs at the same time out of each other's folder.
  const fs::path dir = fs::temp_directory_path() / ("vv_bench_video_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path film = dir / "film.avi";
  MakeFilm(film);
  modAudioCache::AudioCache::Options o;
  o.program_folder = dir;
  modAudioCache::AudioCache cache(std::move(o));
  cache.OpenAudioCache();
  cache.CacheMediaFile(film.string());
  // The form is given the cache's conversion, not the film just written, so the decoding timed is
  // that of the cached format.
  const fs::path cached = cache.CacheFolder() / cache.CachedVideoFileName(film.string());

  Host host;
  OneScreen screens;
  MMonitors::MonitorList monitors(screens);
  frmVideo form(host, monitors, std::make_unique<media::NullAudioOutput>());
  form.Load();
  form.RenderFile(cached);

  // A fixed seed gives the same sequence of times on every run, so results can be compared.
  std::mt19937 random(34);
  // Times stay below 19.9 s. The last of the 500 pictures starts at 499 / 25 = 19.96 s, so each
  // time asked for has a picture.
  std::uniform_real_distribution<double> at(0.0, kSeconds - 0.1);
  std::vector<double> times_ms;
  if (!form.Player().IsLoaded() || !form.Player().HasVideo()) {
    // After this the loop below runs no iteration and times_ms stays empty. The later checks test
    // for that, and the clean-up at the end still runs.
    state.SkipWithError("the cached film does not play");
  }
  for (auto _ : state) {
    const double t = at(random);
    const auto start = std::chrono::steady_clock::now();
    form.ShowVideoFrameAt(t);
    const auto end = std::chrono::steady_clock::now();
    const double ms = std::chrono::duration<double, std::milli>(end - start).count();
    times_ms.push_back(ms);
    // Hands the library the same span that went into times_ms, in seconds, so drawing the random
    // time and storing the sample are not counted.
    state.SetIterationTime(ms / 1000.0);
  }
  // A picture of the film's size must have been shown, or nothing was timed.
  const QImage shown = form.pbxVideo->CurrentImage();
  if (!times_ms.empty() && (shown.width() != kWidth || shown.height() != kHeight)) {
    state.SkipWithError("no picture of the film was shown");
  }
  // Sorting makes the quantiles plain indexes: with 100 samples the median is element 50 and p90
  // is element 90. An empty vector has neither, hence the guard.
  if (!times_ms.empty()) {
    std::sort(times_ms.begin(), times_ms.end());
    state.counters["median_ms"] = times_ms[times_ms.size() / 2];
    state.counters["p90_ms"] = times_ms[times_ms.size() * 9 / 10];
  }
  form.AllowClose = true;
  form.Unload();
  std::error_code ec;
  // With an error code given, a failed removal does not throw and the results are still reported.
  fs::remove_all(dir, ec);
}
// The fixed count gives the quantiles 100 samples and keeps the library from calling the function
// again to find a count, which would encode the film each time. UseManualTime makes it take the
// times set in the loop.
BENCHMARK(BM_ShowVideoFrameAt)->Iterations(100)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The final 0 keeps a platform already set in the environment. This must come before
  // QApplication, which reads it when constructed.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
