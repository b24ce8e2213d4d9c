/*
 * Carries a mouse gesture from press to stored shape, one Step call at a time, and paints the
 * layout it works on. Press records the start point, Drag follows the pointer, and Release
 * converts the points to stored units and writes the result to the document. EditedDrawObject,
 * DrawingStyle and ToolMode in the shared editor state carry the gesture between steps. The layout
 * is painted into the back buffer, while rubber bands and handles go straight onto the display, so
 * copying the back buffer wipes them. DrawChannelPreview also sets the transforms that the later
 * drawing calls use, so it has to run first.
 */
#include "vavoviruv/grid_view/light_drawing_tool.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "platform/gdi/blit.h"
#include "vavoviruv/common/document_records.h"
#include "vavoviruv/graphics/mod_graphics.h"
#include "vavoviruv/grid_view/grid_geometry.h"
#include "vavoviruv/grid_view/trace_scope.h"

namespace vavoviruv {

using grid::Clip;
using grid::Round;
using modGraphics::DrawPreviewObject;
using velkin::gdi::Surface;
namespace style = modGraphics::style;

namespace {

// Pi cut to five decimals; as the end angle of the first arch segment it rounds to 3.142 in
// Round3.
constexpr double kHalfTurn = 3.14159;

double Round3(double v) { return std::nearbyint(v * 1000) / 1000; }

// Strips blanks but not tabs. For "  Tree " the first kept position is 2 and the last is 5, so
// four characters are returned; a name of blanks alone gives an empty string.
std::string Trim(const std::string& s) {
  const auto first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

}  // namespace

std::string DrawingStatusText(const VelkinData3::File& file, int32_t channel) {
  const auto& channels = *file.Channels();
  return "Editng drawing for channel \"" + Trim(channels.Name(channel)) + "\" (NDC:" +
         std::to_string(channels.Network(channel)) + "/" + std::to_string(channels.Device(channel)) +
         "/" + std::to_string(channels.Channel(channel)) + ")";
}

LightDrawingTool::LightDrawingTool(LightDrawingHost& host, EditorState& state)
    : host_(host), state_(state) {}

// The initialiser is positional: top, left, height, width has to match the member order of
// PreviewTransform.
modGraphics::PreviewTransform LightDrawingTool::EditorTransform() const {
  const PreviewArea& a = state_.PreviewPictureArea;
  return {a.Top, a.Left, a.Height, a.Width};
}

void LightDrawingTool::DrawChannelPreview(int32_t channel, bool show_status) {
  grid::TraceScope trace("Draw Channel Preview");
  Surface& bb = host_.EditorDisplayBackbuffer();
  bb.Cls();
  const velkin::gdi::PicturePtr fitted = host_.ResizePreviewPicture();
  // ResizePreviewPicture has just set PreviewPictureArea, so the transform is read after it; read
  // earlier, it would place the shapes by the previous fit.
  transforms_.Editor = EditorTransform();
  transforms_.Draw = transforms_.Editor;
  if (fitted) {
    const QImage& image = fitted->image();
    velkin::gdi::BitBlt(bb.image(), 0, 0, image.width(), image.height(), image, 0, 0,
                        velkin::gdi::kSrcCopy);
  }
  const VelkinData3::File& file = host_.CurrentFile();
  const auto& channels = *file.Channels();
  const auto objects = file.DrawObjects();
  // Without an object table the back buffer holds just the picture, and no status line is printed
  // even when asked for.
  if (!objects) return;
  const auto draw_channel = [&](int32_t i, bool own) {
    const int32_t first =
        objects->FindBegin(channels.Network(i), channels.Device(i), channels.Channel(i));
    const int32_t last =
        objects->FindEnd(channels.Network(i), channels.Device(i), channels.Channel(i));
    const int32_t colour = channels.Color(i);
    // The objects of one channel address are taken as one run of rows; a negative first row means
    // there are none and ends the loop at once.
    for (int32_t j = first; j >= 0 && j <= last; ++j) {
      DrawObjectRecord r = modTypes::ReadDrawObjectRecord(*objects, j);
      const int32_t c = own ? colour
                            : (r.Style == style::kFlood ? -1 : modGraphics::ScaleColour(colour, 150));
      DrawPreviewObject(bb, r, c, true, transforms_.Draw);
    }
  };
  for (int32_t i = 1; i <= channels.GetBounds(); ++i) {
    if (i != channel) draw_channel(i, false);
  }
  // The range check lets a channel outside the table through as a view of the other channels
  // alone.
  if (channel >= 1 && channel <= channels.GetBounds()) draw_channel(channel, true);
  if (show_status) {
    // In the channel's colour over whatever the picture holds there: an edge one pixel wide in
    // black or white, whichever that colour stands out from, keeps a dark blue line readable
    // on a dark picture and a yellow one on a light picture.
    const std::string text = DrawingStatusText(file, channel);
    const int32_t colour = channels.Color(channel);
    const int32_t edge = modGraphics::ContrastingColour(colour);
    const auto px = static_cast<int32_t>(grid::kTppx);
    const std::pair<int32_t, int32_t> around[] = {{-px, 0}, {px, 0}, {0, -px}, {0, px}};
    for (const auto& [dx, dy] : around) {
      modGraphics::PrintAt(bb, 100 + dx, 100 + dy, text, edge);
    }
    modGraphics::PrintAt(bb, 100, 100, text, colour);
  }
}

// With `refresh` false the caller goes on drawing on the display and refreshes it itself, so
// wiping the old band and drawing the new one show together.
void LightDrawingTool::CopyBackBuffer(bool refresh) {
  Surface& display = host_.EditorDisplay();
  const Surface& bb = host_.EditorDisplayBackbuffer();
  velkin::gdi::BitBlt(display, 0, 0, bb.PixelWidth(), bb.PixelHeight(), bb, 0, 0,
                      velkin::gdi::kSrcCopy);
  if (refresh) display.Refresh();
}

// ToolMode 0 waits for a press and 1 means a gesture is under way. The cursor is drawn last
// because the branches above may have repainted the display under it.
void LightDrawingTool::Step() {
  if (state_.ToolMode == 0) {
    if (state_.MouseButton == 1) Press();
  } else if (state_.MouseButton == 1) {
    Drag();
  } else {
    Release();
  }
  host_.DrawPointerCursor();
}

void LightDrawingTool::Press() {
  DrawObjectRecord& r = state_.EditedDrawObject;
  const int32_t ctx = state_.ContextChannel;
  state_.ToolMode = 1;
  r.X1 = r.X2 = state_.PointerTwips.X;
  r.Y1 = r.Y2 = state_.PointerTwips.Y;
  r.Style = state_.DrawingStyle;
  DrawChannelPreview(ctx, true);
  CopyBackBuffer(true);
  const int32_t colour = host_.CurrentFile().Channels()->Color(ctx);
  // Drawn on the display and not into the back buffer, so that the next copy removes it.
  DrawPreviewObject(host_.EditorDisplay(), r, colour, false, transforms_.Draw);
  if (state_.DrawingStyle == drawing::kResizeMove) {
    // The point is still in twips here, hence the `true` for screen units. A hit loads the shape
    // into the editor and switches to kShapeChosen, which makes the next Drag look for a handle
    // instead of a shape.
    const int32_t h = modGraphics::DrawObjectEditor::HitTestDrawObject(
        host_.CurrentFile(), ctx, r.X2, r.Y2, true, kPickLimit, host_.EditorDisplay(),
        EditorTransform());
    if (h >= 0) {
      editor_.BeginDrawObjectEdit(host_.CurrentFile(), ctx, h);
      editor_.DrawSelectionHandles(host_.EditorDisplay(), transforms_.Draw, true);
      r.Style = state_.DrawingStyle = drawing::kShapeChosen;
    }
  }
}

void LightDrawingTool::Drag() {
  DrawObjectRecord& r = state_.EditedDrawObject;
  const int32_t ctx = state_.ContextChannel;
  VelkinData3::File& file = host_.CurrentFile();
  Surface& display = host_.EditorDisplay();
  r.X2 = state_.PointerTwips.X;
  r.Y2 = state_.PointerTwips.Y;
  CopyBackBuffer(false);  // erases the last rubber band
  switch (r.Style) {
    case drawing::kHandleDragged:
      editor_.DragDrawObject(state_.PointerTwips.X, state_.PointerTwips.Y, display,
                             EditorTransform());
      editor_.StoreEditedDrawObject(file);
      editor_.DrawSelectionHandles(display, transforms_.Draw, true);
      DrawChannelPreview(ctx, true);
      CopyBackBuffer(true);
      break;
    case drawing::kShapeChosen: {
      const int32_t h = editor_.HitTestHandle(state_.PointerTwips.X, state_.PointerTwips.Y, true,
                                              display, transforms_.Draw);
      if (h > 0) {
        state_.SelectedHandle = editor_.EditHandle = h;
        r.Style = state_.DrawingStyle = drawing::kHandleDragged;
        // The style has to be set before this call, since it is what leads a nested Drag into the
        // kHandleDragged branch.
        host_.RunNestedPass();  // the handle drag starts in this same tick
      } else {
        r.Style = state_.DrawingStyle = drawing::kResizeMove;
        // Missing the handles drops the chosen shape. With ToolMode back at 0 and the button still
        // down, the next Step calls Press, which looks for another shape at the same point.
        state_.ToolMode = 0;
      }
      break;
    }
    case style::kLeapingArch: {
      // Y2 is the divisor of the aspect below, so 0 is replaced by 1.
      if (r.Y2 == 0) r.Y2 = 1;
      const double aspect =
          Round3(std::abs(static_cast<double>(r.Y2) - r.Y1) / static_cast<double>(r.Y2));
      const double radius = std::abs(static_cast<double>(r.X2) - r.X1);
      const int32_t n = state_.ArchSegmentCount;
      const auto& channels = *file.Channels();
      for (int32_t i = 1; i <= n; ++i) {
        // Segments count from 1 and element 0 of ArchChannels is not read. A segment without an
        // entry falls back to channel 0, which StoreShape later refuses.
        const int32_t ch = i < static_cast<int32_t>(state_.ArchChannels.size())
                               ? state_.ArchChannels[static_cast<size_t>(i)]
                               : 0;
        display.set_DrawWidth(4);
        display.Circle(r.X1, r.Y1, radius, channels.Color(ch),
                       Round3(static_cast<double>(n - i) / n * kHalfTurn),
                       Round3(static_cast<double>(n - i + 1) / n * kHalfTurn), aspect);
        display.set_DrawWidth(1);
      }
      break;
    }
    case drawing::kResizeMove:
    case drawing::kDelete:
      break;
    default:
      DrawPreviewObject(display, r, file.Channels()->Color(ctx), false, transforms_.Draw);
      break;
  }
  display.Refresh();  // the rubber band shows while the button is held
}

bool LightDrawingTool::RealChannel(int32_t channel) {
  return channel >= 1 && channel <= host_.CurrentFile().Channels()->GetBounds();
}

void LightDrawingTool::StoreShape(int32_t channel) {
  if (!RealChannel(channel)) return;  // nothing lands on the reserved address 0/0/0
  VelkinData3::File& file = host_.CurrentFile();
  const auto& channels = *file.Channels();
  auto& objects = *file.DrawObjects();
  const DrawObjectRecord& r = state_.EditedDrawObject;
  const int32_t k =
      objects.Add(channels.Network(channel), channels.Device(channel), channels.Channel(channel));
  // A negative row means Add gave no place for the shape, and writing the fields would address a
  // row that does not exist.
  if (k < 0) return;
  objects.SetX1(k, r.X1);
  objects.SetX2(k, r.X2);
  objects.SetY1(k, r.Y1);
  objects.SetY2(k, r.Y2);
  objects.SetArcStart(k, r.ArcStart);
  objects.SetArcEnd(k, r.ArcEnd);
  objects.SetRadius(k, r.Radius);
  objects.SetAspect(k, r.Aspect);
  objects.SetStyle(k, r.Style);
}

void LightDrawingTool::Release() {
  DrawObjectRecord& r = state_.EditedDrawObject;
  const int32_t ctx = state_.ContextChannel;
  VelkinData3::File& file = host_.CurrentFile();
  Surface& display = host_.EditorDisplay();
  state_.ToolMode = 0;

  // The corners in ten-thousandths of the fitted picture. A picture area without size converts
  // nothing, and nothing is stored.
  const double w = display.Width(), h = display.Height();
  const PreviewArea& a = state_.PreviewPictureArea;
  const int64_t span_x = Round(w * a.Width), span_y = Round(h * a.Height);
  const bool placed = span_x != 0 && span_y != 0;
  if (placed) {
    // With a display 9000 wide, Left 0.25 and Width 0.5, the span is 4500 and x 4500 becomes (4500
    // - 2250) * 10000 / 4500 = 5000, the middle of the picture. Points beside the picture come out
    // below 0 or above 10000.
    const auto to_x = [&](int32_t x) { return Clip(Round(x - w * a.Left) * 10000 / span_x); };
    const auto to_y = [&](int32_t y) { return Clip(Round(y - h * a.Top) * 10000 / span_y); };
    r.X1 = to_x(r.X1), r.X2 = to_x(r.X2);
    r.Y1 = to_y(r.Y1), r.Y2 = to_y(r.Y2);
  }

  // Set for a drawn shape even when the picture area has no size, so that the copy at the end
  // still removes the rubber band.
  bool shape_drawn = false;
  switch (r.Style) {
    case drawing::kHandleDragged:
      r.Style = state_.DrawingStyle = drawing::kShapeChosen;
      // Undoes the reset at the top. If the button is still up, the next Step enters Release again
      // under kShapeChosen, which stores nothing and leaves ToolMode at 0 while DrawingStyle keeps
      // the shape chosen for the next press.
      state_.ToolMode = 1;  // the shape stays chosen
      DrawChannelPreview(ctx, true);
      CopyBackBuffer(true);
      editor_.DrawSelectionHandles(display, transforms_.Draw, true);
      break;
    case style::kLeapingArch: {
      shape_drawn = true;
      if (!placed) break;
      const int32_t radius =
          static_cast<int32_t>(std::min<int64_t>(std::abs(static_cast<int64_t>(r.X2) - r.X1), 32767));
      const double y2 = r.Y2 == 0 ? 1 : r.Y2;
      // Worked out anew and not taken from Drag, because the conversion may have scaled X and Y by
      // different factors.
      const double aspect = Round3(std::abs(static_cast<double>(r.Y2) - r.Y1) / y2);
      const int32_t n = state_.ArchSegmentCount;
      for (int32_t i = 1; i <= n; ++i) {
        // The segments run from the left foot of the arch to the right one. With n = 4, segment 1
        // spans 2.356 to 3.142 and segment 4 spans 0 to 0.785. Each is stored as a kArc of its own
        // channel; DrawingStyle is untouched, so the next press starts another arch.
        r.ArcStart = Round3(static_cast<double>(n - i) / n * kHalfTurn);
        r.ArcEnd = Round3(static_cast<double>(n - i + 1) / n * kHalfTurn);
        r.Radius = radius;
        r.Aspect = aspect;
        r.Style = style::kArc;
        const int32_t ch = i < static_cast<int32_t>(state_.ArchChannels.size())
                               ? state_.ArchChannels[static_cast<size_t>(i)]
                               : 0;
        StoreShape(ch);
      }
      break;
    }
    case drawing::kShapeChosen:
    case drawing::kResizeMove:
      break;
    case drawing::kDelete: {
      if (!placed) break;
      // Takes the point recorded by the last Press or Drag, already in stored units, hence `false`
      // for screen units.
      const int32_t hit = modGraphics::DrawObjectEditor::HitTestDrawObject(
          file, ctx, r.X2, r.Y2, false, kPickLimit, display, EditorTransform());
      if (hit >= 0) {
        file.DrawObjects()->Remove(hit);
        DrawChannelPreview(ctx, true);
        CopyBackBuffer(true);
        host_.DoEvents();
      }
      break;
    }
    default:
      shape_drawn = true;
      if (placed) StoreShape(ctx);
      break;
  }
  // Brings the back buffer up to date for the next gesture. It is copied only for drawn shapes:
  // after a handle drag a copy would wipe the handles just put on the display.
  DrawChannelPreview(ctx, true);
  // The new shape shows at once, drawn from what was stored.
  if (shape_drawn) CopyBackBuffer(true);
}

}  // namespace vavoviruv
