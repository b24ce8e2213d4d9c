#pragma once

// Pixel-exact rasterising for Surface: spans, lines, pen stamps and pixel sets, each pixel touched
// once per drawing call in the draw mode. QPainter is not used for these because its raster
// operations and end-point rules differ from what the drawings rely on.

#include <QImage>
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace velkin::gdi::raster {

// Draw modes are the binary raster operations 1..16 (13 copy, 15 merge, 9 mask, 6 invert).
inline uint32_t Rop2(int32_t mode, uint32_t pen, uint32_t dst) {
  switch (mode) {
    case 13:
      return pen;
    case 15:
      return pen | dst;
    case 9:
      return pen & dst;
    case 6:
      return dst ^ 0x00FFFFFFu;
    default:
      break;
  }
  // Bit k of (mode - 1) is the result for pen bit P and destination bit D with k = 2P + D.
  const uint32_t v = static_cast<uint32_t>(mode - 1);
  uint32_t r = 0;
  if (v & 8u) r |= pen & dst;
  if (v & 4u) r |= pen & ~dst;
  if (v & 2u) r |= ~pen & dst;
  if (v & 1u) r |= ~pen & ~dst;
  return r | 0xFF000000u;
}

// Fills pixels x0..x1 of row y (inclusive, any order), clipped to the image.
void FillSpan(QImage& image, int64_t y, int64_t x0, int64_t x1, uint32_t pen, int32_t mode);

// Fills the rectangle with corners (x0,y0) and (x1,y1), both inclusive, clipped.
void FillRect(QImage& image, int64_t x0, int64_t y0, int64_t x1, int64_t y1, uint32_t pen,
              int32_t mode);

// Pen styles: 0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot, 5 transparent, 6 inside solid.
// Patterns apply only to 1-pixel pens; wider pens draw solid.
bool PatternOn(int32_t style, int64_t step);

// The pixels one drawing call covers. Collects in-bounds pixels, then applies the draw mode once to
// each, so overlapping strokes of a wide pen or a closed outline do not apply it twice.
class PixelSet {
 public:
  PixelSet(int width, int height) : width_(width), height_(height) {}

  void Add(int64_t x, int64_t y) {
    if (x >= 0 && y >= 0 && x < width_ && y < height_) {
      index_.push_back(static_cast<uint32_t>(y * width_ + x));
    }
  }
  // Adds the pen's footprint centred on (x, y).
  void AddStamp(int64_t x, int64_t y, int32_t pen_width);
  // Sorts and drops duplicates; call before Contains or Apply.
  void Finish();
  bool Contains(int64_t x, int64_t y) const;
  // Calls run(a, b) for each maximal run a..b of row y within x0..x1 (clipped to the set's size)
  // holding none of the set's pixels. After Finish.
  template <typename Run>
  void ForEachGap(int64_t y, int64_t x0, int64_t x1, Run&& run) const;
  void Apply(QImage& image, uint32_t pen, int32_t mode) const;
  bool empty() const { return index_.empty(); }

 private:
  int width_;
  int height_;
  std::vector<uint32_t> index_;
  std::vector<std::pair<int, int>> stamp_;
  int32_t stamp_width_ = 0;
};

template <typename Run>
void PixelSet::ForEachGap(int64_t y, int64_t x0, int64_t x1, Run&& run) const {
  if (y < 0 || y >= height_) return;
  x0 = x0 < 0 ? 0 : x0;
  x1 = x1 >= width_ ? width_ - 1 : x1;
  if (x0 > x1) return;
  const uint32_t row = static_cast<uint32_t>(y * width_);
  auto it = std::lower_bound(index_.begin(), index_.end(), row + static_cast<uint32_t>(x0));
  int64_t from = x0;
  for (; it != index_.end() && *it <= row + static_cast<uint32_t>(x1); ++it) {
    const int64_t taken = static_cast<int64_t>(*it - row);
    if (taken > from) run(from, taken - 1);
    from = taken + 1;
  }
  if (from <= x1) run(from, x1);
}

// Offsets of a round pen of the given width around its centre pixel; even widths lean right/down.
std::vector<std::pair<int, int>> StampOffsets(int32_t width);

// Calls visit(x, y, step) for the pixels of the line from (x0,y0) to (x1,y1), both ends included,
// step counting from the start. Only steps whose major-axis coordinate lies within `margin`
// pixels of the clip size are visited, so a far-off end point costs nothing.
template <typename Visit>
void WalkLine(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int width, int height, int64_t margin,
              Visit&& visit) {
  const int64_t dx = x1 - x0;
  const int64_t dy = y1 - y0;
  const int64_t adx = dx < 0 ? -dx : dx;
  const int64_t ady = dy < 0 ? -dy : dy;
  const int64_t sx = dx < 0 ? -1 : 1;
  const int64_t sy = dy < 0 ? -1 : 1;
  const bool x_major = adx >= ady;
  const int64_t major = x_major ? adx : ady;
  const int64_t minor = x_major ? ady : adx;
  const int64_t m0 = x_major ? x0 : y0;
  const int64_t ms = x_major ? sx : sy;
  const int64_t lo = -margin;
  const int64_t hi = (x_major ? width : height) - 1 + margin;
  // Steps i with lo <= m0 + ms*i <= hi.
  int64_t first = 0;
  int64_t last = major;
  if (ms > 0) {
    if (m0 < lo) first = lo - m0;
    if (m0 + major > hi) last = hi - m0;
  } else {
    if (m0 > hi) first = m0 - hi;
    if (m0 - major < lo) last = m0 - lo;
  }
  if (first > last) return;
  // Minor offset of step i, rounded to nearest with halves up: floor((2*i*minor + major) /
  // (2*major)), kept incrementally as a quotient and remainder.
  const int64_t den = 2 * (major == 0 ? 1 : major);
  const int64_t num = 2 * first * minor + major;
  int64_t off = num / den;
  int64_t rem = num % den;
  for (int64_t i = first; i <= last; ++i) {
    if (x_major) {
      visit(x0 + sx * i, y0 + sy * off, i);
    } else {
      visit(x0 + sx * off, y0 + sy * i, i);
    }
    rem += 2 * minor;
    if (rem >= den) {
      rem -= den;
      ++off;
    }
  }
}

}  // namespace velkin::gdi::raster
