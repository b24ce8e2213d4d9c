/*
 * Copies and scales blocks of 32-bit pixels between images under a raster operation. BitBlt clips
 * the block to both images, then combines source and destination row by row. StretchBlt does not
 * write to the destination itself: it builds the scaled block in a separate image, by smooth
 * filter, by merging or by nearest pixel, and hands that to BitBlt. The raster operation is thus
 * applied in one place, and the source of a stretch may be its destination. Pixels are handled as
 * 0xFFRRGGBB words, so both images need 32-bit pixels.
 */
#include "platform/gdi/blit.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/base/velkin_error.h"

namespace velkin::gdi {

namespace {
// These three operations depend on the destination or on nothing, so BitBlt then ignores src, sx
// and sy, and src may be null.
bool UsesSource(uint32_t rop) {
  return rop != kDstInvert && rop != kBlackness && rop != kWhiteness;
}

// Keeps the top byte at 0xFF for opaque input. Inverting or XORing would clear it (0xFF ^ 0xFF =
// 0), so those cases set it again, while kDstInvert leaves it out of its mask.
uint32_t Apply(uint32_t rop, uint32_t s, uint32_t d) {
  switch (rop) {
    case kSrcCopy:
      return s;
    case kSrcPaint:
      return s | d;
    case kSrcAnd:
      return s & d;
    case kSrcInvert:
      return (s ^ d) | 0xFF000000u;
    case kNotSrcCopy:
      return ~s | 0xFF000000u;
    case kMergePaint:
      return ~s | d | 0xFF000000u;
    case kDstInvert:
      return d ^ 0x00FFFFFFu;
    case kBlackness:
      return 0xFF000000u;
    default:
      return 0xFFFFFFFFu;  // kWhiteness
  }
}

// Runs before any early return, so a bad code throws even for an empty block. An operation added
// here also needs a case in Apply, or it falls to the default there and paints white.
void CheckRop(uint32_t rop, const char* source) {
  switch (rop) {
    case kSrcCopy:
    case kSrcPaint:
    case kSrcAnd:
    case kSrcInvert:
    case kNotSrcCopy:
    case kMergePaint:
    case kDstInvert:
    case kBlackness:
    case kWhiteness:
      return;
    default:
      throw VelkinError(err::kInvalidCall, source, "Unsupported raster operation");
  }
}
}  // namespace

void BitBlt(QImage& dst, int32_t x, int32_t y, int32_t w, int32_t h, const QImage& src, int32_t sx,
            int32_t sy, uint32_t rop) {
  CheckRop(rop, "BitBlt");
  if (w <= 0 || h <= 0 || dst.isNull()) return;
  const bool uses_source = UsesSource(rop);
  if (uses_source && src.isNull()) return;
  // Clip the block to both images, in 64 bits so that far-off positions cannot overflow.
  int64_t i0 = 0, j0 = 0, i1 = w, j1 = h;  // block-relative, half-open
  // With x = -3 and w = 10, i0 becomes 3: the first three columns fall left of the destination and
  // are skipped. The source columns shift with them, since both sides are indexed by the same
  // block offset.
  i0 = std::max<int64_t>(i0, -static_cast<int64_t>(x));
  j0 = std::max<int64_t>(j0, -static_cast<int64_t>(y));
  i1 = std::min<int64_t>(i1, static_cast<int64_t>(dst.width()) - x);
  j1 = std::min<int64_t>(j1, static_cast<int64_t>(dst.height()) - y);
  if (uses_source) {
    i0 = std::max<int64_t>(i0, -static_cast<int64_t>(sx));
    j0 = std::max<int64_t>(j0, -static_cast<int64_t>(sy));
    i1 = std::min<int64_t>(i1, static_cast<int64_t>(src.width()) - sx);
    j1 = std::min<int64_t>(j1, static_cast<int64_t>(src.height()) - sy);
  }
  if (i0 >= i1 || j0 >= j1) return;
  const int64_t cols = i1 - i0;
  // If dst shares its pixels with another QImage, bits() gives it its own copy first. Equal
  // pointers below then mean that both really use the same memory.
  auto* dbits = reinterpret_cast<uint32_t*>(dst.bits());  // detaches before the alias check
  const int64_t dstride = dst.bytesPerLine() / 4;
  const uint32_t* sbits =
      uses_source ? reinterpret_cast<const uint32_t*>(src.constBits()) : nullptr;
  const int64_t sstride = uses_source ? src.bytesPerLine() / 4 : 0;
  std::vector<uint32_t> copy;
  if (uses_source && sbits == dbits) {
    // Same image: take the source block first so overlapping blocks read unchanged pixels.
    copy.resize(static_cast<size_t>(cols * (j1 - j0)));
    for (int64_t j = j0; j < j1; ++j) {
      std::copy_n(sbits + (sy + j) * sstride + sx + i0, cols, copy.data() + (j - j0) * cols);
    }
    sbits = copy.data();
  }
  for (int64_t j = j0; j < j1; ++j) {
    uint32_t* d = dbits + (y + j) * dstride + x + i0;
    const uint32_t* s = nullptr;
    if (uses_source) {
      // The copy holds just the clipped block, so its rows are cols apart and start at offset 0.
      // It cannot be empty when in use, as at least one pixel survived the clipping.
      s = copy.empty() ? sbits + (sy + j) * sstride + sx + i0 : sbits + (j - j0) * cols;
    }
    if (rop == kSrcCopy) {
      std::copy_n(s, cols, d);
    } else if (rop == kSrcPaint) {
      for (int64_t i = 0; i < cols; ++i) d[i] |= s[i];
    } else {
      // Operations without a source have s null and pass 0, which Apply does not use for them.
      for (int64_t i = 0; i < cols; ++i) d[i] = Apply(rop, s ? s[i] : 0, d[i]);
    }
  }
}

namespace {

// Each byte of a and b, the larger one: the per-channel maximum of two pixels.
inline uint32_t MaxBytes(uint32_t a, uint32_t b) {
#if defined(__SSE2__)
  // Both branches give the same result: 0xFF102030 and 0xFF201040 make 0xFF202040.
  return static_cast<uint32_t>(
      _mm_cvtsi128_si32(_mm_max_epu8(_mm_cvtsi32_si128(static_cast<int>(a)),
                                     _mm_cvtsi32_si128(static_cast<int>(b)))));
#else
  uint32_t m = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    m |= std::max((a >> shift) & 0xFFu, (b >> shift) & 0xFFu) << shift;
  }
  return m;
#endif
}

}  // namespace

