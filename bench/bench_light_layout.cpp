// The light-layout preview as a handle drag redraws it: the fitted display picture, 1,000 light
// objects of mixed styles on other channels and the context channel's on top, composed into a
// 1920 x 1080 back buffer and copied to the display.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <cstdlib>
#include <memory>
#include <random>

#include "platform/gdi/blit.h"
#include "vavoviruv/grid_view/light_drawing_tool.h"

namespace {

using velkin::gdi::Surface;

// Times one redraw of the light preview without needing a screen. BenchHost stands in for the
// editor, lending the drawing tool an in-memory file, two surfaces of equal size and a picture
// scaled once in its constructor. BM_DrawChannelPreview fills that file before the timed loop;
// each iteration then draws the preview and blits the back buffer to the display. Host and tool
// share one EditorState, declared first so that it outlives both.
class BenchHost : public vavoviruv::LightDrawingHost {
 public:
  explicit BenchHost(vavoviruv::EditorState& state) : state_(state) {
    // A 3000 x 2000 picture fitted once to the display; kept while nothing about it changes.
    auto picture = std::make_shared<velkin::gdi::Picture>(QImage(3000, 2000, QImage::Format_RGB32));
    picture->image().fill(0xFF406080);
    QImage fitted = picture->image().scaled(1620, 1080);
    fitted_ = std::make_shared<velkin::gdi::Picture>(fitted);
  }
  VelkinData3::File& CurrentFile() override { return file; }
  Surface& EditorDisplay() override { return display; }
  Surface& EditorDisplayBackbuffer() override { return backbuffer; }
  velkin::gdi::PicturePtr ResizePreviewPicture() override {
    // The picture is 1620 wide on a 1920 display, which leaves 150 free on either side: 150 + 1620
    // + 150 = 1920. Its height fills the display, hence 0 and 1.
    state_.PreviewPictureArea = {0, 150.0 / 1920, 1, 1620.0 / 1920};
    return fitted_;
  }
  void RunNestedPass() override {}
  void DoEvents() override {}
  void DrawPointerCursor() override {}

  VelkinData3::File file;
  Surface display{1920, 1080};
  Surface backbuffer{1920, 1080};

 private:
  vavoviruv::EditorState& state_;
  velkin::gdi::PicturePtr fitted_;
};

void BM_DrawChannelPreview(benchmark::State& st) {
  vavoviruv::EditorState state;
  BenchHost host(state);
  auto& channels = *host.file.Channels();
  auto& objects = *host.file.DrawObjects();
  std::mt19937 rng(7);
  std::uniform_int_distribution<int32_t> pos(0, 10000), size(100, 1500), style(1, 13);
  for (int ch = 1; ch <= 40; ++ch) {
    channels.SetColor(channels.Add(1, 1, ch, "C" + std::to_string(ch), ch), 0x10305 * ch);
  }
  for (int i = 0; i < 1000; ++i) {
    // Channels run from 2 to 40: i = 38 gives 40 and i = 39 wraps to 2.
    const int32_t k = objects.Add(1, 1, 2 + i % 39);
    const int32_t x = pos(rng), y = pos(rng);
    objects.SetX1(k, x), objects.SetY1(k, y);
    objects.SetX2(k, x + size(rng)), objects.SetY2(k, y + size(rng));
    const int32_t s = style(rng);
    // Style 8 is never set: a drawn 8 becomes 9, so 9 turns up about twice as often as the others.
    objects.SetStyle(k, s == 8 ? 9 : s);
    objects.SetRadius(k, size(rng));
    objects.SetArcStart(k, 0.5), objects.SetArcEnd(k, 2.5), objects.SetAspect(k, 0.6);
  }
  vavoviruv::LightDrawingTool tool(host, state);
  for (auto _ : st) {
    tool.DrawChannelPreview(1, true);
    velkin::gdi::BitBlt(host.display, 0, 0, 1920, 1080, host.backbuffer, 0, 0,
                        velkin::gdi::kSrcCopy);
    benchmark::DoNotOptimize(host.display.image().constBits());
  }
}
BENCHMARK(BM_DrawChannelPreview)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Must precede QGuiApplication, which picks its platform plugin when constructed. The final 0
  // keeps a value already set in the environment.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
