// The editor's marks over the audio strip: snap lines, the play range or the start marker.

#include <algorithm>
#include <exception>
#include <string>

#include "platform/base/velkin_error.h"
#include "vavoviruv/common/mod_index.h"
#include "vavoviruv/graphics/mod_graphics.h"
#include "vavoviruv/grid_view/grid_geometry.h"
#include "vavoviruv/grid_view/grid_view.h"
#include "vavoviruv/grid_view/trace_scope.h"

namespace vavoviruv {

using grid::Clip;
using grid::kTppx;
using grid::Round;
using velkin::gdi::Surface;

// Draws the marks in a fixed order: snap lines, then either the play range or the start marker.
// The snap indexes found on the way are left in state_.
void GridView::AudioOverlay() {
  grid::TraceScope trace("frmMain.AudioOverlay");
  // Updated before each step, so the handlers at the end can say which one was running when an
  // exception came.
  std::string stage = "Init";
  try {
    Surface* z = host_.AudioDrawing();
    VelkinData3::File* file = host_.CurrentFile();
    if (!z || !file) return;
    const VelkinData3::Timeline& timeline = *file->Timeline();
    const int32_t height = z->Height();

    stage = "Bookmark Lookup";
    const modIndex::Document doc{*file->Channels(), *file->Events(), *file->Bookmark(), timeline};
    state_.FirstVisibleSnap = modIndex::FindIndexLeft(state_.ViewStart, 0, doc);
    const int32_t bounds = timeline.GetBounds();
    // Stays at the last mark unless the loop below meets one beyond the view.
    state_.LastVisibleSnap = bounds;

    stage = "Draw Overlay Lines";
    // In the picture's own mode: invert after the ruler pass, so drawing twice restores it.
    const int64_t view_end = static_cast<int64_t>(state_.ViewStart) + state_.ViewSpan;
    if (state_.FirstVisibleSnap >= 0) {
      for (int32_t i = state_.FirstVisibleSnap; i <= bounds; ++i) {
        const int32_t s = timeline.SampleNumber(i);
        if (s > view_end) {
          // If even the first mark lies beyond the view, i - 1 would fall below it; with a first
          // index of 4 the result is 4 and not 3.
          state_.LastVisibleSnap = std::max(i - 1, state_.FirstVisibleSnap);
          break;
        }
        const int32_t x = X(s);
        modGraphics::DrawSegment(*z, x, 0, x, height, 0xFFFFFF);
      }
    }

    stage = "Highlight Waveform";
    if (state_.PlayRange.Active) {
      z->set_DrawMode(velkin::gdi::kDrawModeMerge);
      modGraphics::FillBox(*z, X(state_.PlayRange.StartSample), 0, X(state_.PlayRange.EndSample),
                           height, 0x7A0000);
      // The draw mode stays set on the surface, so it is put back before anything else is drawn.
      z->set_DrawMode(velkin::gdi::kDrawModeCopy);
    }

    stage = "Start Position Marker";
    // A marker at 0 is not drawn, and an active play range takes its place.
    if (state_.PlayStartMarker > 0 && !state_.PlayRange.Active) {
      z->set_DrawMode(velkin::gdi::kDrawModeInvert);
      const int64_t x = X(state_.PlayStartMarker);
      // The bar reaches kTppx to either side of the position and starts 5 units below the top
      // edge.
      modGraphics::FillBox(*z, Clip(Round(x - kTppx)), 5, Clip(Round(x + kTppx)), height,
                           0xFFFFFF);
      z->set_DrawMode(velkin::gdi::kDrawModeCopy);
    }
    stage = "Cleanup";
  } catch (const velkin::VelkinError& e) {
    host_.MsgBox("AudioOverlay Detailed Debug Data " + stage);
    host_.ReportError(e.number(), e.source(), e.description());
  } catch (const std::exception& e) {
    host_.MsgBox("AudioOverlay Detailed Debug Data " + stage);
    // These exceptions carry no number of their own, so they are reported under the overflow
    // number with their text.
    host_.ReportError(velkin::err::kOverflow, "frmMain.AudioOverlay", e.what());
  }
}

}  // namespace vavoviruv
