#include "platform/gdi/font_face.h"

#include <QFont>
#include <QRawFont>
#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/base/vb_math.h"
#include "platform/base/velkin_error.h"

namespace velkin::gdi {

namespace {
std::mutex g_mutex;
std::map<std::string, std::string>& Registered() {  // lower-case family -> file
  static std::map<std::string, std::string> families;
  return families;
}
std::map<std::pair<std::string, int32_t>, std::shared_ptr<FontFace>>& Faces() {
  static std::map<std::pair<std::string, int32_t>, std::shared_ptr<FontFace>> faces;
  return faces;
}
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Turns a glyph's smoothed coverage into crisp ink. Half coverage or more is ink. At small sizes a
// one-pixel stroke often falls across two pixels at under half each and would vanish (the stem of
// "1" at 7 points), so a short run of partial coverage without ink of its own keeps its strongest
// pixel, as long as that pixel continues a stroke: ink or another kept pixel on both sides along
// the stroke, or a kept pixel on one side. The soft edge beside a stroke that already has ink has
// ink on one side only and stays blank, so larger text keeps its shapes.
std::vector<uint8_t> InkFromCoverage(const std::vector<uint8_t>& level, int width, int height) {
  constexpr int kHalf = 128;
  constexpr int kTouched = 24;  // fainter than this is background, it ends a run
  constexpr int kThinRun = 3;   // longer runs are the stroke's own length, not its width
  const auto at = [width](int x, int y) { return static_cast<size_t>(y) * width + x; };
  std::vector<uint8_t> ink(level.size(), 0);
  for (size_t i = 0; i < level.size(); ++i) ink[i] = level[i] >= kHalf ? 1 : 0;

  // Bit 1: lost stroke found along a row (the stroke runs up and down); bit 2: along a column.
  constexpr uint8_t kAcrossRow = 1;
  constexpr uint8_t kAcrossColumn = 2;
  std::vector<uint8_t> lost(level.size(), 0);
  for (const uint8_t across : {kAcrossRow, kAcrossColumn}) {
    const bool rows = across == kAcrossRow;
    const int lines = rows ? height : width;
    const int length = rows ? width : height;
    const auto cell = [&](int line, int pos) { return rows ? at(pos, line) : at(line, pos); };
    for (int line = 0; line < lines; ++line) {
      int pos = 0;
      while (pos < length) {
        if (level[cell(line, pos)] < kTouched) {
          ++pos;
          continue;
        }
        const int start = pos;
        int best = pos;
        int sum = 0;
        for (; pos < length && level[cell(line, pos)] >= kTouched; ++pos) {
          sum += level[cell(line, pos)];
          if (level[cell(line, pos)] > level[cell(line, best)]) best = pos;
        }
        if (pos - start <= kThinRun && sum >= kHalf && level[cell(line, best)] < kHalf) {
          lost[cell(line, best)] |= across;
        }
      }
    }
  }

  std::vector<uint8_t> out = ink;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (const uint8_t across : {kAcrossRow, kAcrossColumn}) {
        if (!(lost[at(x, y)] & across)) continue;
        int sides_held = 0;
        bool continues_lost = false;
        for (const int side : {-1, 1}) {
          bool held = false;
          for (int off = -1; off <= 1; ++off) {
            const int nx = across == kAcrossRow ? x + off : x + side;
            const int ny = across == kAcrossRow ? y + side : y + off;
            if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
            if (ink[at(nx, ny)]) held = true;
            if (lost[at(nx, ny)] & across) held = continues_lost = true;
          }
          sides_held += held ? 1 : 0;
        }
        if (sides_held == 2 || continues_lost) out[at(x, y)] = 1;
      }
    }
  }

  // An outline symbol ("☆", "♡") has strokes thinner than a pixel lying across pixel edges, at
  // a third of coverage or less: crisp ink kept a dot and a tick of a star. A glyph whose ink
  // holds less than half its coverage takes every pixel covered a quarter or more.
  constexpr int kQuarter = 64;
  int64_t mass = 0;
  int64_t inked = 0;
  for (size_t i = 0; i < level.size(); ++i) {
    mass += level[i];
    inked += out[i];
  }
  if (inked * 255 * 2 < mass) {
    for (size_t i = 0; i < level.size(); ++i) {
      if (level[i] >= kQuarter) out[i] = 1;
    }
  }
  return out;
}
}  // namespace

struct FontFace::Impl {
  QRawFont raw;
  mutable std::unordered_map<uint32_t, Glyph> glyphs;
};

