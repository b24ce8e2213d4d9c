/*
 * Keeps the grid's pointer feedback in step with the mouse: the cursor lines, the active-cell
 * rectangle and the light-drawing passes. TrackPointer turns the screen position into a sample and
 * a row in the shared editor state. DrawPointerCursor compares these with the last drawn ones,
 * erases the old cursor from the back buffers and draws the new one, so tracking has to come first
 * and the back buffers must hold the picture without a cursor. A mouse move switches on the
 * active-cell timer, whose tick tracks the pointer and places the rectangle.
 */
#include "vavoviruv/editing/pointer_feedback.h"

#include <algorithm>
#include <cmath>

#include "data_model/file.h"
#include "platform/base/vb_math.h"
#include "platform/base/velkin_error.h"
#include "platform/gdi/blit.h"
#include "vavoviruv/common/mod_error_handler.h"
#include "vavoviruv/common/mod_math.h"

namespace vavoviruv {

using velkin::vb::CLng;
using velkin::vb::IntL;
namespace gdi = velkin::gdi;

namespace {

// The cursor is drawn in twips whatever scale the caller left the picture in.
class TwipsScale {
 public:
  explicit TwipsScale(gdi::Surface& s) : s_(s), old_(s.scale_mode()) {
    s_.set_scale_mode(gdi::ScaleMode::kTwips);
  }
  // Restoring in the destructor covers early returns and exceptions as well.
  ~TwipsScale() { s_.set_scale_mode(old_); }

