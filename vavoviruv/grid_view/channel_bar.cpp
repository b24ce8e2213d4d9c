// The channel bar left of the grid: one row per channel in its colour with its name, RGB marks,
// the row under the pointer darkened and the drop marker of a channel drag.

#include <cmath>
#include <exception>
#include <string>

#include "data_model/device_type.h"
#include "platform/base/velkin_error.h"
#include "platform/gdi/blit.h"
#include "vavoviruv/graphics/mod_graphics.h"
#include "vavoviruv/grid_view/grid_geometry.h"
#include "vavoviruv/grid_view/grid_view.h"
#include "vavoviruv/grid_view/trace_scope.h"

namespace vavoviruv {

using grid::Clip;
using grid::kTppx;
using grid::kTppy;
using grid::Round;
using velkin::gdi::Surface;

namespace {
constexpr int32_t kBlack = 0x000000;
constexpr int32_t kWhite = 0xFFFFFF;
constexpr int32_t kSeparator = 0x880000;
constexpr int32_t kPointerMask = 0x808080;

// Names are black, but white where the row's colour is too dark for black (pure blue, say).
int32_t NameColour(int32_t colour) { return modGraphics::ContrastingColour(colour); }

// A name too long for the room left of the row's end is cut and marked with "...", so the cut
// shows and the colour marks stay clear.
std::string FittedName(const Surface& bar, const std::string& name, double room) {
  if (bar.TextWidth(name) <= room) return name;
  std::string cut = name;
  while (!cut.empty() && bar.TextWidth(cut + "...") > room) cut.pop_back();
  return cut + "...";
}
}  // namespace

void GridView::RefreshChannelButtons(bool back_buffer_only) {
  grid::TraceScope trace("Refresh Channel Buttons");
  try {
    Surface& bar = pictures_.EditorChannelButtonsBackbuffer;
    Surface& grid_bb = pictures_.EditorDisplayBackbuffer;
    bar.set_DrawMode(velkin::gdi::kDrawModeCopy);
    const int64_t row_height = ChannelRowHeight();
    const int32_t w = pictures_.EditorChannelButtons.Width();
    const int32_t grid_width = pictures_.EditorDisplay.Width();
    VelkinData3::File* file = host_.CurrentFile();
    const int32_t bounds = file ? file->Channels()->GetBounds() : -1;
    const int64_t first = state_.FirstChannel;
    const int64_t last = first + state_.ChannelsShown;

    for (int64_t i = first; i <= last && i <= bounds; ++i) {
      const auto row = static_cast<int32_t>(i);
      const VelkinData3::Channels& channels = *file->Channels();
      const int64_t top64 = (i - first) * row_height;
      if (top64 / kTppy > bar.PixelHeight() && top64 / kTppy > grid_bb.PixelHeight()) break;
      const int32_t top = Clip(top64), bottom = Clip(top64 + row_height);
      const int32_t type = channels.DeviceType(row);
      const bool colour_marks = type == VelkinData3::DeviceType::kEmberlet ||
                                type == VelkinData3::DeviceType::kRgbChannel;
      const std::string name =
          FittedName(bar, channels.Name(row), w - 10 - (colour_marks ? 21 : 3) * kTppx);
      modGraphics::FillBox(bar, 0, top, w, bottom, channels.Color(row));
      modGraphics::FillBox(bar, 0, top, w, top, kBlack);
      if (colour_marks) {
        // Red, green and blue bars of five pixels, ending five pixels before the right edge.
        const int32_t y1 = Clip(Round(top + 0.2 * row_height));
        const int32_t y2 = Clip(Round(bottom - 0.2 * row_height));
        const auto at = [&](int px) { return Clip(Round(w - px * kTppx)); };
        modGraphics::FillBox(bar, at(20), y1, at(15), y2, 0x0000FF);
        modGraphics::FillBox(bar, at(15), y1, at(10), y2, 0x00FF00);
        modGraphics::FillBox(bar, at(10), y1, at(5), y2, 0xFF0000);
      }
      modGraphics::FillBox(bar, 0, bottom, w, bottom, kBlack);
      modGraphics::FillBox(bar, 0, top, 0, bottom, kBlack);
      modGraphics::FillBox(bar, w, top, w, bottom, kBlack);
      modGraphics::PrintAt(bar, 10, top, name, NameColour(channels.Color(row)));
      if (!state_.RedrawBlocked) {
        modGraphics::FillBox(grid_bb, 0, bottom, grid_width, bottom, kSeparator);
      }
      if (row == state_.PointerRow) {
        bar.set_DrawMode(velkin::gdi::kDrawModeMask);
        modGraphics::FillBox(bar, 0, top, w, bottom, kPointerMask);
        modGraphics::PrintAt(bar, 10, top, name, kWhite);
        bar.set_DrawMode(velkin::gdi::kDrawModeCopy);
      }
    }
    if (last > bounds) {
      // Below the last channel the bar is black.
      const int64_t below = (static_cast<int64_t>(bounds) - first + 1) * row_height;
      modGraphics::FillBox(bar, 0, Clip(below), w,
                           pictures_.EditorChannelButtons.Height(), kBlack);
    }
    if (state_.ChannelDragTarget > 0) {
      // A bar just above the row where the dragged channel would land.
      const int64_t y = (static_cast<int64_t>(state_.ChannelDragTarget) - first) * row_height;
      modGraphics::FillBox(bar, 0, Clip(y), w, Clip(y - Round(3 * kTppy)), kWhite);
    }
    if (!back_buffer_only) {
      Surface& shown = pictures_.EditorChannelButtons;
      velkin::gdi::BitBlt(shown, 0, 0, bar.PixelWidth(), bar.PixelHeight(), bar, 0, 0,
                          velkin::gdi::kSrcCopy);
      shown.Refresh();
    }
  } catch (const velkin::VelkinError& e) {
    host_.ReportError(e.number(), e.source(), e.description());
  } catch (const std::exception& e) {
    host_.ReportError(velkin::err::kOverflow, "frmMain.RefreshChannelButtons", e.what());
  }
}

}  // namespace vavoviruv
