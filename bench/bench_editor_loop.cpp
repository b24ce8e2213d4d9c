// Editor-loop passes with the pointer moving over a 1920 x 1080 grid of 64 rows: tracking, the
// cursor erased from the back buffers and drawn again, no grid redraw. One pass runs every 10 ms,
// so a pass should stay well under a millisecond.

#include <benchmark/benchmark.h>

#include <memory>

#include "data_model/file.h"
#include "platform/gdi/blit.h"
#include "platform/gdi/surface.h"
#include "vavoviruv/editing/editor_loop.h"

namespace {

using namespace vavoviruv;

constexpr int kWidthPx = 1920;
constexpr int kHeightPx = 1080;
constexpr int kRows = 64;
// Surfaces are sized in pixels while lines and grid geometry are in twips, so pixel sizes are
// multiplied by this: the grid is 1920 * 15 = 28800 twips wide and 1080 * 15 = 16200 high.
constexpr int kTwips = 15;

// One object stands in for every interface that the loop and the pointer feedback take. Only the
// cursor, the grid geometry, the snapping, the file and the surfaces carry real values; the other
// overrides do nothing or return a fixed answer, so their cost stays out of the measured pass.
class Window : public InputSource,
               public GridGeometry,
               public GridPainter,
               public SnapGrid,
               public ToolMachines,
               public TransportControls,
               public LightDrawingMode,
               public EditorWindows,
               public CurrentDocument,
               public PointerSurfaces {
 public:
  Window() {
    for (auto* s : {&display, &display_back}) {
      s->set_BackColor(0x202020);
      s->Cls();
    }
    for (int r = 0; r < kRows; ++r)
      display_back.Line(0, r * kHeightPx * kTwips / kRows, kWidthPx * kTwips,
                        r * kHeightPx * kTwips / kRows, 0x404040);
    // Copied last, so that the screen and its back buffer start out with the same picture, row
    // lines included.
    velkin::gdi::BitBlt(display, 0, 0, kWidthPx, kHeightPx, display_back, 0, 0,
                        velkin::gdi::kSrcCopy);
  }
  int16_t GetAsyncKeyState(int32_t) override { return 0; }
  bool IsForeground() override { return true; }
  void Sleep(int32_t) override {}
  void WaitKeysReleased(bool) override {}
  void DiscardInput() override {}
  void DoEvents() override {}
  PixelPoint cursor{0, 0};
  PixelPoint CursorPos() override { return cursor; }
  PixelPoint GridScreenOrigin() override { return {0, 0}; }
  int32_t GridWidth() override { return kWidthPx * kTwips; }
  int32_t GridHeight() override { return kHeightPx * kTwips; }
  int32_t TwipsPerPixelX() override { return kTwips; }
  int32_t TwipsPerPixelY() override { return kTwips; }
  void FocusGrid() override {}
  void RefreshGrid(int32_t, bool) override {}
  void RefreshChannelButtons(bool) override {}
  // 16200 / 64 truncates to 253 twips, so the 64 rows cover 16192 of the grid's 16200.
  int32_t ChannelRowHeight() override { return kHeightPx * kTwips / kRows; }
  // Rows count from 1: row 1 starts at 0 and row 64 at 63 * 253 = 15939 twips.
  int32_t ChannelRowTop(int32_t row) override { return (row - 1) * ChannelRowHeight(); }
  // Snaps to cells of 44100 samples: sample 100000 gives 88200 as its cell's start and 132300 as
  // its end. Negative samples fall into the first cell.
  int32_t SnapX(int32_t sample, bool end) override {
    const int32_t start = sample < 0 ? 0 : sample / 44100 * 44100;
    return end ? start + 44100 : start;
  }
  bool RunToolStep() override { return false; }
  void ToolSelect(int32_t, bool) override {}
  bool HistoryButtonVisible(int32_t) override { return true; }
  void HistoryClick(int32_t) override {}
  int32_t MediaState(int32_t) override { return 0; }
  void ShowLoopPicture() override {}
  void PlayClick() override {}
  void LightsClick() override {}
  void MonitorClick() override {}
  bool Active() override { return false; }
  void Enter() override {}
  void Leave() override {}
  void ShowAudioView() override {}
  std::string_view RenderedNoteName() override { return ""; }
  VelkinData3::File& CurrentFile() override { return file; }
  velkin::gdi::Surface& Display() override { return display; }
  velkin::gdi::Surface& DisplayBackBuffer() override { return display_back; }
  velkin::gdi::Surface& Strip() override { return strip; }
  velkin::gdi::Surface& StripCopy() override { return strip_copy; }
  ShapeRect ActiveCell() override { return {}; }
  void SetActiveCell(const ShapeRect&) override {}
  void SetActiveCellTimer(bool) override {}

  VelkinData3::File file;
  velkin::gdi::Surface display{kWidthPx, kHeightPx};
  velkin::gdi::Surface display_back{kWidthPx, kHeightPx};
  velkin::gdi::Surface strip{kWidthPx, 65};
  velkin::gdi::Surface strip_copy{kWidthPx, 65};
};

void RunPasses(benchmark::State& state, int32_t tool) {
  // Declared before the feedback and the loop, which are both handed this window, so it is
  // destroyed after them.
  auto w = std::make_unique<Window>();
  EditorState s;
  // The view spans 16 of the cells that SnapX makes (16 * 44100).
  s.ViewSpan = 705600;
  s.ChannelsShown = kRows;
  s.CurrentTool = tool;
  PointerFeedback pointer(s, {*w, *w, *w, *w, *w, *w, *w});
  EditorLoop loop(s, {*w, *w, *w, *w, *w, *w, *w, pointer});
  int step = 0;
  for (auto _ : state) {
    // A diagonal sweep: a new sample every pass and a new row every few passes.
    step = (step + 1) % 1000;
    // Steps run from 0 to 999, so the cursor stays inside the grid: step 999 gives (1918, 1078),
    // and the next pass jumps back to (0, 0).
    w->cursor = {step * kWidthPx / 1000, step * kHeightPx / 1000};
    // Called directly rather than by a timer, so an iteration times one pass without the wait
    // between passes.
    loop.Timer1_Timer();
  }
  benchmark::DoNotOptimize(s.DrawnPointerSample);
}

void BM_PassCellHighlight(benchmark::State& state) { RunPasses(state, tool::kSetIntensity); }
void BM_PassTimeLine(benchmark::State& state) { RunPasses(state, tool::kEventMarkers); }

BENCHMARK(BM_PassCellHighlight)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PassTimeLine)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