void StretchBlt(QImage& dst, int32_t x, int32_t y, int32_t w, int32_t h, const QImage& src,
                int32_t sx, int32_t sy, int32_t sw, int32_t sh, uint32_t rop,
                int32_t stretch_mode) {
  CheckRop(rop, "StretchBlt");
  if (w == 0 || h == 0 || sw == 0 || sh == 0 || dst.isNull() || src.isNull()) return;
  // Two negative sizes cancel out: the block is mirrored only when exactly one of the pair is
  // negative.
  const bool mirror_x = (w < 0) != (sw < 0);
  const bool mirror_y = (h < 0) != (sh < 0);
  // Normalise both blocks to left/top corners with positive sizes.
  const int64_t dx0 = w < 0 ? static_cast<int64_t>(x) + w : x;
  // A negative size extends up or left from the given position: y = 20 with h = -10 covers rows 10
  // to 19.
  const int64_t dy0 = h < 0 ? static_cast<int64_t>(y) + h : y;
  const int64_t sx0 = sw < 0 ? static_cast<int64_t>(sx) + sw : sx;
  const int64_t sy0 = sh < 0 ? static_cast<int64_t>(sy) + sh : sy;
  const int64_t dw = std::llabs(w), dh = std::llabs(h), swa = std::llabs(sw), sha = std::llabs(sh);

  if (stretch_mode == kHalftone) {
    // The whole block is scaled here, parts off the destination included, and BitBlt clips it
    // afterwards.
    QImage block = src.copy(static_cast<int>(sx0), static_cast<int>(sy0), static_cast<int>(swa),
                            static_cast<int>(sha));
    block = block
                .scaled(static_cast<int>(dw), static_cast<int>(dh), Qt::IgnoreAspectRatio,
                        Qt::SmoothTransformation)
                .convertToFormat(QImage::Format_RGB32);
    if (mirror_x || mirror_y) {
      block = block.mirrored(mirror_x, mirror_y);
    }
    BitBlt(dst, static_cast<int32_t>(dx0), static_cast<int32_t>(dy0), static_cast<int32_t>(dw),
           static_cast<int32_t>(dh), block, 0, 0, rop);
    return;
  }

  // Nearest pixel: destination pixel i samples source column floor((i + 0.5) * sw / w). Only the
  // part that lands on the destination is sampled. In kWhiteOnBlack mode a shrinking direction
  // instead merges every source pixel that falls on the destination pixel, keeping each channel's
  // maximum, so a one-pixel light line survives any shrink.
  const int64_t vi0 = std::max<int64_t>(0, -dx0), vi1 = std::min<int64_t>(dw, dst.width() - dx0);
  const int64_t vj0 = std::max<int64_t>(0, -dy0), vj1 = std::min<int64_t>(dh, dst.height() - dy0);
  if (vi0 >= vi1 || vj0 >= vj1) return;
  QImage sampled(static_cast<int>(vi1 - vi0), static_cast<int>(vj1 - vj0), QImage::Format_RGB32);
  // QImage reports a failed allocation as a null image, so this has to be checked before its scan
  // lines are written.
  if (sampled.isNull()) throw VelkinError(err::kOutOfMemory, "StretchBlt", "Out of memory");
  std::vector<int64_t> cols(static_cast<size_t>(vi1 - vi0));
  for (int64_t i = vi0; i < vi1; ++i) {
    // Mirroring flips the index within the full block, not within the visible part, so clipping
    // does not shift the picture.
    const int64_t t = mirror_x ? dw - 1 - i : i;
    // The half-pixel formula in whole numbers. Shrinking 10 columns to 4 samples offsets 1, 3, 6
    // and 8. As t is below dw, the offset stays below swa.
    cols[static_cast<size_t>(i - vi0)] = sx0 + (2 * t + 1) * swa / (2 * dw);
  }
  if (stretch_mode == kWhiteOnBlack && (swa > dw || sha > dh)) {
    // Source span [first, end) of destination index t along one axis, clipped to the source;
    // nearest when enlarging.
    auto span = [](int64_t t, int64_t s0, int64_t sn, int64_t dn, int64_t limit) {
      int64_t a, b;
      // Each axis decides for itself, so a block may merge rows while it enlarges columns.
      if (sn <= dn) {
        a = s0 + (2 * t + 1) * sn / (2 * dn);
        b = a + 1;
      } else {
        // One span's end is the next one's start, so no source pixel is missed or merged twice: 10
        // to 4 gives [0,2), [2,5), [5,7) and [7,10).
        a = s0 + t * sn / dn;
        b = s0 + (t + 1) * sn / dn;
      }
      // A span wholly outside the source comes out with first >= end, and the loops over it do not
      // run.
      return std::pair<int64_t, int64_t>{std::max<int64_t>(a, 0), std::min<int64_t>(b, limit)};
    };
    const int64_t src_w = src.width(), src_h = src.height();
    std::vector<std::pair<int64_t, int64_t>> col_spans(static_cast<size_t>(vi1 - vi0));
    for (int64_t i = vi0; i < vi1; ++i) {
      col_spans[static_cast<size_t>(i - vi0)] = span(mirror_x ? dw - 1 - i : i, sx0, swa, dw, src_w);
    }
    std::vector<uint32_t> acc(col_spans.size());
    for (int64_t j = vj0; j < vj1; ++j) {
      const auto [r0, r1] = span(mirror_y ? dh - 1 - j : j, sy0, sha, dh, src_h);
      // The maximum starts afresh for each destination row; 0 is the neutral value for it.
      std::fill(acc.begin(), acc.end(), 0u);
      for (int64_t y = r0; y < r1; ++y) {
        const auto* in = reinterpret_cast<const uint32_t*>(src.constScanLine(static_cast<int>(y)));
        for (size_t i = 0; i < col_spans.size(); ++i) {
          uint32_t m = acc[i];
          for (int64_t x = col_spans[i].first; x < col_spans[i].second; ++x) m = MaxBytes(m, in[x]);
          acc[i] = m;
        }
      }
      auto* out = reinterpret_cast<uint32_t*>(sampled.scanLine(static_cast<int>(j - vj0)));
      // Where no source pixel was merged acc is still 0, and setting the top byte makes that
      // opaque black.
      for (size_t i = 0; i < acc.size(); ++i) out[i] = 0xFF000000u | acc[i];
    }
    BitBlt(dst, static_cast<int32_t>(dx0 + vi0), static_cast<int32_t>(dy0 + vj0), sampled.width(),
           sampled.height(), sampled, 0, 0, rop);
    return;
  }
  const int64_t src_width = src.width(), src_height = src.height();
  for (int64_t j = vj0; j < vj1; ++j) {
    const int64_t t = mirror_y ? dh - 1 - j : j;
    const int64_t row = sy0 + (2 * t + 1) * sha / (2 * dh);
    auto* out = reinterpret_cast<uint32_t*>(sampled.scanLine(static_cast<int>(j - vj0)));
    // The source position is not clipped beforehand, so row and column are checked here before the
    // pixel is read.
    const bool row_ok = row >= 0 && row < src_height;
    const auto* in =
        row_ok ? reinterpret_cast<const uint32_t*>(src.constScanLine(static_cast<int>(row)))
               : nullptr;
    for (size_t i = 0; i < cols.size(); ++i) {
      const int64_t c = cols[i];
      // Samples outside the source become opaque black and still go through the raster operation,
      // whereas BitBlt skips such pixels. Under kSrcCopy they paint black; under kSrcPaint they
      // leave an opaque destination unchanged.
      out[i] = (row_ok && c >= 0 && c < src_width) ? in[c] : 0xFF000000u;
    }
  }
  // The destination is first written here, after all sampling is done, so overlapping blocks of
  // one image read unchanged pixels.
  BitBlt(dst, static_cast<int32_t>(dx0 + vi0), static_cast<int32_t>(dy0 + vj0), sampled.width(),
         sampled.height(), sampled, 0, 0, rop);
}

}  // namespace velkin::gdi
