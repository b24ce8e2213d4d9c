// One on-screen grid refresh of a full-HD editing view: 64 channel rows, 5,000 events in view of
// mixed commands (levels, ramps, twinkles, shimmers, two-colour and gradient RGB), snap lines every
// tenth of a second, a selection and a start marker, ruler, channel bar and audio legend, and the
// copies to the screen. Beside it, the blank frame ("x_blank_frame"): the grid, ruler and channel
// bar each filled and copied to the screen and the audio view copied, nothing drawn.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <cstdlib>

#include "bench/yardstick.h"
#include "tests/vavoviruv/grid_view/grid_fixture.h"

namespace {

using vavoviruv::testing::GridRig;
using vavoviruv::testing::Sizes;

constexpr int kRows = 64;
constexpr int kEventsPerRow = 5000 / kRows + 1;
constexpr int32_t kSpan = 705600;

Sizes FullHd() {
  Sizes z;
  z.grid_w = 1920;
  z.grid_h = 1080;
  z.bar_w = 150;
  z.ruler_h = 30;
  z.audio_w = 1920;
  z.audio_h = 120;
  return z;
}

void Populate(GridRig& rig) {
  auto& host = rig.host;
  auto& file = *host.file;
  file.AutoRefresh = false;
  file.Length = 60 * vavoviruv::testing::kSecond;
  for (int32_t s = 0; s <= file.Length; s += 8820) file.Timeline()->Add(s);
  const int32_t step = kSpan / kEventsPerRow;
  for (int r = 1; r <= kRows; ++r) {
    const int32_t row = host.AddChannel("Channel " + std::to_string(r), 0x10203 * (r * 3 % 80));
    for (int k = -2; k < kEventsPerRow + 2; ++k) {
      const int32_t sample = k * step + r * 37;
      if (sample < 0) continue;
      switch ((k + r) % 6) {
        case 0: host.AddEvent(row, sample, 33, 1 + k % 200, 1 + k % 200); break;
        case 1: host.AddEvent(row, sample, 34, 1, 240); break;
        case 2: host.AddEvent(row, sample, 36, 20, 180, k & 1); break;
        case 3: host.AddEvent(row, sample, 37, 200, 10, k & 1); break;
        case 4: host.AddEvent(row, sample, 38, 0x2040F0 + k, 0xF04020, 8 | 2 | (k & 1)); break;
        default: host.AddEvent(row, sample, 38, 0x0000FF, 0xFF8000 + r, 0); break;
      }
    }
  }
  file.AutoRefresh = true;
  file.Bookmark()->Refresh(*file.Channels(), *file.Events());
  rig.state.ViewSpan = kSpan;
  rig.state.ChannelsShown = kRows;
  rig.state.GridSelection = {3 * 88200, 5, 5 * 88200, 20, true};
  rig.state.PlayStartMarker = 4 * 88200;
}

void BM_RefreshGridFullHd(benchmark::State& state) {
  GridRig rig(FullHd());
  Populate(rig);
  const Sizes z = FullHd();
  bench::BlankFrame blank({{z.grid_w, z.grid_h},
                           {z.grid_w, z.ruler_h},
                           {z.bar_w, z.grid_h},
                           {z.audio_w, z.audio_h, false}});
  bench::TimeBeside(
      state, "blank_frame",
      [&] {
        rig.view.RefreshGrid(-1, false);
        benchmark::DoNotOptimize(rig.host.display.image().constBits());
      },
      [&] { blank.Draw(); });
  if (!rig.host.errors.empty()) state.SkipWithError(rig.host.errors.front().c_str());
}
BENCHMARK(BM_RefreshGridFullHd)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);  // text faces need a GUI application
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
