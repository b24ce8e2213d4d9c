// The time ruler above the grid: tick levels from hundredths of a second to minutes, with labels
// on one to three of them, also drawn through the grid and the audio strip.

#include <algorithm>
#include <cmath>

#include "vavoviruv/common/mod_error_handler.h"
#include "vavoviruv/graphics/mod_graphics.h"
#include "vavoviruv/grid_view/grid_geometry.h"
#include "vavoviruv/grid_view/grid_view.h"
#include "vavoviruv/grid_view/trace_scope.h"

namespace vavoviruv {

using grid::Clip;
using grid::kTppx;
using grid::Round;
using velkin::gdi::Surface;

namespace {
constexpr int32_t kLabelColour = 0xFF0000;
constexpr int32_t kBaseStripColour = 0x880000;
constexpr int32_t kSpectrogram = 1;
}  // namespace

std::vector<GridView::RulerLevel> GridView::RulerLevels(int64_t units, int64_t view_span) {
  // Each flag depends only on the one before it, whether or not its level is drawn.
  const bool l1 = units * 4410 > view_span;
  const bool l2 = units * 22050 > view_span && !l1;
  const bool l3 = view_span < units * 88200 && !l2;
  const bool l4 = view_span < units * 882000 && !l3;
  return {
      {882, 0x330000, view_span < units * 4410, false},
      {8820, 0x440000, view_span < units * 44100, l1},
      {44100, 0x550000, view_span < units * 220500, l2},
      {88200, 0x660000, view_span < units * 176400, l3},
      {882000, 0x880000, view_span < units * 4410000, l4},
      {5292000, 0xAA0000, view_span < units * 26460000, !l4},
  };
}

void GridView::PaintRuler(bool no_refresh_wav) {
  Surface& ruler = pictures_.EditorTimelineBackbuffer;
  const int64_t units = Round(pictures_.EditorDisplayBackbuffer.Width() / kTppx / 50);
  ruler.set_Picture(nullptr);
  ruler.Cls();
  const double w = pictures_.EditorTimeline.Width();
  const double h = pictures_.EditorTimeline.Height();
  modGraphics::FillBox(ruler, 0, Clip(Round(h - 10)), Clip(Round(w)), Clip(Round(h)),
                       kBaseStripColour);
  // Finest first, so a coarser tick and its label lie over a finer one at the same place.
  for (const RulerLevel& level : RulerLevels(units, state_.ViewSpan)) {
    if (!level.drawn) continue;
    PaintTimes(level.interval, level.colour, level.labelled,
               level.interval == 882 ? false : no_refresh_wav);
  }
}

void GridView::PaintTimes(int32_t interval, int32_t colour, bool show_labels, bool no_audio) {
  grid::TraceScope trace("Paint Times");
  Surface& ruler = pictures_.EditorTimelineBackbuffer;
  Surface& grid_bb = pictures_.EditorDisplayBackbuffer;
  Surface* audio = host_.AudioDrawing();
  if (audio) audio->set_DrawMode(velkin::gdi::kDrawModeMerge);

  const int32_t ruler_colour = colour ^ pictures_.EditorTimeline.BackColor();
  const int32_t ruler_bottom = pictures_.EditorTimeline.Height();
  const int32_t grid_bottom = pictures_.EditorDisplay.Height();
  const bool on_audio = audio && !no_audio && state_.AudioDisplayMode != kSpectrogram;
  const std::vector<int32_t> ticks = GetTimes(interval);
  for (size_t i = 1; i < ticks.size(); ++i) {
    const int32_t x = X(ticks[i]);
    modGraphics::DrawSegment(ruler, x, 0, x, ruler_bottom, ruler_colour);
    if (on_audio) modGraphics::DrawSegment(*audio, x, 0, x, audio->Height(), colour);
    modGraphics::DrawSegment(grid_bb, x, 0, x, grid_bottom, colour);
    if (show_labels) {
      modGraphics::PrintAt(ruler, Clip(static_cast<int64_t>(x) + 10), 0,
                           modMath::SampleToTimeText(ticks[i], false), kLabelColour);
    }
  }
  // The audio overlay draws its snap lines in this mode.
  if (audio) audio->set_DrawMode(velkin::gdi::kDrawModeInvert);
}

std::vector<int32_t> GridView::GetTimes(int32_t interval) const {
  grid::TraceScope trace("Get Times");
  std::vector<int32_t> ticks{0};
  if (interval == 0) interval = 1;
  if (interval < 0) return ticks;
  const VelkinData3::File* file = host_.CurrentFile();
  const int64_t length = file ? file->Length : 0;
  const double step = interval;
  const double start = state_.ViewStart;
  const double end = start + state_.ViewSpan;
  // The multiples of the interval at or before each edge of the view.
  const int64_t first = Round(step * std::floor(start / step));
  int64_t last = Round(step * std::floor(end / step + 1) - step);
  if (last < 0) last = 0;
  last = std::min(last, length);
  for (int64_t t = first; t <= last; t += interval) {
    if (state_.ViewStart <= t) ticks.push_back(static_cast<int32_t>(t));
  }
  return ticks;
}

}  // namespace vavoviruv
