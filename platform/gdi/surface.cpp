/*
 * Draws lines, boxes, ellipses, points and text into one RGB32 image, after converting coordinates
 * from the current scale mode to pixels and colours to pixel values. Outlines, apart from
 * one-pixel lines, are gathered in a PixelSet, so overlapping stamps get the draw mode once.
 * Filled shapes with a border gather it first, fill the pixels it leaves free, and apply the
 * border last. Drawing calls move the current point, kept in user units, from which LineTo and
 * Print continue.
 */
#include "platform/gdi/surface.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/base/vb_math.h"
#include "platform/gdi/colour.h"
#include "platform/gdi/dib.h"
#include "platform/gdi/font_face.h"
#include "platform/gdi/raster.h"

namespace velkin::gdi {

namespace {
// Raised for a negative surface size and for a DrawWidth or DrawMode out of range.
constexpr int32_t kInvalidPropertyValue = 380;
constexpr double kTwoPi = 2.0 * std::numbers::pi;
// Sample points along an arc are bounded so that a huge radius cannot stall a drawing.
constexpr int64_t kMaxArcSamples = 65536;

// The pixels of a new image are uninitialised, so the caller has to fill it before use.
QImage NewImage(int32_t w, int32_t h) {
  if (w < 0 || h < 0) throw VelkinError(kInvalidPropertyValue, "Surface", "Invalid size");
  if (w == 0 || h == 0) return QImage();  // nothing to draw on; drawing calls do nothing
  QImage image(w, h, QImage::Format_RGB32);
  if (image.isNull()) throw VelkinError(err::kOutOfMemory, "Surface", "Out of memory");
  return image;
}

// Rounds a pixel coordinate computed in floating point, keeping it in a range where later integer
// arithmetic cannot overflow.
int64_t RoundPixel(double v) {
  // Clamping lets NaN through, and converting NaN to an integer is undefined, so it is refused
  // first.
  if (std::isnan(v)) throw VelkinError(err::kOverflow, "Surface", "Overflow");
  return static_cast<int64_t>(std::nearbyint(std::clamp(v, -4.0e12, 4.0e12)));
}

// CR, LF and CR LF each end one line. Empty text gives one empty line, and "a\n" gives "a" and an
// empty line. The views point into `text`, which must outlive them.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      lines.push_back(text.substr(start, i - start));
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  lines.push_back(text.substr(start));
  return lines;
}
}  // namespace

Surface::Surface(int32_t width_px, int32_t height_px) : image_(NewImage(width_px, height_px)) {
  image_.fill(ToPixel(ResolveColour(back_color_)));
}

// Keeps the overlapping top-left part of the drawing and fills new area with the back colour:
// going from 100x80 to 120x60 keeps 100x60 pixels and adds 20 blank columns. The picture is not
// painted again.
void Surface::Resize(int32_t width_px, int32_t height_px) {
  if (width_px == PixelWidth() && height_px == PixelHeight()) return;
  // NewImage can throw; since `image_` is replaced at the very end, a failed resize leaves the old
  // drawing in place.
  QImage next = NewImage(width_px, height_px);
  next.fill(ToPixel(ResolveColour(back_color_)));
  const int w = std::min(width_px, PixelWidth());
  const int h = std::min(height_px, PixelHeight());
  for (int y = 0; y < h; ++y) {
    std::copy_n(reinterpret_cast<const uint32_t*>(image_.constScanLine(y)), w,
                reinterpret_cast<uint32_t*>(next.scanLine(y)));
  }
  image_ = std::move(next);
}

