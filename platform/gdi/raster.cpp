/*
 * Writes spans and rectangles straight into 32-bit image rows, and gathers the pixels of more
 * complex shapes as sorted indices so that a draw mode hits each pixel once. A PixelSet is used in
 * a fixed order: add points or stamps, call Finish, then query or apply. Coordinates are 64-bit
 * and are clipped before they become row pointers or indices.
 */
#include "platform/gdi/raster.h"

#include <algorithm>
#include <array>
#include <bit>
#include <span>

namespace velkin::gdi::raster {

void FillSpan(QImage& image, int64_t y, int64_t x0, int64_t x1, uint32_t pen, int32_t mode) {
  // Sorting the ends first lets one test per side reject a span that lies wholly outside. A span
  // from -5 to 3 is then cut to 0..3.
  if (x0 > x1) std::swap(x0, x1);
  if (y < 0 || y >= image.height() || x1 < 0 || x0 >= image.width()) return;
  x0 = std::max<int64_t>(x0, 0);
  x1 = std::min<int64_t>(x1, image.width() - 1);
  auto* row = reinterpret_cast<uint32_t*>(image.scanLine(static_cast<int>(y)));
  switch (mode) {
    // The common modes get their own loops, with the same results as Rop2 but without choosing the
    // mode again for each pixel.
    case 13:
      std::fill(row + x0, row + x1 + 1, pen);
      return;
    case 15:
      for (int64_t x = x0; x <= x1; ++x) row[x] |= pen;
      return;
    case 9:
      for (int64_t x = x0; x <= x1; ++x) row[x] &= pen;
      return;
    case 6:
      for (int64_t x = x0; x <= x1; ++x) row[x] ^= 0x00FFFFFFu;
      return;
    default:
      for (int64_t x = x0; x <= x1; ++x) row[x] = Rop2(mode, pen, row[x]);
  }
}

void FillRect(QImage& image, int64_t x0, int64_t y0, int64_t x1, int64_t y1, uint32_t pen,
              int32_t mode) {
  if (y0 > y1) std::swap(y0, y1);
  // Clipping the rows here keeps a huge rectangle from looping over rows outside the image;
  // FillSpan clips the columns.
  y0 = std::max<int64_t>(y0, 0);
  y1 = std::min<int64_t>(y1, image.height() - 1);
  for (int64_t y = y0; y <= y1; ++y) FillSpan(image, y, x0, x1, pen, mode);
}

// Even entries of a pattern are drawn lengths and odd ones are gaps. Step 20 of a dash (18 on, 6
// off) passes the 18, leaving 2 inside the gap, so it is off; step 24 starts the next dash. Steps
// must count up from 0.
bool PatternOn(int32_t style, int64_t step) {
  static constexpr std::array<int, 2> kDash = {18, 6};
  static constexpr std::array<int, 2> kDot = {3, 3};
  static constexpr std::array<int, 4> kDashDot = {9, 6, 3, 6};
  static constexpr std::array<int, 6> kDashDotDot = {9, 3, 3, 3, 3, 3};
  std::span<const int> pattern;
  switch (style) {
    case 1:
      pattern = kDash;
      break;
    case 2:
      pattern = kDot;
      break;
    case 3:
      pattern = kDashDot;
      break;
    case 4:
      pattern = kDashDotDot;
      break;
    case 5:
      return false;
    default:
      return true;
  }
  int period = 0;
  for (int len : pattern) period += len;
  int64_t pos = step % period;
  for (size_t k = 0; k < pattern.size(); ++k) {
    if (pos < pattern[k]) return k % 2 == 0;
    pos -= pattern[k];
  }
  return true;
}

std::vector<std::pair<int, int>> StampOffsets(int32_t width) {
  std::vector<std::pair<int, int>> offsets;
  // Division truncates towards zero, so width 4 gives -1..2 and width 3 gives -1..1. The circle is
  // centred on the middle of that range, 0.5 for width 4, whose four corners fall outside it (4.5
  // against 4), leaving 12 pixels.
  const int lo = -(width - 1) / 2;
  const int hi = width / 2;
  const double c = (lo + hi) / 2.0;
  const double r2 = (width / 2.0) * (width / 2.0);
  for (int dy = lo; dy <= hi; ++dy) {
    for (int dx = lo; dx <= hi; ++dx) {
      const double ex = dx - c;
      const double ey = dy - c;
      if (ex * ex + ey * ey <= r2) offsets.emplace_back(dx, dy);
    }
  }
  return offsets;
}

void PixelSet::AddStamp(int64_t x, int64_t y, int32_t pen_width) {
  if (pen_width <= 1) {
    Add(x, y);
    return;
  }
  // The footprint is kept between calls, since a stroke stamps the same width at each of its
  // points. Width 0 marks no footprint yet and cannot match here.
  if (stamp_width_ != pen_width) {
    stamp_ = StampOffsets(pen_width);
    stamp_width_ = pen_width;
  }
  for (const auto& [dx, dy] : stamp_) Add(x + dx, y + dy);
}

void PixelSet::Finish() {
  // Long outlines (a large ellipse, a wide pen) are sorted through a bit map of the rows they
  // span: linear, where sorting them dominated drawing them.
  constexpr size_t kSortBelow = 512;
  if (index_.size() < kSortBelow) {
    std::sort(index_.begin(), index_.end());
    index_.erase(std::unique(index_.begin(), index_.end()), index_.end());
    return;
  }
  const auto [lo_it, hi_it] = std::minmax_element(index_.begin(), index_.end());
  const uint32_t lo = *lo_it, hi = *hi_it;
  std::vector<uint64_t> bits((hi - lo) / 64 + 1, 0);
  // Duplicates set the same bit and so vanish. With lo = 1000, index 1070 has offset 70, which is
  // bit 6 of word 1.
  for (uint32_t i : index_) bits[(i - lo) / 64] |= uint64_t{1} << ((i - lo) % 64);
  index_.clear();
  for (size_t word = 0; word < bits.size(); ++word) {
    // Takes the lowest set bit and then clears it, so indices come out in ascending order, as
    // Contains and ForEachGap need.
    for (uint64_t b = bits[word]; b != 0; b &= b - 1) {
      index_.push_back(lo + static_cast<uint32_t>(word * 64 + std::countr_zero(b)));
    }
  }
}

bool PixelSet::Contains(int64_t x, int64_t y) const {
  // Without this test, x = -1 would give the index of the last pixel in the row above.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return false;
  return std::binary_search(index_.begin(), index_.end(), static_cast<uint32_t>(y * width_ + x));
}

void PixelSet::Apply(QImage& image, uint32_t pen, int32_t mode) const {
  if (index_.empty()) return;
  // The pixels are sorted: one row pointer per row.
  uint32_t* bits = reinterpret_cast<uint32_t*>(image.bits());
  const size_t stride = static_cast<size_t>(image.bytesPerLine()) / sizeof(uint32_t);
  const uint32_t width = static_cast<uint32_t>(width_);
  for (uint32_t i : index_) {
    // The set must have the image's size, because indices are split by the set's own width: at
    // width 10, index 23 is row 2, column 3.
    uint32_t& px = bits[(i / width) * stride + i % width];
    px = Rop2(mode, pen, px);
  }
}

}  // namespace velkin::gdi::raster