 private:
  gdi::Surface& s_;
  gdi::ScaleMode old_;
};

constexpr int32_t kHighlightColour = 0x77FFFF;
constexpr int32_t kWhite = 0xFFFFFF;

}  // namespace

int32_t PointerFeedback::SampleX(int32_t sample) {
  return modMath::SampleToX(sample, -1,
                            modMath::GridView{s_.ViewStart, s_.ViewSpan, x_.geometry.GridWidth()});
}

TwipsPoint PointerFeedback::TrackPointer() {
  const auto p = x_.geometry.CursorPos();
  const auto r = x_.geometry.GridScreenOrigin();
  const int32_t X = CLng(static_cast<double>(p.x - r.x) * x_.geometry.TwipsPerPixelX());
  const int32_t Y = CLng(static_cast<double>(p.y - r.y) * x_.geometry.TwipsPerPixelY());
  const int32_t width = x_.geometry.GridWidth();
  const int32_t height = x_.geometry.GridHeight();
  // The far edges count as inside: X equal to width gives the sample ViewStart + ViewSpan, and Y
  // equal to height the row after the last one shown.
  const bool inside = X >= 0 && Y >= 0 && X <= width && Y <= height;
  if (inside) {
    // A picture of no width has only x = 0: its first sample.
    const double frac = width > 0 ? static_cast<double>(X) / width : 0.0;
    // With ViewStart 1000, ViewSpan 500 and a width of 3000, X = 1500 gives sample 1250. Outside
    // the grid the sample keeps its last inside value, while the row below is updated in either
    // case.
    s_.PointerSample = CLng(s_.ViewStart + std::floor(frac * s_.ViewSpan));
    s_.PointerInside = true;
  } else {
    s_.PointerInside = false;
  }
  const double yfrac = height > 0 ? static_cast<double>(Y) / height : 0.0;
  // floor, not truncation, puts a pointer above the grid on an earlier row. With 10 channels
  // shown, a yfrac of -0.05 gives -0.5 and so FirstChannel - 1; truncating would give the first
  // row.
  s_.PointerRow = CLng(s_.FirstChannel + std::floor(yfrac * s_.ChannelsShown));
  s_.PointerTwips = TwipsPoint{X, Y, inside};
  return s_.PointerTwips;
}

// Without a window origin the result stays relative to the screen. The last field is false in both
// cases, as no test against the grid is made.
TwipsPoint PointerFeedback::GetCursorTwips(const GridGeometry::PixelPoint* window_origin) {
  auto p = x_.geometry.CursorPos();
  if (window_origin) {
    p.x -= window_origin->x;
    p.y -= window_origin->y;
  }
  return TwipsPoint{CLng(static_cast<double>(p.x) * x_.geometry.TwipsPerPixelX()),
                    CLng(static_cast<double>(p.y) * x_.geometry.TwipsPerPixelY()), false};
}

void PointerFeedback::DrawPointerCursor() {
  if (!s_.PointerInside) return;
  if (s_.PointerSample == s_.DrawnPointerSample && s_.PointerRow == s_.DrawnPointerRow) return;
  if (s_.CurrentTool == tool::kDrawLights) return;

  // A cursor that has scrolled out of view needs no erasing at its old place. The sums are 64-bit
  // because a start plus a span can pass the int32_t range.
  const bool old_visible =
      s_.ViewStart <= s_.DrawnPointerSample &&
      static_cast<int64_t>(s_.DrawnPointerSample) < static_cast<int64_t>(s_.ViewStart) + s_.ViewSpan &&
      s_.FirstChannel <= s_.DrawnPointerRow &&
      static_cast<int64_t>(s_.DrawnPointerRow) <
          static_cast<int64_t>(s_.FirstChannel) + s_.ChannelsShown;

  gdi::Surface& display = x_.surfaces.Display();
  if (s_.CurrentTool == tool::kEventMarkers) {
    // CursorTool remembers which tool drew the cursor on screen, so after a change of tool it is
    // erased in the form it was drawn: the row highlight here, the marker line in the matching
    // test further down.
    if (s_.CursorTool != tool::kEventMarkers) RestoreRowHighlight();
    if (old_visible) ClearPositionFromWaveform();
    const int32_t x = SampleX(s_.PointerSample);
    {
      gdi::Surface& strip = x_.surfaces.Strip();
      TwipsScale scale(strip);
      strip.set_DrawWidth(1);
      // Inverting keeps the line visible over light and dark parts of the waveform. Copy mode is
      // put back for whatever draws on the strip next.
      strip.set_DrawMode(gdi::kDrawModeInvert);
      strip.Line(x, 0, x, strip.ScaleHeight(), kWhite);
      strip.set_DrawMode(gdi::kDrawModeCopy);
    }
    {
      TwipsScale scale(display);
      display.set_DrawStyle(gdi::kDrawStyleDot);
      display.Line(x, 0, x, x_.geometry.GridHeight(), kWhite);
      display.set_DrawStyle(gdi::kDrawStyleSolid);
    }
    s_.DrawnPointerSample = s_.PointerSample;
    s_.DrawnPointerRow = s_.PointerRow;
    s_.CursorTool = tool::kEventMarkers;
    return;
  }

  // Erasing must come before the Drawn fields are overwritten, because both erasers read the old
  // position from them.
  if (s_.CursorTool == tool::kEventMarkers) ClearPositionFromWaveform();
  if (old_visible) RestoreRowHighlight();
  s_.DrawnPointerSample = s_.PointerSample;
  s_.DrawnPointerRow = s_.PointerRow;
  s_.CursorTool = s_.CurrentTool;
  // The position is already recorded, so a pointer resting on a row without a channel is not
  // handled again.
  if (!RowHasChannel(s_.PointerRow)) return;
  TwipsScale scale(display);
  display.set_DrawWidth(1);
  // With snap points at 0, 100 and 250 and the pointer at 130, the cell runs from 100 to 250. Past
  // the last snap point both calls give that point.
  const int32_t xl = SampleX(x_.snap.SnapX(s_.PointerSample, false));
  const int32_t xr = SampleX(x_.snap.SnapX(s_.PointerSample, true));
  const int32_t yt = x_.grid.ChannelRowTop(s_.PointerRow);
  const int32_t yb = yt + x_.grid.ChannelRowHeight();
  display.set_DrawMode(gdi::kDrawModeCopy);
  display.Line(xl, yt, xr, yt, kHighlightColour);
  display.Line(xl, yb, xr, yb, kHighlightColour);
}

// Channel rows count from 1. Row 0, which a pointer just above the grid gives when FirstChannel is
// 1, has none.
bool PointerFeedback::RowHasChannel(int32_t row) {
  return row >= 1 && row <= x_.document.CurrentFile().Channels()->GetBounds();
}

// The drawn rectangle is not stored but worked out again from the drawn sample and row. It matches
// what was painted only while the view and the snap points are still the same.
void PointerFeedback::RestoreRowHighlight() {
  const int32_t width = x_.geometry.GridWidth();
  // The snap points around the pointer can lie outside the view; the clamp keeps the copied block
  // within the picture.
  const int32_t xl = std::clamp(SampleX(x_.snap.SnapX(s_.DrawnPointerSample, false)), 0, width);
  const int32_t xr = std::clamp(SampleX(x_.snap.SnapX(s_.DrawnPointerSample, true)), 0, width);
  const int32_t yt = x_.grid.ChannelRowTop(s_.DrawnPointerRow);
  const int32_t yb = yt + x_.grid.ChannelRowHeight();
  const double tx = x_.geometry.TwipsPerPixelX();
  const double ty = x_.geometry.TwipsPerPixelY();
  const int32_t px = CLng(xl / tx);
  // Lines here include their end point, so the block reaches one pixel past xr - xl.
  const int32_t pw = CLng((xr - xl) / tx) + 1;
  gdi::Surface& display = x_.surfaces.Display();
  const gdi::Surface& back = x_.surfaces.DisplayBackBuffer();
  // Two pixel rows are copied for a line one pixel thick, which allows for a line that rounding
  // put one row lower.
  gdi::BitBlt(display, px, CLng(yt / ty), pw, 2, back, px, CLng(yt / ty), gdi::kSrcCopy);
  gdi::BitBlt(display, px, CLng(yb / ty), pw, 2, back, px, CLng(yb / ty), gdi::kSrcCopy);
}

void PointerFeedback::ClearPositionFromWaveform() {
  const double tx = x_.geometry.TwipsPerPixelX();
  const double ty = x_.geometry.TwipsPerPixelY();
  gdi::Surface& strip = x_.surfaces.Strip();
  // The strip is restored whole from its copy, while on the grid only the one pixel column under
  // the line is copied back.
  gdi::BitBlt(strip, 0, 0, CLng(strip.Width() / tx), CLng(strip.Height() / ty),
              x_.surfaces.StripCopy(), 0, 0, gdi::kSrcCopy);
  const int32_t px = CLng(SampleX(s_.DrawnPointerSample) / tx);
  gdi::BitBlt(x_.surfaces.Display(), px, 0, 1, CLng(x_.geometry.GridHeight() / ty),
              x_.surfaces.DisplayBackBuffer(), px, 0, gdi::kSrcCopy);
}

int32_t PointerFeedback::FindSnapPointNearPointer(int32_t tolerance) {
  const int32_t width = x_.geometry.GridWidth();
  if (width <= 0) return -1;
  // Scales the tolerance from twips to samples: 60 twips on a grid 3000 wide that shows 50000
  // samples are 1000 samples.
  const int64_t t = CLng(static_cast<double>(tolerance) * s_.ViewSpan / width);
  const auto timeline = x_.document.CurrentFile().Timeline();
  const int64_t p = s_.PointerSample;
  for (int32_t i = s_.FirstVisibleSnap; i <= s_.LastVisibleSnap; ++i) {
    const int64_t sample = timeline->SampleNumber(i);
    // Both limits are exclusive, so a tolerance that rounds to 0 finds nothing. The first snap
    // point in range wins, even if a later one is nearer.
    if (p - t < sample && sample < p + t) return i;
  }
  return -1;
}

void PointerFeedback::HideActiveCell() {
  auto r = x_.surfaces.ActiveCell();
  // From -400 with a width of 100 the cell ends at -300, left of the picture. Top and height stay
  // as they are.
  r.Left = -400;
  r.Width = 100;
  x_.surfaces.SetActiveCell(r);
}

void PointerFeedback::tmrActiveCell_Timer() {
  // This and the next two early returns leave the timer on, so a later tick can try again.
  if (s_.ChannelsShown == 0 || s_.RedrawSuppressed || s_.GridRefreshing || s_.RedrawBlocked)
    return;
  if (x_.transport.MediaState(500) == 2) return;
  // A menu open over the grid holds the pointer; the cell stays where the grid last had it.
  if (!x_.input.IsForeground()) return;
  try {
    TrackPointer();
    if (!RowHasChannel(s_.PointerRow)) {
      // Parked off the picture until the pointer comes back to a channel's row.
      HideActiveCell();
      // Emptying the stored rectangle makes the comparison below fail when the pointer returns, so
      // the cell is placed again even at its former position.
      s_.ActiveCellRect = {};
      x_.surfaces.SetActiveCellTimer(false);
      return;
    }
    // The row geometry of the cursor highlight, so the rectangle and the highlight agree.
    const int32_t row_height = x_.grid.ChannelRowHeight();
    TwipsRect r;
    r.Left = SampleX(x_.snap.SnapX(s_.PointerSample, false));
    r.Right = SampleX(x_.snap.SnapX(s_.PointerSample, true));
    // Row 5 with FirstChannel 3 and a row height of 240 gives Top 480 and Bottom 720.
    r.Top = CLng(static_cast<double>(s_.PointerRow - s_.FirstChannel) * row_height);
    r.Bottom = r.Top + row_height;
    // An unchanged rectangle leaves the timer on, so ticks go on until the pointer reaches another
    // cell.
    if (r == s_.ActiveCellRect) return;
    x_.surfaces.SetActiveCell({r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top});
    s_.ActiveCellRect = r;
    x_.surfaces.SetActiveCellTimer(false);
  } catch (const std::exception&) {
    // Parks the cell left of the picture, ending at -50. Nothing is reported, since a failure that
    // lasts would otherwise bring a report on each tick.
    x_.surfaces.SetActiveCell({-100, 0, 50, 50});
  }
}

void PointerFeedback::RunDrawingPasses(int32_t button, const std::function<void()>& run_pass) {
  // Each test reads the state after the pass before it: one press can step the light-drawing
  // machine through up to three states.
  if (button == 1 && s_.CurrentTool == tool::kDrawLights &&
      s_.DrawingStyle == drawing::kHandleDragged)
    run_pass();
  if (button != 1) return;
  // Separate tests instead of an else chain: a pass that leaves kShapeChosen is followed at once
  // by this one, and one that leaves kResizeMove by the next. Their order must stay as it is.
  if (s_.CurrentTool == tool::kDrawLights && s_.DrawingStyle == drawing::kShapeChosen) run_pass();
  if (s_.CurrentTool == tool::kDrawLights && s_.DrawingStyle == drawing::kResizeMove) run_pass();
}

void PointerFeedback::EDITOR_DISPLAY_MouseDown(int32_t button,
                                               const std::function<void()>& run_pass) {
  RunDrawingPasses(button, run_pass);
}

void PointerFeedback::EDITOR_DISPLAY_MouseUp(int32_t button,
                                             const std::function<void()>& run_pass) {
  // The release goes through the same tests as the press, so it can carry on from the style the
  // press left behind.
  RunDrawingPasses(button, run_pass);
}

void PointerFeedback::EDITOR_DISPLAY_MouseMove() {
  modErrorHandler::TraceStep("Editor Display Mousemove");
  try {
    if (!x_.input.IsForeground()) return;
    if (s_.InputEnabled) x_.geometry.FocusGrid();
    // The move itself does no tracking; that waits for the tick. The timer is switched on even
    // while InputEnabled is false, when the grid does not take the focus.
    x_.surfaces.SetActiveCellTimer(true);
  } catch (const velkin::VelkinError& e) {
    modErrorHandler::ReportError(e.number(), e.source(), e.description());
  } catch (const std::exception& e) {
    modErrorHandler::ReportError(5, "frmMain.EDITOR_DISPLAY_MouseMove", e.what());
  }
}

}  // namespace vavoviruv