// Scale modes other than twips take the number as pixels already.
int32_t Surface::ToPixelsX(double x) const {
  return scale_mode_ == ScaleMode::kTwips ? vb::CLng(x / kTwipsPerPixel) : vb::CLng(x);
}
// Both axes share one scale.
int32_t Surface::ToPixelsY(double y) const { return ToPixelsX(y); }
double Surface::FromPixels(int32_t pixels) const {
  return scale_mode_ == ScaleMode::kTwips ? static_cast<double>(pixels) * kTwipsPerPixel : pixels;
}
// Widened to 64 bits so that later sums and differences, such as adding the pen width, cannot
// overflow.
int64_t Surface::PixelX(double x) const { return ToPixelsX(x); }
int64_t Surface::PixelY(double y) const { return ToPixelsY(y); }

uint32_t Surface::PenPixel(std::optional<int32_t> colour) const {
  return ToPixel(ResolveColour(colour.value_or(fore_color_)));
}

// Wipes the drawing and any shown picture from the image, but `picture_` is kept, so Cls brings
// the picture back.
void Surface::set_BackColor(int32_t colour) {
  back_color_ = colour;
  image_.fill(ToPixel(ResolveColour(back_color_)));
}

void Surface::set_DrawWidth(int32_t width) {
  if (width < 1 || width > 32767) {
    throw VelkinError(kInvalidPropertyValue, "DrawWidth", "Invalid property value");
  }
  draw_width_ = width;
}

void Surface::set_DrawMode(int32_t mode) {
  // Rop2 uses mode - 1 as four truth-table bits, so just 1 to 16 have a meaning.
  if (mode < 1 || mode > 16) {
    throw VelkinError(kInvalidPropertyValue, "DrawMode", "Invalid property value");
  }
  draw_mode_ = mode;
}

// Clears the image and copies the picture unscaled to the top-left corner, cut to the surface. A
// null picture leaves the plain back colour. Because pixels are copied, later changes to the
// picture's bytes show up after the next call here or to Cls.
void Surface::set_Picture(PicturePtr picture) {
  picture_ = std::move(picture);
  image_.fill(ToPixel(ResolveColour(back_color_)));
  if (!picture_) return;
  const QImage& src = picture_->image();
  const int w = std::min(src.width(), PixelWidth());
  const int h = std::min(src.height(), PixelHeight());
  for (int y = 0; y < h; ++y) {
    // Copying whole words works because both images are RGB32; Picture converts its image on
    // construction.
    std::copy_n(reinterpret_cast<const uint32_t*>(src.constScanLine(y)), w,
                reinterpret_cast<uint32_t*>(image_.scanLine(y)));
  }
}

// A deep copy, so later drawing here does not alter the returned picture.
PicturePtr Surface::Image() const { return Picture::FromImage(image_.copy()); }

void Surface::Cls() {
  // The argument is passed by value, so a second reference keeps the picture alive while the
  // member is reassigned.
  set_Picture(picture_);
  current_x_ = 0;
  current_y_ = 0;
}

