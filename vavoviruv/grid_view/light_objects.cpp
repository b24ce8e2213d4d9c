/*
 * Strokes light objects onto a picture surface and works out where the picture lies in a surface
 * of another aspect. DrawPreviewObject first turns the record's coordinates, in place, from stored
 * units into surface twips when asked to, then picks the drawing by style, so the cases work on
 * coordinates already placed. Steps run through Try, which drops a failed one and goes on with the
 * next. Pen settings stay on the surface from one object to the next, so the styles made of lines
 * set draw style and width before their first stroke.
 */
#include "vavoviruv/grid_view/light_objects.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>

#include "platform/base/vb_math.h"
#include "platform/base/velkin_error.h"
#include "vavoviruv/graphics/mod_graphics.h"
#include "vavoviruv/grid_view/trace_scope.h"

namespace modGraphics {

using vavoviruv::DrawObjectRecord;
using velkin::gdi::Surface;
using velkin::vb::CLng;

namespace {

constexpr double kPx = velkin::gdi::kTwipsPerPixel;  // one pixel in twips
constexpr int32_t kGrey = 0x444444;                 // (68, 68, 68)
// Caps the strands of one mini tree; at 6 pixels a step that is a spread of about 600000 pixels.
constexpr int32_t kMostLines = 100000;

// Runs one drawing step; a step that fails is skipped and the next one runs.
template <typename Step>
void Try(Step&& step) noexcept {
  // Only std::exception is swallowed. The function is noexcept, so anything else thrown by a step
  // ends the program.
  try {
    step();
  } catch (const std::exception&) {
  }
}

// A quotient that fails like the original division by zero, instead of giving infinity.
double Divide(double a, double b) {
  // Throwing lets the surrounding Try drop the whole circle instead of handing it an infinite or
  // undefined aspect.
  if (b == 0) throw velkin::VelkinError(11, "modGraphics.DrawPreviewObject", "Division by zero");
  return a / b;
}

// One stroke from (a, b) to (c, d), measured from the object's point (X1, Y1) in multiples of its
// size.
struct TableLine {
  double a, b, c, d;
};

// Three long strokes through the centre, then short twigs along them.
constexpr TableLine kSnowflake[] = {
    {-1, 0, 1, 0},          {-0.67, -1, 0.67, 1},     {0.67, -1, -0.67, 1},
    {-0.67, -0.67, -0.45, -0.67}, {-0.45, -0.67, -0.35, -0.9}, {0.67, 0.67, 0.45, 0.67},
    {0.45, 0.67, 0.35, 0.9},  {-0.48, -0.4, -0.26, -0.4}, {-0.26, -0.4, -0.15, -0.6},
    {0.48, 0.4, 0.26, 0.4},   {0.26, 0.4, 0.15, 0.6},     {0.67, -0.67, 0.45, -0.67},
    {0.45, -0.67, 0.35, -0.9}, {-0.67, 0.67, -0.45, 0.67}, {-0.45, 0.67, -0.35, 0.9},
    {0.48, -0.4, 0.26, -0.4}, {0.26, -0.4, 0.15, -0.6},   {-0.48, 0.4, -0.26, 0.4},
    {-0.26, 0.4, -0.15, 0.6}, {-0.67, 0, -0.8, -0.2},     {-0.67, 0, -0.8, 0.2},
    {-0.4, 0, -0.52, -0.2},   {-0.4, 0, -0.52, 0.2},      {0.67, 0, 0.8, -0.2},
    {0.67, 0, 0.8, 0.2},      {0.4, 0, 0.52, -0.2},       {0.4, 0, 0.52, 0.2},
};

// The strokes join the points (0, -1), (1, -0.3), (0.6, 1), (-0.6, 1) and (-1, -0.3), each to the
// two that are not its neighbours, which gives a pentagram.
constexpr TableLine kStar[] = {
    {0, -1, -0.6, 1}, {0, -1, 0.6, 1}, {-1, -0.3, 1, -0.3}, {-1, -0.3, 0.6, 1}, {1, -0.3, -0.6, 1},
};

// Each stroke has its own Try, so a failing one is lost alone. With X1 = 1000 and size 200, a =
// -0.67 lands at 866.
template <size_t N>
void DrawTable(Surface& pic, const TableLine (&table)[N], const DrawObjectRecord& r, double size,
               int32_t colour) {
  for (const TableLine& l : table) {
    Try([&] {
      pic.Line(CLng(r.X1 + l.a * size), CLng(r.Y1 + l.b * size), CLng(r.X1 + l.c * size),
               CLng(r.Y1 + l.d * size), colour);
    });
  }
}

void Pen(Surface& pic, int32_t draw_style, int32_t width) {
  pic.set_DrawStyle(draw_style);
  pic.set_DrawWidth(width);
}

}  // namespace

PreviewTransform PreviewAspectTransform(double picture, double box) {
  PreviewTransform t;
  // Written as !(x > 0) so that NaN is refused too, which x <= 0 would let through. One infinite
  // aspect would shrink a scale to 0.
  if (!(picture > 0) || !(box > 0) || std::isinf(picture) || std::isinf(box)) return t;
  if (picture > box) {
    // A picture of aspect 2 in a box of aspect 1 fills the width: ScaleY = 0.5 and OffsetY = 0.25,
    // a quarter of the box free above and below.
    t.ScaleY = box / picture;
    t.OffsetY = (1 - t.ScaleY) / 2;
  } else if (picture < box) {
    // The same sideways: 4:3 in 16:9 gives ScaleX = 0.75 and OffsetX = 0.125.
    t.ScaleX = picture / box;
    t.OffsetX = (1 - t.ScaleX) / 2;
  }
  return t;
}

void DrawFloodEllipse(Surface& picture, const DrawObjectRecord& r, int32_t colour) {
  // Read before anything changes, so the normal end and the catch put the same values back. A
  // merge mode left behind would blend later objects into the picture.
  const int32_t fill_style = picture.FillStyle();
  const int32_t fill_colour = picture.FillColor();
  const int32_t mode = picture.DrawMode();
  const int32_t draw_style = picture.DrawStyle();
  const int32_t width = picture.DrawWidth();
  try {
    picture.set_DrawWidth(2);
    // A negative colour is the outline alone: no fill left behind by an earlier drawing.
    picture.set_FillStyle(colour >= 0 ? velkin::gdi::kFillSolid : velkin::gdi::kFillTransparent);
    if (colour >= 0) picture.set_FillColor(colour);
    picture.set_DrawMode(velkin::gdi::kDrawModeMerge);
    const double dx = std::abs(static_cast<double>(r.X1) - r.X2);
    // The radius is the X distance and the aspect the Y distance over it; the tiny addend keeps
    // the quotient finite when X1 = X2.
    const double aspect = std::abs(static_cast<double>(r.Y1) - r.Y2) / (dx + 0.000001);
    picture.Circle(r.X1, r.Y1, dx, colour >= 0 ? colour : kGrey, {}, {}, aspect);
  } catch (...) {
    picture.set_FillStyle(fill_style);
    picture.set_FillColor(fill_colour);
    picture.set_DrawMode(mode);
    picture.set_DrawStyle(draw_style);
    picture.set_DrawWidth(width);
    throw;
  }
  picture.set_FillStyle(fill_style);
  picture.set_FillColor(fill_colour);
  picture.set_DrawMode(mode);
  picture.set_DrawStyle(draw_style);
  picture.set_DrawWidth(width);
}

// Objects belong to a row through its network, device and channel numbers, so rows sharing all
// three get the same answer. The file must already have its channels; without an object table the
// answer is false.
bool ChannelHasDrawObjects(const VelkinData3::File& file, int32_t channel_index) {
  const auto& channels = *file.Channels();
  const auto objects = file.DrawObjects();
  if (!objects) return false;
  return objects->FindBegin(channels.Network(channel_index), channels.Device(channel_index),
                            channels.Channel(channel_index)) >= 0;
}

void DrawPreviewObject(Surface& pic, DrawObjectRecord& r, int32_t colour, bool scale,
                       const PreviewTransform& draw) {
  vavoviruv::grid::TraceScope trace("Draw Preview Object");
  const double w = pic.Width(), h = pic.Height();
  int32_t arc_radius = 0;
  if (r.Style == style::kArc) {
    // Set in the record's own units, so the scaling below places it like the other coordinates.
    Try([&] { r.X2 = CLng(static_cast<double>(r.X1) + r.Radius); });
    r.Y2 = 0;
    arc_radius = r.Radius;
    // The arc keeps its drawn radius: the width only, never the transform's scale.
    if (scale) Try([&] { arc_radius = CLng(w * r.Radius / 10000); });
  }
  // Each coordinate takes three rounded steps: to twips, by the scale, by the offset. With w =
  // 9000, ScaleX = 0.5 and OffsetX = 0.25, a stored 4000 becomes 3600, then 1800, then 4050. A
  // step that fails leaves the value of the step before.
  if (scale) {
    for (int32_t* x : {&r.X1, &r.X2}) {
      Try([&] { *x = velkin::vb::IDiv(CLng(w * *x), 10000); });
      Try([&] { *x = CLng(*x * draw.ScaleX); });
      Try([&] { *x = CLng(w * draw.OffsetX + *x); });
    }
    for (int32_t* y : {&r.Y1, &r.Y2}) {
      Try([&] { *y = velkin::vb::IDiv(CLng(h * *y), 10000); });
      Try([&] { *y = CLng(*y * draw.ScaleY); });
      Try([&] { *y = CLng(h * draw.OffsetY + *y); });
    }
  }

  // Taken after the scaling, and as doubles, so differences between far-apart coordinates cannot
  // overflow 32 bits.
  const double x1 = r.X1, y1 = r.Y1, x2 = r.X2, y2 = r.Y2;
  switch (r.Style) {
    case style::kMiniLights:
      Try([&] { Pen(pic, velkin::gdi::kDrawStyleDot, 1); });
      Try([&] { pic.Line(x1, y1, x2, y2, colour); });
      break;
    case style::kC7C9: {
      Try([&] { Pen(pic, velkin::gdi::kDrawStyleDot, 1); });
      // Four copies one pixel apart, in a 2 x 2 square, thicken the dotted line.
      const double shifts[4][2] = {{0, 0}, {kPx, 0}, {kPx, kPx}, {0, kPx}};
      for (const auto& s : shifts) {
        Try([&] { pic.Line(x1 + s[0], y1 + s[1], x2 + s[0], y2 + s[1], colour); });
      }
      break;
    }
    case style::kFlood:
      Try([&] { DrawFloodEllipse(pic, r, colour); });
      break;
    case style::kMiniTree:
      Try([&] {
        Pen(pic, velkin::gdi::kDrawStyleDot, 1);
        // Strands fan from (X1, Y1) to the level of Y2, a quarter of the height to each side. A
        // height of 240 pixels gives 60 each way, so 21 strands 6 pixels apart.
        const int32_t half = CLng(std::abs(y2 - y1) / 4);
        const int32_t step = CLng(6 * kPx);
        // Far more lines than any picture shows only comes from a corrupt record.
        int32_t lines = 0;
        for (int64_t x = static_cast<int64_t>(r.X1) - half;
             x <= static_cast<int64_t>(r.X1) + half && lines < kMostLines; x += step, ++lines) {
          pic.Line(x1, y1, static_cast<double>(x), y2, colour);
        }
      });
      break;
    case style::kLine:
      Try([&] { Pen(pic, velkin::gdi::kDrawStyleSolid, 1); });
      Try([&] { pic.Line(x1, y1, x2, y2, colour); });
      break;
    case style::kRopelight:
      Try([&] { Pen(pic, velkin::gdi::kDrawStyleSolid, 1); });
      // The solid line goes first; drawn second it would cover the dots in the full colour.
      Try([&] { pic.Line(x1, y1, x2, y2, ScaleColour(colour, 32)); });
      Try([&] { pic.set_DrawStyle(velkin::gdi::kDrawStyleDot); });
      Try([&] { pic.Line(x1, y1, x2, y2, colour); });
      break;
    case style::kCurtainStrobe: {
      const int32_t fill_style = pic.FillStyle();
      Try([&] {
        pic.set_FillStyle(velkin::gdi::kFillSolid);
        pic.set_FillColor(colour);
      });
      Try([&] { pic.Circle(x1, y1, 3 * kPx, colour); });
      // A fill left solid would also fill a wreath drawn later, which sets no fill of its own.
      pic.set_FillStyle(fill_style);
      break;
    }
    case style::kArc:
      Try([&] { pic.set_DrawWidth(4); });
      Try([&] { pic.Circle(x1, y1, arc_radius, colour, r.ArcStart, r.ArcEnd, r.Aspect); });
      // A step of its own, so the width returns to 1 even when the circle fails.
      Try([&] { pic.set_DrawWidth(1); });
      break;
    case style::kSnowflake:
      Try([&] { Pen(pic, velkin::gdi::kDrawStyleSolid, 1); });
      // The vertical distance alone sets the size; X2 has no effect on the strokes.
      DrawTable(pic, kSnowflake, r, std::abs(y2 - y1), colour);
      break;
    case style::kIcicles:
      Try([&] {
        Pen(pic, velkin::gdi::kDrawStyleDot, 1);
        const int32_t unit = CLng(8 * kPx);
        int64_t step = CLng(6 * kPx);
        // The step takes the line's direction, so n counts up from X1 whichever end lies left.
        if (r.X2 < r.X1) step = -step;
        // Drop n hangs at X1 + n * step, 8 pixels long for even n and 16 for odd n. Only the
        // drops over the picture are walked, so a far-off end costs nothing.
        const int64_t count = (static_cast<int64_t>(r.X2) - r.X1) / step;
        const double left = -kPx, right = pic.Width() + kPx;
        int64_t first = 0, last = count;
        const auto index_at = [&](double x) { return (x - x1) / static_cast<double>(step); };
        // The edges swap for a negative step so that a stays the lower index. In pixels, a picture
        // 100 wide with X1 = 130 and X2 = 40 gives a = 4.83 and b = 21.83, so n runs from 5 (x =
        // 100) to 15 (x = 40). A line wholly off the picture leaves first above last, and nothing
        // is drawn.
        const double a = index_at(step > 0 ? left : right), b = index_at(step > 0 ? right : left);
        first = std::max<int64_t>(first, static_cast<int64_t>(std::ceil(a)));
        last = std::min<int64_t>(last, static_cast<int64_t>(std::floor(b)));
        for (int64_t n = first; n <= last; ++n) {
          const int64_t x = r.X1 + n * step;
          // Parity goes by n counted from X1, so skipping drops outside the picture does not swap
          // long and short ones.
          const int k = n % 2 == 0 ? 1 : 2;
          // The share of the way from X1 to X2, which makes the tops follow a sloping line. With
          // X1 = X2 there is only drop 0, hanging from Y1.
          const double t = r.X2 == r.X1 ? 0 : (static_cast<double>(x) - x1) / (x2 - x1);
          const int32_t top = CLng((y2 - y1) * t + y1);
          pic.Line(static_cast<double>(x), top, static_cast<double>(x),
                   CLng((y2 - y1) * t + y1 + static_cast<double>(unit) * k), colour);
        }
      });
      break;
    case style::kWreath:
      Try([&] { Pen(pic, velkin::gdi::kDrawStyleDot, 1); });
      // The aspect divides by Y2 itself: at Y2 = 0 the step fails and nothing is drawn.
      Try([&] {
        pic.Circle(x1, y1, std::abs(x2 - x1), colour, {}, {}, Divide(std::abs(y2 - y1), y2));
      });
      break;
    case style::kStar:
      Try([&] { Pen(pic, velkin::gdi::kDrawStyleDot, 1); });
      DrawTable(pic, kStar, r, std::abs(y2 - y1), colour);
      break;
    default:
      break;  // the leaping-arch placeholder and unknown styles draw nothing
  }
}

}  // namespace modGraphics
