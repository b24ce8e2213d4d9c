// The cell pass of the grid: one cell per event, from the event's sample to the next event of its
// channel. A cell is a pattern strip copied in, a colour ANDed over the strip's lit pixels, and a
// few edge lines.

#include <algorithm>
#include <cstdlib>

#include "data_model/event_command.h"
#include "platform/gdi/blit.h"
#include "vavoviruv/graphics/mod_graphics.h"
#include "vavoviruv/grid_view/grid_geometry.h"
#include "vavoviruv/grid_view/grid_view.h"

namespace vavoviruv {

using grid::Clip;
using grid::kTppx;
using grid::kTppy;
using grid::Round;
using velkin::gdi::Surface;

namespace {

constexpr int32_t kStripWidth = 500;  // pixels of a pattern strip: patterns restart every chunk
constexpr int32_t kNegativeHeight = 30;

namespace cmd = VelkinData3::EventCommand;

// The strip that gives a command its look.
const Surface* StripFor(const EffectSwatches& s, int32_t command, int32_t options) {
  const bool random = (options & cmd::kOptionRandom) != 0;
  switch (command) {
    case cmd::kSetIntensity:
    case cmd::kFade:
      return s.Solid;
    case cmd::kTwinkle:
      return random ? s.RandomTwinkle : s.Twinkle;
    case cmd::kShimmer:
      return random ? s.RandomShimmer : s.Shimmer;
    case cmd::kRgb:
      if (options & cmd::kOptionShimmer) return random ? s.RandomShimmer : s.Shimmer;
      if (options & cmd::kOptionTwinkle) return random ? s.RandomTwinkle : s.Twinkle;
      return s.Solid;
    default:
      return s.Empty;
  }
}

// Levels outside 0..241 would carry a scaled byte into its neighbour.
int32_t LevelColour(int32_t colour, int64_t level) {
  return modGraphics::ScaleColour(colour, static_cast<int32_t>(std::clamp<int64_t>(level, 0, 241)));
}

}  // namespace

struct GridView::Row {
  int64_t top = 0;     // twips, on whole pixels
  int64_t bottom = 0;
  int64_t height_px = 0;
  double band_px = 0;  // (bottom - top) in pixels, which picks copy or stretch
};

struct GridView::CellSpan {
  int32_t command = 0;
  int32_t i0 = 0;
  int32_t i1 = 0;
  int32_t options = 0;
  int64_t x1 = 0;
  int64_t x2 = 0;
  const Surface* strip = nullptr;
};

int32_t GridView::ChannelRowHeight() {
  if (state_.ChannelsShown <= 0) return 0;
  const double h = pictures_.EditorChannelButtonsBackbuffer.Height();
  return Clip(Round(h / state_.ChannelsShown));
}

int32_t GridView::ChannelRowTop(int32_t row) {
  return Clip((static_cast<int64_t>(row) - state_.FirstChannel) * ChannelRowHeight());
}

void GridView::PaintEventCells(int32_t row_height) {
  VelkinData3::File* file = host_.CurrentFile();
  if (!file) return;
  negative_strip_ = nullptr;  // others may have drawn on the scratch picture since
  const int32_t bounds = file->Channels()->GetBounds();
  const Surface& bb = pictures_.EditorDisplayBackbuffer;
  const int64_t first = state_.FirstChannel;
  const int64_t last = first + state_.ChannelsShown;  // one row more than shown: the cut-off one

  for (int64_t r = first; r <= last && r <= bounds; ++r) {
    Row g;
    double top = static_cast<double>((r - first) * row_height);
    double bottom = top + row_height;
    if ((bottom - top) / kTppy > 10) {
      // Tall rows show their cells in the middle 60 %.
      top = static_cast<double>(Round(row_height * 0.2 + top));
      bottom = static_cast<double>(Round(bottom - row_height * 0.2));
    }
    const int64_t tppy = Round(kTppy);
    g.top = Round(kTppy * static_cast<double>(static_cast<int64_t>(top) / tppy));
    g.bottom = Round(kTppy * static_cast<double>(static_cast<int64_t>(bottom) / tppy));
    g.height_px = Round(g.bottom / kTppy - g.top / kTppy + 1);
    g.band_px = (g.bottom - g.top) / kTppy;
    if (g.top / kTppy >= bb.PixelHeight()) break;  // this row and the ones below are cut off
    PaintRowCells(static_cast<int32_t>(r), g);
  }
}

void GridView::PaintRowCells(int32_t row, const Row& g) {
  VelkinData3::File& file = *host_.CurrentFile();
  const VelkinData3::Channels& channels = *file.Channels();
  const VelkinData3::Events& events = *file.Events();
  const VelkinData3::Bookmark& bookmark = *file.Bookmark();
  const int32_t network = channels.Network(row);
  const int32_t device = channels.Device(row);
  const int32_t channel = channels.Channel(row);

  // The channel's real last event: its cell has no width.
  const int32_t last_of_row = events.FindEnd(network, device, channel);
  if (last_of_row < 0) return;
  const int32_t first_of_row = events.FindBegin(network, device, channel);
  const auto on_row = [&](int32_t k) { return k >= first_of_row && k <= last_of_row; };

  // The channel index reaches 2000 seconds; past it (or where it is stale) the channel's own
  // rows are searched, so long shows draw their cells too.
  const int64_t view_end = static_cast<int64_t>(state_.ViewStart) + state_.ViewSpan;
  const int32_t end = Clip(view_end);
  int32_t first = bookmark.FindLeft(row, state_.ViewStart);
  if (!on_row(first)) first = events.FindLeft(network, device, channel, state_.ViewStart);
  if (!on_row(first)) first = first_of_row;
  int32_t last = view_end == end ? bookmark.FindRight(row, end) : -1;
  if (!on_row(last)) last = events.FindRight(network, device, channel, end);
  if (!on_row(last)) last = last_of_row;
  if (first > last) return;

  const EffectSwatches swatches = host_.Swatches();
  int32_t sample = events.SampleNumber(first);
  for (int32_t k = first; k <= last; ++k) {
    const int32_t next = k < last_of_row ? events.SampleNumber(k + 1) : sample;
    CellSpan cell;
    cell.command = events.Command(k);
    cell.i0 = events.StartIntensity(k);
    cell.i1 = events.EndIntensity(k);
    cell.options = events.Setting(k, 0);
    cell.strip = StripFor(swatches, cell.command, cell.options);
    cell.x1 = X(sample);
    cell.x2 = X(next);
    if (cell.command == cmd::kRgb) {
      RgbCell(g, cell);
    } else if (cell.command == cmd::kSetIntensity || cell.i0 == cell.i1) {
      FlatCell(row, g, cell);
    } else {
      RampCell(row, g, cell);
    }
    sample = next;
  }
}

// Copies the strip (or `source` with the strip's height rule) onto the chunk [w, e] of the row.
void GridView::PatternCopy(const Surface& strip, const Row& g, int64_t w, int64_t e,
                           const Surface& source, uint32_t rop) {
  Surface& bb = pictures_.EditorDisplayBackbuffer;
  const int32_t x = Clip(Round(w / kTppx));
  const int32_t y = Clip(Round(g.top / kTppy));
  const int32_t width = Clip(Round((e - w) / kTppx));
  const int32_t height = Clip(g.height_px);
  if (width <= 0 || height <= 0) return;
  const int32_t strip_height = strip.PixelHeight();
  if (g.band_px < strip_height) {
    velkin::gdi::BitBlt(bb, x, y, width, height, source, 0, 0, rop);
  } else {
    velkin::gdi::StretchBlt(bb, x, y, width, height, source, 0, 0, width, strip_height, rop);
  }
}

namespace {

// Calls chunk(w, e) for the 500-pixel chunks of [a, b], each restarting the pattern at its left
// edge. Chunks wholly left of the picture are skipped without losing the phase, and the walk ends
// at the picture's right edge.
template <typename Chunk>
void ForEachChunk(int64_t a, int64_t b, int32_t picture_px, Chunk&& chunk) {
  const int64_t c = Round(kTppx * kStripWidth);
  int64_t w = a;
  if (a < -2 * c) w = a + ((-a) / c - 2) * c;
  for (; w <= b; w += c) {
    if (Round(w / kTppx) >= picture_px) break;
    chunk(w, std::min(Round(kTppx * kStripWidth + w), b));
  }
}

}  // namespace

void GridView::FlatCell(int32_t row, const Row& g, const CellSpan& cell) {
  if (cell.i0 >= 240) return;  // off: the black background shows
  Surface& bb = pictures_.EditorDisplayBackbuffer;
  VelkinData3::File& file = *host_.CurrentFile();
  const int32_t colour = LevelColour(file.Channels()->Color(row), cell.i0);
  const double display_width = pictures_.EditorDisplay.Width();
  const int64_t x1 = std::max<int64_t>(cell.x1, 0);
  const int64_t x2 = cell.x2 > display_width ? Round(display_width) : cell.x2;
  const int32_t top = Clip(g.top), bottom = Clip(g.bottom);

  ForEachChunk(x1, x2, bb.PixelWidth(), [&](int64_t w, int64_t e) {
    if (cell.strip) PatternCopy(*cell.strip, g, w, e, *cell.strip, velkin::gdi::kSrcCopy);
    bb.set_DrawMode(velkin::gdi::kDrawModeMask);
    modGraphics::FillBox(bb, Clip(w), top, Clip(e), bottom, colour);
    bb.set_DrawMode(velkin::gdi::kDrawModeCopy);
  });
  const int32_t edge = Clip(x2 - static_cast<int64_t>(kTppx));
  modGraphics::DrawSegment(bb, edge, top, edge, bottom, colour);
  modGraphics::DrawSegment(bb, Clip(x1), top, Clip(x2), top, colour);
  modGraphics::DrawSegment(bb, Clip(x1), bottom, Clip(x2), bottom, colour);
}

void GridView::RampCell(int32_t row, const Row& g, const CellSpan& cell) {
  Surface& bb = pictures_.EditorDisplayBackbuffer;
  VelkinData3::File& file = *host_.CurrentFile();
  const int32_t channel_colour = file.Channels()->Color(row);
  const double display_width = pictures_.EditorDisplay.Width();
  const int64_t i0 = cell.i0, i1 = cell.i1;
  const int64_t diff = i1 > i0 ? i1 - i0 : i0 - i1;

  int64_t steps = std::min<int64_t>(Round(static_cast<double>(diff) / 2), 16);
  if (steps == 0) steps = 1;
  const int64_t step_size = i0 < i1 ? diff / steps : -(diff / steps);
  const double band = static_cast<double>(g.bottom - g.top);
  const int64_t y_start = Round(band * static_cast<double>(i0) / 240 + g.top);
  const int64_t y_end = Round(band * static_cast<double>(i1) / 240 + g.top);
  const int32_t top = Clip(g.top), bottom = Clip(g.bottom);

  if (cell.strip) {
    ForEachChunk(cell.x1, cell.x2, bb.PixelWidth(), [&](int64_t w, int64_t e) {
      PatternCopy(*cell.strip, g, w, e, *cell.strip, velkin::gdi::kSrcCopy);
    });
  }

  // Colour steps from the start level towards the end level; a step of a pixel or less is
  // skipped and its width goes to the next one.
  int64_t left = std::max<int64_t>(cell.x1, 0);
  bb.set_DrawMode(velkin::gdi::kDrawModeMask);
  const double step_width = static_cast<double>(cell.x2 - cell.x1) / static_cast<double>(steps);
  int64_t level = i0;
  for (int64_t j = 0; j < steps; ++j) {
    level = j * step_size + i0;
    const int64_t right = j == steps - 1
                              ? cell.x2
                              : Round(static_cast<double>(j + 1) * step_width + cell.x1);
    if (kTppx + left < right) {
      modGraphics::FillBox(bb, Clip(left), top, Clip(Round(right - kTppx)), bottom,
                           LevelColour(channel_colour, level));
      left = right;
    }
    if (left > display_width) break;
  }
  bb.set_DrawMode(velkin::gdi::kDrawModeCopy);

  const int32_t edge = Clip(cell.x2 - static_cast<int64_t>(kTppx));
  modGraphics::DrawSegment(bb, edge, top, edge, bottom, LevelColour(channel_colour, level));
  modGraphics::DrawSegment(bb, Clip(cell.x1), Clip(y_start), Clip(cell.x2), Clip(y_end),
                           channel_colour);
  modGraphics::DrawSegment(bb, Clip(cell.x1), bottom, Clip(cell.x2), bottom, channel_colour);
}

void GridView::RgbCell(const Row& g, const CellSpan& cell) {
  Surface& bb = pictures_.EditorDisplayBackbuffer;
  const double display_width = pictures_.EditorDisplay.Width();
  const int32_t start = cell.i0 & 0xFFFFFF, end = cell.i1 & 0xFFFFFF;
  const int32_t top = Clip(g.top), bottom = Clip(g.bottom);

  if (cell.options & cmd::kOptionForeground) {
    if (!cell.strip) return;
    // The scratch picture: the strip's dark pixels in the end colour, black elsewhere.
    Surface& negative = pictures_.EventNegative;
    if (negative_strip_ != cell.strip || negative_colour_ != end) {
      velkin::gdi::BitBlt(negative, 0, 0, kStripWidth, kNegativeHeight, *cell.strip, 0, 0,
                          velkin::gdi::kSrcCopy);
      const auto right = static_cast<int32_t>(Round(kTppx * kStripWidth));
      const auto low = static_cast<int32_t>(Round(kTppy * kNegativeHeight));
      negative.set_DrawMode(velkin::gdi::kDrawModeInvert);
      modGraphics::FillBox(negative, 0, 0, right, low, 0xFFFFFF);
      negative.set_DrawMode(velkin::gdi::kDrawModeMask);
      modGraphics::FillBox(negative, 0, 0, right, low, end);
      negative.set_DrawMode(velkin::gdi::kDrawModeCopy);
      negative_strip_ = cell.strip;
      negative_colour_ = end;
    }
    // Lit pixels take the start colour, dark ones the end colour.
    ForEachChunk(cell.x1, cell.x2, bb.PixelWidth(), [&](int64_t w, int64_t e) {
      bb.set_DrawMode(velkin::gdi::kDrawModeMask);
      PatternCopy(*cell.strip, g, w, e, *cell.strip, velkin::gdi::kSrcCopy);
      modGraphics::FillBox(bb, Clip(w), top, Clip(e), bottom, start);
      PatternCopy(*cell.strip, g, w, e, negative, velkin::gdi::kSrcPaint);
      bb.set_DrawMode(velkin::gdi::kDrawModeCopy);
    });
    return;
  }

  // Gradient in 16 steps of whole colour increments; the last step is near the end colour.
  const auto component = [](int32_t c, int shift) { return (c >> shift) & 0xFF; };
  const int32_t r0 = component(start, 0), g0 = component(start, 8), b0 = component(start, 16);
  const int64_t dr = Round((component(end, 0) - r0) / 16.0);
  const int64_t dg = Round((component(end, 8) - g0) / 16.0);
  const int64_t db = Round((component(end, 16) - b0) / 16.0);
  if (cell.strip) {
    ForEachChunk(cell.x1, cell.x2, bb.PixelWidth(), [&](int64_t w, int64_t e) {
      PatternCopy(*cell.strip, g, w, e, *cell.strip, velkin::gdi::kSrcCopy);
    });
  }
  int64_t left = std::max<int64_t>(cell.x1, 0);
  bb.set_DrawMode(velkin::gdi::kDrawModeMask);
  const double step_width = static_cast<double>(cell.x2 - cell.x1) / 16;
  for (int64_t j = 0; j < 16; ++j) {
    const int64_t colour = (r0 + j * dr) + 256 * (g0 + j * dg) + 65536 * (b0 + j * db);
    const int64_t right =
        j == 15 ? cell.x2 : Round(static_cast<double>(j + 1) * step_width + cell.x1);
    if (kTppx + left < right) {
      modGraphics::FillBox(bb, Clip(left), top, Clip(Round(right - kTppx)), bottom,
                           static_cast<int32_t>(std::clamp<int64_t>(colour, 0, 0xFFFFFF)));
      left = right;
    }
    if (left > display_width) break;
  }
  bb.set_DrawMode(velkin::gdi::kDrawModeCopy);
}

}  // namespace vavoviruv