// Takes pixel coordinates and leaves the current point alone. One-pixel pens write directly and
// honour the draw style; wider pens draw solid, through a PixelSet, because neighbouring stamps
// overlap and in invert mode a second hit would undo the first.
void Surface::StrokeLine(int64_t x0, int64_t y0, int64_t x1, int64_t y1, uint32_t pen) {
  if (draw_style_ == kDrawStyleTransparent || image_.isNull()) return;
  const int w = image_.width();
  const int h = image_.height();
  if (draw_width_ == 1) {
    // One Bresenham line never visits a pixel twice, so the mode can apply straight away.
    auto* bits = reinterpret_cast<uint32_t*>(image_.bits());
    const int64_t stride = image_.bytesPerLine() / 4;
    const int32_t style = draw_style_;
    const auto walk = [&](auto apply) {
      // WalkLine clips along the major axis alone, so the other coordinate can still lie outside
      // the image.
      raster::WalkLine(x0, y0, x1, y1, w, h, 0, [&](int64_t x, int64_t y, int64_t step) {
        // As unsigned numbers, negative coordinates become huge, so one comparison covers both
        // bounds.
        if (static_cast<uint64_t>(x) >= static_cast<uint64_t>(w) ||
            static_cast<uint64_t>(y) >= static_cast<uint64_t>(h)) {
          return;
        }
        // The step counts from the line's true start even when that is off the image, so clipping
        // does not shift the pattern.
        if (style != kDrawStyleSolid && !raster::PatternOn(style, step)) return;
        uint32_t& px = bits[y * stride + x];
        px = apply(px);
      });
    };
    // The mode is chosen once per line, giving each common mode its own pixel loop.
    switch (draw_mode_) {
      case kDrawModeCopy:
        walk([pen](uint32_t) { return pen; });
        break;
      case kDrawModeMerge:
        walk([pen](uint32_t d) { return d | pen; });
        break;
      case kDrawModeMask:
        walk([pen](uint32_t d) { return d & pen; });
        break;
      default:
        walk([pen, mode = draw_mode_](uint32_t d) { return raster::Rop2(mode, pen, d); });
    }
    return;
  }
  raster::PixelSet set(w, h);
  // The pen width as margin also visits centres just outside the image whose stamps reach into it.
  raster::WalkLine(x0, y0, x1, y1, w, h, draw_width_,
                   [&](int64_t x, int64_t y, int64_t) { set.AddStamp(x, y, draw_width_); });
  set.Finish();
  set.Apply(image_, pen, draw_mode_);
}

void Surface::Line(double x1, double y1, double x2, double y2, std::optional<int32_t> colour) {
  const int64_t px1 = PixelX(x1), py1 = PixelY(y1), px2 = PixelX(x2), py2 = PixelY(y2);
  StrokeLine(px1, py1, px2, py2, PenPixel(colour));
  // The end is stored unrounded in user units, so chained LineTo calls do not build up rounding
  // errors.
  current_x_ = x2;
  current_y_ = y2;
}

void Surface::LineTo(double x2, double y2, std::optional<int32_t> colour) {
  Line(current_x_, current_y_, x2, y2, colour);
}

void Surface::Box(double x1, double y1, double x2, double y2, std::optional<int32_t> colour,
                  bool filled) {
  int64_t l = PixelX(x1), t = PixelY(y1), r = PixelX(x2), b = PixelY(y2);
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  const uint32_t pen = PenPixel(colour);
  // The current point becomes the second corner as given, not the sorted bottom right.
  current_x_ = x2;
  current_y_ = y2;
  if (image_.isNull()) return;
  // A filled box ignores the draw and fill styles and grows by the pen's reach: from 10 to 20 with
  // width 4, the offsets are -1 and 2, so it covers 9..22.
  if (filled) {
    const int64_t lo = -(draw_width_ - 1) / 2;
    const int64_t hi = draw_width_ / 2;
    raster::FillRect(image_, l + lo, t + lo, r + hi, b + hi, pen, draw_mode_);
    return;
  }
  // Border: one closed path, so the pen pattern runs on round the corners and no pixel is drawn
  // twice.
  raster::PixelSet border(image_.width(), image_.height());
  if (draw_style_ != kDrawStyleTransparent) {
    // The first corner is repeated so that four sides close the path.
    const int64_t corners[5][2] = {{l, t}, {r, t}, {r, b}, {l, b}, {l, t}};
    int64_t steps = 0;
    const bool patterned = draw_width_ == 1 && draw_style_ != kDrawStyleSolid;
    const int64_t margin = draw_width_;
    for (int k = 0; k < 4; ++k) {
      int64_t last = 0;
      raster::WalkLine(corners[k][0], corners[k][1], corners[k + 1][0], corners[k + 1][1],
                       image_.width(), image_.height(), margin,
                       [&](int64_t x, int64_t y, int64_t step) {
                         last = step;
                         if (step == 0 && k > 0) return;  // the corner the last side drew
                         if (patterned && !raster::PatternOn(draw_style_, steps + step)) return;
                         border.AddStamp(x, y, draw_width_);
                       });
      // Carries the pattern on to the next side: if the top side ends at step 10, the first pixel
      // after the corner counts as 11.
      steps += std::max<int64_t>(last, 0);
    }
    // Must come before Contains and Apply, which rely on sorted indices. A transparent border
    // stays empty and needs no sorting.
    border.Finish();
  }
  if (fill_style_ == kFillSolid) {
    const uint32_t fill = ToPixel(ResolveColour(fill_color_));
    if (draw_width_ == 1 || draw_style_ == kDrawStyleTransparent) {
      // A one-pixel border is exactly the outer ring, so the fill starts one pixel further in;
      // without a border it reaches the edges.
      const int64_t inset = draw_style_ == kDrawStyleTransparent ? 0 : 1;
      // Boxes too thin for an interior are skipped. With l = 5 and r = 6 the inset ends would be 6
      // and 5, which FillSpan would swap back and paint over the border.
      if (r - l >= 2 * inset && b - t >= 2 * inset) {
        raster::FillRect(image_, l + inset, t + inset, r - inset, b - inset, fill, draw_mode_);
      }
    } else {
      // A wide pen also covers pixels inside the box, so each interior pixel is tested against the
      // border. The range is clipped first to keep the loops within the image.
      const int64_t y0 = std::max<int64_t>(t + 1, 0);
      const int64_t y1 = std::min<int64_t>(b - 1, image_.height() - 1);
      const int64_t x0 = std::max<int64_t>(l + 1, 0);
      const int64_t x1 = std::min<int64_t>(r - 1, image_.width() - 1);
      for (int64_t y = y0; y <= y1; ++y) {
        for (int64_t x = x0; x <= x1; ++x) {
          if (!border.Contains(x, y)) raster::FillSpan(image_, y, x, x, fill, draw_mode_);
        }
      }
    }
  }
  // The fill left out the border's pixels, so modes that mix with the destination do not see the
  // fill colour here.
  border.Apply(image_, pen, draw_mode_);
}

