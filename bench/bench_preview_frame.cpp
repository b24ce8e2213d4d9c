// One visualizer frame as a run renders it every 2,940 samples (33.3 ms): a 1280 x 720 fitted
// background, 500 lit channels (one in five RGB) owning 1,000 light objects of mixed styles.
// Beside it, the blank frame ("x_blank_frame"): a 1280 x 720 picture filled and copied, nothing
// drawn.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <cstdlib>
#include <random>

#include "bench/yardstick.h"
#include "data_model/event_command.h"
#include "vavoviruv/grid_view/preview_frame.h"

namespace {

// Times are in samples, 88,200 to the second, so the 2,940-sample step between frames is 1/30 s.
constexpr int32_t kSecond = 88200;
constexpr int32_t kWidth = 1280, kHeight = 720;

void BM_RenderPreviewFrame(benchmark::State& st) {
  VelkinData3::File file;
  file.Length = 60 * kSecond;
  auto& channels = *file.Channels();
  auto& events = *file.Events();
  auto& objects = *file.DrawObjects();
  // The fixed seed gives the same scene on each run, so timings compare. Adding or reordering a
  // draw changes every value after it.
  std::mt19937 rng(11);
  std::uniform_int_distribution<int32_t> pos(0, 10000), size(100, 1500), style(1, 13),
      level(1, 200);
  for (int32_t ch = 1; ch <= 500; ++ch) {
    // Each channel gets its own address: a network holds 100 channels, a device up to 16. Channel
    // 117 becomes network 2, device 2, circuit 5.
    const int32_t network = 1 + (ch - 1) / 100, device = 1 + (ch - 1) % 100 / 16,
                  circuit = 1 + (ch - 1) % 16;
    const int32_t row = channels.Add(network, device, circuit, "C" + std::to_string(ch), ch);
    // The product outgrows 24 bits from channel 254 on, and the mask wraps it back into a colour.
    channels.SetColor(row, 0x10305 * ch & 0xFFFFFF);
    const bool rgb = ch % 5 == 0;
    if (rgb) channels.SetDeviceType(row, 12);
    const int32_t e = events.Add(network, device, circuit, 0, true);
    events.SetCommand(e, rgb ? VelkinData3::EventCommand::kRgb : 34);  // a colour, or a fade
    events.SetStartIntensity(e, rgb ? 0x2040FF : level(rng));
    events.SetEndIntensity(e, rgb ? 0xFF4020 : level(rng));
    // The first event sits at sample 0 and this one at the file's end, so each rendered sample
    // falls between the two.
    const int32_t end = events.Add(network, device, circuit, file.Length, true);
    events.SetCommand(end, 33);
    events.SetStartIntensity(end, 240);
    events.SetEndIntensity(end, 240);
    for (int k = 0; k < 2; ++k) {
      const int32_t j = objects.Add(network, device, circuit);
      const int32_t x = pos(rng), y = pos(rng);
      objects.SetX1(j, x), objects.SetY1(j, y);
      objects.SetX2(j, x + size(rng)), objects.SetY2(j, y + size(rng));
      // Style 8 is never drawn. Its draws go to 9, which therefore comes up about twice as often
      // as the others.
      const int32_t s = style(rng);
      objects.SetStyle(j, s == 8 ? 9 : s);
      objects.SetRadius(j, size(rng));
      objects.SetArcStart(j, 0.5), objects.SetArcEnd(j, 2.5), objects.SetAspect(j, 0.6);
    }
  }
  file.Bookmark()->Refresh(channels, events);
  const modMain::EffectsMap effects = modMain::EffectsMap::Build(4, 4);

  auto picture = velkin::gdi::Picture::FromImage(QImage(3000, 2000, QImage::Format_RGB32));
  // A QImage built from a size alone has uninitialised pixels.
  picture->image().fill(0xFF203050);
  velkin::gdi::Surface background(1, 1), animation(1, 1);
  // 1.5 is the picture's 3000 / 2000 and must change with it. The frame's ratio is about 1.78.
  const auto place =
      modGraphics::PreviewAspectTransform(1.5, static_cast<double>(kWidth) / kHeight);
  modGraphics::PreviewFrames frames;
  // Done once, outside the timed lambda, so setup doesn't count towards a frame.
  frames.SetupPreviewBuffers(picture.get(), background, animation, nullptr, kWidth, kHeight, place);
  bool generating = false;
  int32_t sample = 0;
  bench::BlankFrame blank({{kWidth, kHeight}});
  bench::TimeBeside(
      st, "blank_frame",
      [&] {
        frames.RenderPreviewFrame(sample, file, effects, place, generating);
        benchmark::DoNotOptimize(animation.image().constBits());
        // 60 s hold exactly 1,800 steps, so the position returns to 0 and never equals the length.
        sample = (sample + 2940) % file.Length;
      },
      [&] { blank.Draw(); });
}
BENCHMARK(BM_RenderPreviewFrame)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Must precede the QGuiApplication, which picks its platform when constructed. The 0 keeps a
  // value already set in the environment.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