FontFace::FontFace(const std::string& file, int32_t pixel_size)
    : impl_(std::make_shared<Impl>()), pixel_size_(pixel_size) {
  impl_->raw = QRawFont(QString::fromStdString(file), pixel_size, QFont::PreferFullHinting);
  from_file_ = impl_->raw.isValid();
  if (!from_file_) {
    QFont fallback;
    fallback.setPixelSize(pixel_size);
    impl_->raw = QRawFont::fromFont(fallback);
  }
  ascent_ = static_cast<int32_t>(std::ceil(impl_->raw.ascent()));
  descent_ = static_cast<int32_t>(std::ceil(impl_->raw.descent()));
}

std::shared_ptr<FontFace> FontFace::Get(const std::string& name, double points, bool bold) {
  const int32_t pixels = std::max<int32_t>(1, vb::CLng(points * 96.0 / 72.0));
  std::lock_guard lock(g_mutex);
  std::string file = bold ? VELKIN_FONT_BOLD : VELKIN_FONT_REGULAR;
  auto reg = Registered().find(Lower(name));
  if (reg != Registered().end()) file = reg->second;
  auto& slot = Faces()[{file, pixels}];
  if (!slot) slot = std::make_shared<FontFace>(file, pixels);
  return slot;
}

const FontFace::Glyph& FontFace::GlyphFor(uint32_t index) const {
  auto it = impl_->glyphs.find(index);
  if (it != impl_->glyphs.end()) return it->second;
  Glyph g;
  const QRawFont& raw = impl_->raw;
  const QList<QPointF> adv = raw.advancesForGlyphIndexes(QList<quint32>{index});
  g.advance = adv.isEmpty() ? 0 : static_cast<int32_t>(std::nearbyint(adv.front().x()));
  const QImage map = raw.alphaMapForGlyph(index, QRawFont::PixelAntialiasing);
  const QRectF box = raw.boundingRect(index);
  g.left = static_cast<int32_t>(std::floor(box.x()));
  g.top = static_cast<int32_t>(std::floor(box.y()));
  g.width = map.width();
  g.height = map.height();
  std::vector<uint8_t> coverage(static_cast<size_t>(g.width) * g.height, 0);
  for (int y = 0; y < g.height; ++y) {
    const uchar* line = map.constScanLine(y);
    for (int x = 0; x < g.width; ++x) {
      int level;
      if (map.format() == QImage::Format_Alpha8 || map.format() == QImage::Format_Grayscale8) {
        level = line[x];
      } else if (map.format() == QImage::Format_Indexed8) {
        level = qGray(map.color(line[x]));
      } else {
        level = qGray(map.pixel(x, y));
      }
      coverage[static_cast<size_t>(y) * g.width + x] = static_cast<uint8_t>(level);
    }
  }
  g.ink = InkFromCoverage(coverage, g.width, g.height);
  return impl_->glyphs.emplace(index, std::move(g)).first->second;
}

int32_t FontFace::TextWidth(const QString& line) const {
  std::lock_guard lock(g_mutex);
  int32_t width = 0;
  for (quint32 index : impl_->raw.glyphIndexesForString(line)) width += GlyphFor(index).advance;
  return width;
}

void FontFace::Draw(QImage& image, int64_t x, int64_t top, const QString& line,
                    uint32_t pixel) const {
  std::lock_guard lock(g_mutex);
  const int64_t baseline = top + ascent_;
  int64_t pen = x;
  for (quint32 index : impl_->raw.glyphIndexesForString(line)) {
    const Glyph& g = GlyphFor(index);
    for (int gy = 0; gy < g.height; ++gy) {
      const int64_t py = baseline + g.top + gy;
      if (py < 0 || py >= image.height()) continue;
      auto* row = reinterpret_cast<uint32_t*>(image.scanLine(static_cast<int>(py)));
      for (int gx = 0; gx < g.width; ++gx) {
        const int64_t px = pen + g.left + gx;
        if (px < 0 || px >= image.width()) continue;
        if (g.ink[static_cast<size_t>(gy) * g.width + gx]) row[px] = pixel;
      }
    }
    pen += g.advance;
    if (pen > image.width() + 4 * pixel_size_) break;  // the rest is off the picture
  }
}

std::string AddFontFile(const std::filesystem::path& path) {
  if (!std::filesystem::is_regular_file(path)) {
    throw VelkinError(err::kFileNotFound, "AddFontFile", "File not found: " + path.string());
  }
  QRawFont probe(QString::fromStdString(path.string()), 12);
  if (!probe.isValid()) {
    throw VelkinError(err::kBadFileFormat, "AddFontFile", "Not a usable font: " + path.string());
  }
  std::string family = probe.familyName().toStdString();
  std::lock_guard lock(g_mutex);
  Registered()[Lower(family)] = path.string();
  return family;
}

void RemoveFontFile(const std::filesystem::path& path) {
  std::lock_guard lock(g_mutex);
  auto& registered = Registered();
  for (auto it = registered.begin(); it != registered.end();) {
    it = it->second == path.string() ? registered.erase(it) : std::next(it);
  }
}

}  // namespace velkin::gdi