// Draws an ellipse, arc or pie; angles are radians, counter-clockwise from the right. The current
// point moves to the centre, even on an empty surface.
void Surface::Circle(double x, double y, double radius, std::optional<int32_t> colour,
                     std::optional<double> start, std::optional<double> end, double aspect) {
  current_x_ = x;
  current_y_ = y;
  if (image_.isNull()) return;
  const int64_t cx = PixelX(x);
  const int64_t cy = PixelY(y);
  // The radius is not rounded here, so fractions of a pixel still shape the curve.
  const double r = std::fabs(radius) / (scale_mode_ == ScaleMode::kTwips ? kTwipsPerPixel : 1);
  aspect = std::fabs(aspect);
  if (std::isnan(r) || std::isnan(aspect)) throw VelkinError(err::kOverflow, "Circle", "Overflow");
  // The radius is the longer half-axis: radius 10 gives 10 by 5 at aspect 0.5 and 5 by 10 at
  // aspect 2.
  const double rx = aspect <= 1.0 ? r : r / aspect;
  const double ry = aspect <= 1.0 ? r * aspect : r;

  const bool full = !start && !end;
  double a1 = start.value_or(0.0);
  double a2 = end.value_or(kTwoPi);
  // A minus sign asks for a line from the centre to that end of the arc; the angle itself is the
  // absolute value. The sign must be read before it is dropped below.
  const bool pie1 = a1 < 0;
  const bool pie2 = a2 < 0;
  a1 = std::fmod(std::fabs(a1), kTwoPi);
  a2 = std::fmod(std::fabs(a2), kTwoPi);
  // Makes the end follow the start. From 3π/2 to π/2 the end becomes 5π/2, a half turn through 0;
  // equal angles become a whole turn.
  if (full || a2 <= a1) a2 += kTwoPi;
  const bool whole = full || a2 - a1 >= kTwoPi;

  const int w = image_.width();
  const int h = image_.height();
  const auto at = [&](double theta) {
    // Image rows count downwards, so the sine is subtracted to make angles run counter-clockwise.
    return std::pair<int64_t, int64_t>{cx + RoundPixel(rx * std::cos(theta)),
                                       cy - RoundPixel(ry * std::sin(theta))};
  };

  // Outline as a chain of short lines through sample points.
  raster::PixelSet outline(w, h);
  const bool draw_outline = draw_style_ != kDrawStyleTransparent;
  const bool patterned = draw_width_ == 1 && draw_style_ != kDrawStyleSolid;
  int64_t steps = 0;
  bool first_segment = true;
  const auto segment = [&](std::pair<int64_t, int64_t> p, std::pair<int64_t, int64_t> q) {
    int64_t last = 0;
    raster::WalkLine(p.first, p.second, q.first, q.second, w, h, draw_width_,
                     [&](int64_t px, int64_t py, int64_t step) {
                       last = step;
                       // Each segment starts on the pixel where the one before ended, so that
                       // pixel is left out and the pattern does not count it twice.
                       if (step == 0 && !first_segment) return;
                       if (patterned && !raster::PatternOn(draw_style_, steps + step)) return;
                       outline.AddStamp(px, py, draw_width_);
                     });
    steps += last;
    first_segment = false;
  };
  if (draw_outline) {
    const double sweep = a2 - a1;
    // Sweep times the larger radius bounds the arc length, giving samples at most about a pixel
    // apart until the cap applies: a full circle of radius 10 takes 63.
    const int64_t samples = std::clamp<int64_t>(
        static_cast<int64_t>(std::ceil(sweep * std::max(rx, ry))), 8, kMaxArcSamples);
    // Drawn before the arc, so centre, arc and closing radius form one continuous path for the
    // pattern.
    if (pie1) segment({cx, cy}, at(a1));
    auto prev = at(a1);
    for (int64_t k = 1; k <= samples; ++k) {
      const auto next = at(a1 + sweep * static_cast<double>(k) / static_cast<double>(samples));
      // Neighbouring samples often round to the same pixel and add nothing.
      if (next != prev) segment(prev, next);
      prev = next;
    }
    if (first_segment) outline.AddStamp(prev.first, prev.second, draw_width_);  // radius 0
    if (pie2) segment(prev, {cx, cy});
  }
  outline.Finish();

  // An arc with no radius line encloses no area and is not filled.
  const bool is_pie = !full && (pie1 || pie2);
  // Both half-axes are divisors below, so an ellipse flattened to a line is left unfilled.
  if (fill_style_ == kFillSolid && (full || is_pie) && rx > 0 && ry > 0) {
    const uint32_t fill = ToPixel(ResolveColour(fill_color_));
    const int64_t ext_y = static_cast<int64_t>(std::floor(ry));
    const int64_t y0 = std::max<int64_t>(cy - ext_y, 0);
    const int64_t y1 = std::min<int64_t>(cy + ext_y, h - 1);
    for (int64_t py = y0; py <= y1; ++py) {
      const double dy = static_cast<double>(py - cy) / ry;
      // Half the row's width, from the ellipse equation: with both axes 5, a row 3 from the centre
      // has dy 0.6 and half-width 4. The max keeps rounding from putting a negative number under
      // the root.
      const int64_t half = RoundPixel(rx * std::sqrt(std::max(0.0, 1.0 - dy * dy)));
      const int64_t x0 = std::max<int64_t>(cx - half, 0);
      const int64_t x1 = std::min<int64_t>(cx + half, w - 1);
      if (whole) {
        // Whole rows between the outline's pixels in one fill each.
        outline.ForEachGap(py, x0, x1, [&](int64_t a, int64_t b) {
          raster::FillSpan(image_, py, a, b, fill, draw_mode_);
        });
        continue;
      }
      for (int64_t px = x0; px <= x1; ++px) {
        if (outline.Contains(px, py)) continue;
        if (!whole) {
          // Dividing by the half-axes gives the same angle parameter that placed the outline
          // points, so the wedge's edges agree with the arc on a stretched ellipse.
          double theta =
              std::atan2(-static_cast<double>(py - cy) / ry, static_cast<double>(px - cx) / rx);
          while (theta < a1) theta += kTwoPi;
          // The centre has no direction of its own, so it is kept whatever angle comes out.
          if (theta > a2 && !(px == cx && py == cy)) continue;
        }
        raster::FillSpan(image_, py, px, px, fill, draw_mode_);
      }
    }
  }
  outline.Apply(image_, PenPixel(colour), draw_mode_);
}

