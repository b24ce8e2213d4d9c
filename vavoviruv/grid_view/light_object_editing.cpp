/*
 * Finds the drawing object nearest to a point and lets its box be reshaped by nine handles. The
 * hit test measures in stored units, ten-thousandths of the fitted picture, so screen points are
 * converted first. An edit starts with BeginDrawObjectEdit, which loads a row into EditRecord and
 * EditBox; HitTestHandle then tells which handle lies under the pointer, and the caller puts it in
 * EditHandle. DragDrawObject changes just the box, and StoreEditedDrawObject writes the box back
 * to the row. The box is therefore the shared state between these calls, and the document stays
 * unchanged until the store.
 */
#include "vavoviruv/grid_view/light_object_editing.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "vavoviruv/common/document_records.h"
#include "vavoviruv/graphics/mod_graphics.h"
#include "vavoviruv/grid_view/grid_geometry.h"

namespace modGraphics {

using vavoviruv::DrawObjectRecord;
using vavoviruv::grid::Clip;
using vavoviruv::grid::Round;
using velkin::gdi::Surface;

namespace {

// Stands for "not hit". HitTestDrawObject asks for a distance below its limit, so this loses
// against every limit up to 9999.
constexpr int32_t kFar = 9999;
constexpr double kPi = std::numbers::pi;

int32_t Nearest(double v) { return Clip(Round(v)); }

// arctan(n / d), with the limit angle where d is 0: +-90 degrees, or 0 when n is 0 too.
double AtanOf(double n, double d) {
  if (d == 0) return n == 0 ? 0 : std::copysign(kPi / 2, n);
  return std::atan(n / d);
}

// These styles are stored by their two end points, while the rest are edited as a centre in X1/Y1
// with a reach around it. Loading and storing the box both depend on this split.
bool IsLine(int32_t s) {
  return s == style::kMiniLights || s == style::kC7C9 || s == style::kRopelight ||
         s == style::kIcicles;
}

// One stroke from (a, b) to (c, d), in multiples of the shape's size from its centre, with
// negative b and d above it. With centre 1000/1000 and size 300, the arm {-0.67, -1, 0.67, 1} runs
// from 799/700 to 1201/1300.
struct Arm {
  double a, b, c, d;
};
constexpr Arm kSnowflakeArms[] = {{-1, 0, 1, 0}, {-0.67, -1, 0.67, 1}, {0.67, -1, -0.67, 1}};
constexpr Arm kStarLines[] = {
    {0, -1, -0.6, 1}, {0, -1, 0.6, 1}, {-1, -0.3, 1, -0.3}, {-1, -0.3, 0.6, 1}, {1, -0.3, -0.6, 1},
};

template <size_t N>
int32_t NearestArm(const Arm (&arms)[N], int32_t x1, int32_t y1, double size, int32_t px,
                   int32_t py) {
  // A shape of size 0 shrinks each stroke to a point, for which SegmentDistance gives kFar, so it
  // cannot be picked within a smaller limit.
  int32_t best = std::numeric_limits<int32_t>::max();
  for (const Arm& a : arms) {
    best = std::min(best, SegmentDistance(Nearest(x1 + a.a * size), Nearest(y1 + a.b * size),
                                          Nearest(x1 + a.c * size), Nearest(y1 + a.d * size), px,
                                          py));
  }
  return best;
}

int32_t Distance(const DrawObjectRecord& r, int32_t px, int32_t py) {
  switch (r.Style) {
    case style::kFlood:
    case style::kCurtainStrobe:
      return Nearest(PointDistance(px, py, r.X1, r.Y1));
    case style::kMiniTree: {
      // The tree is tested as three strokes from its top point: one straight down and one to each
      // side by a quarter of the height. A height of 400 puts the feet 100 left and right of X1.
      const double q = (static_cast<double>(r.Y2) - r.Y1) / 4;
      return std::min({SegmentDistance(r.X1, r.Y1, r.X1, r.Y2, px, py),
                       SegmentDistance(r.X1, r.Y1, Nearest(r.X1 - q), r.Y2, px, py),
                       SegmentDistance(r.X1, r.Y1, Nearest(r.X1 + q), r.Y2, px, py)});
    }
    // An arch is stored as separate kArc pieces, so the pieces are what the pointer finds.
    case style::kLine:
    case style::kLeapingArch:
      return kFar;
    case style::kArc: {
      // Makes angles run counterclockwise from the right, as ArcStart and ArcEnd do. With Aspect
      // 1, a point 100 right and 100 above the centre gives atan(-1) + pi/2 = 0.785; 100 left and
      // 100 above gives 2.356.
      const double offset = py < r.Y1 ? kPi / 2 : 3 * kPi / 2;
      const double dx = static_cast<double>(px) - r.X1, dy = static_cast<double>(py) - r.Y1;
      // (dx / dy) * Aspect, with the limit angle where dy is 0.
      const double angle = (dy == 0 ? AtanOf(dx * r.Aspect, 0) : std::atan(dx / dy * r.Aspect)) +
                           offset;
      if (angle < r.ArcStart || angle > r.ArcEnd) return kFar;
      // EllipseDistance is negative inside the curve, so the absolute value is needed to measure
      // nearness to the line from both sides.
      return std::abs(EllipseDistance(r.X1, r.Y1, r.Radius, r.Aspect, px, py));
    }
    case style::kSnowflake:
      return NearestArm(kSnowflakeArms, r.X1, r.Y1, std::abs(static_cast<double>(r.Y2) - r.Y1),
                        px, py);
    case style::kWreath: {
      // A stored Y2 of 0 counts as 1, as the arch's release does.
      const double y2 = r.Y2 == 0 ? 1 : r.Y2;
      return std::abs(EllipseDistance(r.X1, r.Y1, Clip(std::abs(static_cast<int64_t>(r.X2) - r.X1)),
                                      std::abs(static_cast<double>(r.Y2) - r.Y1) / y2, px, py));
    }
    case style::kStar:
      return NearestArm(kStarLines, r.X1, r.Y1, std::abs(static_cast<double>(r.Y2) - r.Y1), px,
                        py);
    case style::kMiniLights:
    case style::kC7C9:
    case style::kRopelight:
    case style::kIcicles:
      return SegmentDistance(r.X1, r.Y1, r.X2, r.Y2, px, py);
    default:
      return kFar;
  }
}

}  // namespace

double PointDistance(double x1, double y1, double x2, double y2) {
  return std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
}

int32_t SegmentDistance(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t px, int32_t py) {
  const double dx = static_cast<double>(x2) - x1, dy = static_cast<double>(y2) - y1;
  const double length = std::sqrt(dx * dx + dy * dy);
  // Two equal end points have no direction, and the division below would be by zero.
  if (!(length >= 1e-8)) return kFar;
  // Position of the perpendicular foot along the segment, 0 at the first end and 1 at the second.
  // From (0,0) to (100,0), the point (50,40) gives 0.5 and distance 40; the point (130,40) gives
  // 1.3, so the nearer end counts and the distance is 50.
  const double t = (dx * (static_cast<double>(px) - x1) + dy * (static_cast<double>(py) - y1)) /
                   (length * length);
  if (t > 1 || t < 0.00001) {
    return Nearest(std::min(PointDistance(px, py, x1, y1), PointDistance(px, py, x2, y2)));
  }
  const double fx = std::floor(t * dx + x1), fy = std::floor(t * dy + y1);
  return Nearest(PointDistance(px, py, fx, fy));
}

// Signed distance along the ray from the centre: negative inside, 0 on the curve. `radius` is the
// longer half axis, and an aspect above 1 squeezes the width instead of the height. With radius
// 100 and aspect 0.5, a point 100 above the centre gives 100 - 50 = 50, and one 100 to the right
// gives 0. Between the axes the curve's radius is an approximation.
int32_t EllipseDistance(int32_t cx, int32_t cy, int32_t radius, double aspect, int32_t px,
                        int32_t py) {
  const double dx = static_cast<double>(px) - cx, dy = static_cast<double>(py) - cy;
  double k = std::abs(aspect);
  double theta;
  if (k > 1) {
    k = 1 / k;
    theta = AtanOf(dy, dx);
  } else {
    theta = AtanOf(dx, dy);
  }
  const double d =
      std::sqrt(dx * dx + dy * dy) - radius * (1 - (1 - k) * std::sin(kPi / 2 - std::abs(theta)));
  // The clamp comes before the cast because converting a double beyond the 64-bit range is
  // undefined.
  return std::isnan(d) ? kFar : Clip(static_cast<int64_t>(std::floor(std::clamp(d, -1e18, 1e18))));
}

// Returns `previous` on a miss, so calls can be chained and the last hit wins. Everything inside
// the circle counts too, as its distance is negative; the reach is thus `size` + 150 around the
// handle.
int32_t HandleNear(int32_t hx, int32_t hy, int32_t px, int32_t py, int32_t previous,
                   int32_t handle, int32_t size) {
  return EllipseDistance(hx, hy, size, 1.0, px, py) < 150 ? handle : previous;
}

// Gives no value when the picture has no extent, which would otherwise divide by zero. With
// display size 6000, offset 0.1 and scale 0.8, the span is 4800 and 3000 becomes (3000 - 600) *
// 10000 / 4800 = 5000.
std::optional<int32_t> DisplayToStored(int32_t value, double display_size, double offset,
                                       double scale) {
  const int64_t span = Round(display_size * scale);
  if (span == 0) return std::nullopt;
  return Clip(Round(value - display_size * offset) * 10000 / span);
}

// The way back from DisplayToStored: with the same numbers 5000 becomes 3000, then 2400 after
// scaling, then 3000 with the offset of 600. Rounding at each step means a round trip can be
// slightly off.
int32_t StoredToDisplay(int32_t value, double display_size, double offset, double scale) {
  int64_t v = Round(display_size * value) / 10000;
  v = Round(static_cast<double>(v) * scale);
  return Clip(Round(display_size * offset + static_cast<double>(v)));
}

int32_t DrawObjectEditor::HitTestDrawObject(const VelkinData3::File& file, int32_t channel,
                                            int32_t x, int32_t y, bool screen, int32_t limit,
                                            const Surface& display,
                                            const PreviewTransform& editor) {
  if (screen) {
    const auto u = DisplayToStored(x, display.Width(), editor.OffsetX, editor.ScaleX);
    const auto v = DisplayToStored(y, display.Height(), editor.OffsetY, editor.ScaleY);
    if (!u || !v) return -1;  // no picture area: nothing can lie under the pointer
    x = *u;
    y = *v;
  }
  // Has to precede the lines below, which use the object table without a null test.
  if (!ChannelHasDrawObjects(file, channel)) return -1;
  const auto& channels = *file.Channels();
  const auto& objects = *file.DrawObjects();
  const int32_t network = channels.Network(channel), device = channels.Device(channel);
  const int32_t ch = channels.Channel(channel);
  const int32_t first = objects.FindBegin(network, device, ch);
  const int32_t last = objects.FindEnd(network, device, ch);
  int32_t found = -1;
  int32_t best = limit;
  for (int32_t i = first; i <= last && i >= 0; ++i) {
    const int32_t d = Distance(modTypes::ReadDrawObjectRecord(objects, i), x, y);
    // The strict comparison excludes the limit itself: with 170, a distance of 169 is a hit and
    // 170 is not. Among equally near objects the first row wins.
    if (d < best) {
      found = i;
      best = d;
    }
  }
  return found;
}

void DrawObjectEditor::BeginDrawObjectEdit(const VelkinData3::File& file, int32_t channel,
                                           int32_t row) {
  EditRecord = modTypes::ReadDrawObjectRecord(*file.DrawObjects(), row);
  EditChannel = channel;
  EditIndex = row;
  EditHandle = 0;
  const DrawObjectRecord& r = EditRecord;
  EditBoxValues& b = EditBox;
  if (IsLine(r.Style)) {
    // The end points are taken as they are, so Left may be greater than Right; sorting them would
    // turn the line over when it is stored.
    b.Left = r.X1, b.Top = r.Y1, b.Right = r.X2, b.Bottom = r.Y2;
    b.CentreX = Nearest(b.Right / 2.0 + b.Left / 2.0);
    b.CentreY = Nearest(b.Bottom / 2.0 + b.Top / 2.0);
    return;
  }
  int64_t hx, hy;
  if (r.Style == style::kSnowflake || r.Style == style::kStar) {
    // These two take their size from the height alone, so the box is square whatever X2 holds.
    hx = hy = std::abs(static_cast<int64_t>(r.Y2) - r.Y1);
  } else {
    hx = std::abs(static_cast<int64_t>(r.X2) - r.X1);
    hy = std::abs(static_cast<int64_t>(r.Y2) - r.Y1);
  }
  // The box reaches equally far on both sides of the centre: X1 5000 and X2 5600 give Left 4400
  // and Right 5600.
  b.Left = Clip(r.X1 - hx), b.Right = Clip(r.X1 + hx), b.CentreX = r.X1;
  b.Top = Clip(r.Y1 - hy), b.Bottom = Clip(r.Y1 + hy), b.CentreY = r.Y1;
}

namespace {

// The nine handle points in display (or stored) units, indexed 1..9.
struct Handles {
  int32_t x[10] = {};
  int32_t y[10] = {};
};

Handles HandlePoints(const EditBoxValues& b, bool screen, const Surface& display,
                     const PreviewTransform& t) {
  auto dx = [&](int32_t v) {
    return screen ? StoredToDisplay(v, display.Width(), t.OffsetX, t.ScaleX) : v;
  };
  auto dy = [&](int32_t v) {
    return screen ? StoredToDisplay(v, display.Height(), t.OffsetY, t.ScaleY) : v;
  };
  const int32_t xs[3] = {dx(b.Left), dx(b.CentreX), dx(b.Right)};
  const int32_t ys[3] = {dy(b.Top), dy(b.CentreY), dy(b.Bottom)};
  Handles h;
  // Handles count row by row from the top left, so 5 is the centre and 6 (i = 5) takes the right x
  // and the middle y. Index 0 stays unused, which leaves 0 free to mean "no handle".
  for (int i = 0; i < 9; ++i) {
    h.x[i + 1] = xs[i % 3];
    h.y[i + 1] = ys[i / 3];
  }
  return h;
}

}  // namespace

void DrawObjectEditor::DrawSelectionHandles(Surface& display, const PreviewTransform& draw,
                                            bool screen) const {
  if (EditRecord.Style == style::kArc) return;  // an arc shows no box
  const Handles h = HandlePoints(EditBox, screen, display, draw);
  constexpr int32_t kWhite = 16777215;
  display.set_DrawStyle(velkin::gdi::kDrawStyleSolid);
  const int32_t l = h.x[1], r = h.x[3], t = h.y[1], b = h.y[7];
  DrawSegment(display, l, t, r, t, kWhite);
  DrawSegment(display, l, t, l, b, kWhite);
  DrawSegment(display, r, t, r, b, kWhite);
  DrawSegment(display, l, b, r, b, kWhite);
  const int32_t fill_style = display.FillStyle();
  // Transparent filling keeps the picture visible inside the rings; the caller's fill style is put
  // back afterwards.
  display.set_FillStyle(velkin::gdi::kFillTransparent);
  for (int i = 1; i <= 9; ++i) {
    display.Circle(h.x[i], h.y[i], 5 * velkin::gdi::kTwipsPerPixel, kWhite);
  }
  display.set_FillStyle(fill_style);
}

int32_t DrawObjectEditor::HitTestHandle(int32_t x, int32_t y, bool screen, const Surface& display,
                                        const PreviewTransform& draw) const {
  const Handles h = HandlePoints(EditBox, screen, display, draw);
  int32_t found = 0;
  // The centre is tested last, so it wins where the handles of a small box overlap and the shape
  // can still be moved.
  for (int32_t i : {1, 2, 3, 4, 6, 7, 8, 9, 5}) found = HandleNear(h.x[i], h.y[i], x, y, found, i);
  return found;
}

void DrawObjectEditor::DragDrawObject(int32_t x, int32_t y, const Surface& display,
                                      const PreviewTransform& editor) {
  const auto u = DisplayToStored(x, display.Width(), editor.OffsetX, editor.ScaleX);
  const auto v = DisplayToStored(y, display.Height(), editor.OffsetY, editor.ScaleY);
  if (!u || !v) return;
  EditBoxValues& b = EditBox;
  switch (EditHandle) {
    case 1: b.Left = *u, b.Top = *v; break;
    case 2: b.Top = *v; break;
    case 3: b.Right = *u, b.Top = *v; break;
    case 4: b.Left = *u; break;
    case 5: {
      const int64_t du = static_cast<int64_t>(*u) - b.CentreX;
      const int64_t dv = static_cast<int64_t>(*v) - b.CentreY;
      b.Left = Clip(b.Left + du), b.CentreX = Clip(b.CentreX + du), b.Right = Clip(b.Right + du);
      b.Top = Clip(b.Top + dv), b.CentreY = Clip(b.CentreY + dv), b.Bottom = Clip(b.Bottom + dv);
      // Moving shifts edges and centre by the same amount, so recentring is skipped; its rounding
      // could nudge the centre.
      return;
    }
    case 6: b.Right = *u; break;
    case 7: b.Left = *u, b.Bottom = *v; break;
    case 8: b.Bottom = *v; break;
    case 9: b.Right = *u, b.Bottom = *v; break;
    default: return;
  }
  RecentreEditBox();
}

// Keeps the centre in the middle after an edge has moved. With Left 4400 and Right dragged from
// 5600 to 5800 it becomes 5100; stored as X1 5100 and X2 5800, the half width is 700 and the left
// edge stays put. Halving before adding in doubles avoids integer overflow.
void DrawObjectEditor::RecentreEditBox() {
  EditBox.CentreX = Nearest(EditBox.Left / 2.0 + EditBox.Right / 2.0);
  EditBox.CentreY = Nearest(EditBox.Top / 2.0 + EditBox.Bottom / 2.0);
}

void DrawObjectEditor::StoreEditedDrawObject(VelkinData3::File& file) const {
  auto& objects = *file.DrawObjects();
  // GetBounds is the highest row, so it is still allowed.
  if (EditIndex < 0 || EditIndex > objects.GetBounds()) return;
  const bool line = IsLine(objects.Style(EditIndex));
  objects.SetX1(EditIndex, line ? EditBox.Left : EditBox.CentreX);
  objects.SetY1(EditIndex, line ? EditBox.Top : EditBox.CentreY);
  objects.SetX2(EditIndex, EditBox.Right);
  objects.SetY2(EditIndex, EditBox.Bottom);
}

// EditIndex, EditChannel and EditRecord keep their values; just the handle and the box are
// cleared.
void DrawObjectEditor::EndEdit() {
  EditHandle = 0;
  EditBox = EditBoxValues{};
}

}  // namespace modGraphics