// Stamps the whole pen footprint, so a DrawWidth of 3 paints 3 by 3 pixels. The draw style has no
// effect.
void Surface::PSet(double x, double y, std::optional<int32_t> colour) {
  const int64_t px = PixelX(x);
  const int64_t py = PixelY(y);
  current_x_ = x;
  current_y_ = y;
  if (image_.isNull()) return;
  raster::PixelSet set(image_.width(), image_.height());
  set.AddStamp(px, py, draw_width_);
  set.Finish();
  set.Apply(image_, PenPixel(colour), draw_mode_);
}

// Returns -1 for a point outside the surface and leaves the current point alone.
int32_t Surface::Point(double x, double y) const {
  const int64_t px = PixelX(x);
  const int64_t py = PixelY(y);
  if (px < 0 || py < 0 || px >= PixelWidth() || py >= PixelHeight()) return -1;
  return FromPixel(image_.pixel(static_cast<int>(px), static_cast<int>(py)));
}

// The current point is the top left of the text. Glyph pixels are set directly, whatever the draw
// mode, and the background between them stays.
void Surface::Print(std::string_view text, bool new_line) {
  const auto face = FontFace::Get(font_name_, font_size_, font_bold_);
  const uint32_t ink = ToPixel(ResolveColour(fore_color_));
  const auto lines = SplitLines(text);
  for (size_t i = 0; i < lines.size(); ++i) {
    const QString line =
        QString::fromUtf8(lines[i].data(), static_cast<qsizetype>(lines[i].size()));
    if (!image_.isNull()) face->Draw(image_, PixelX(current_x_), PixelY(current_y_), line, ink);
    if (i + 1 < lines.size() || new_line) {
      // New lines start at 0, not where the text began: "ab\ncd" printed at x = 50 puts "cd" at
      // the left edge.
      current_x_ = 0;
      current_y_ += FromPixels(face->Height());
    } else {
      // Without a line break the point stays on this line, so the next Print carries on after the
      // text.
      current_x_ += FromPixels(face->TextWidth(line));
    }
  }
}

// Measures with the same face and line splitting as Print and returns the widest line in the
// current scale units.
double Surface::TextWidth(std::string_view text) const {
  const auto face = FontFace::Get(font_name_, font_size_, font_bold_);
  int32_t widest = 0;
  for (std::string_view line : SplitLines(text)) {
    widest = std::max(widest, face->TextWidth(QString::fromUtf8(
                                  line.data(), static_cast<qsizetype>(line.size()))));
  }
  return FromPixels(widest);
}

double Surface::TextHeight(std::string_view text) const {
  const auto face = FontFace::Get(font_name_, font_size_, font_bold_);
  // Counts lines rather than ink, so empty text is one line high and a trailing line break adds
  // another.
  return FromPixels(face->Height() * static_cast<int32_t>(SplitLines(text).size()));
}

std::vector<uint8_t> Surface::GetDIBits() const { return ImageToDib(image_); }

// Replaces the pixels regardless of draw mode and leaves the picture and current point as they
// were. DibToImage throws when the byte count does not match the surface's size.
void Surface::SetDIBits(std::span<const uint8_t> dib) { DibToImage(dib, image_); }

}  // namespace velkin::gdi
