#pragma once

// Text faces for surfaces. Every standard font name maps onto one fixed TrueType file (bold onto
// its bold companion), loaded from its path, never looked up among the machine's fonts, and drawn
// without smoothing, so a text gives the same pixels everywhere. Fonts that the program registers
// from a file (the music font) are used under their own family name.

#include <QImage>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace velkin::gdi {

class FontFace {
 public:
  struct Glyph {
    int32_t left = 0;  // bitmap position relative to the pen position on the baseline
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t advance = 0;
    std::vector<uint8_t> ink;  // width * height, 1 where the glyph is drawn
  };

  // The face for a font request; size in points at 96 pixels per inch.
  static std::shared_ptr<FontFace> Get(const std::string& name, double points, bool bold);

  int32_t PixelSize() const { return pixel_size_; }
  int32_t Ascent() const { return ascent_; }
  int32_t Descent() const { return descent_; }
  int32_t Height() const { return ascent_ + descent_; }
  // True when the face came from its own file, false when a missing file forced Qt's default font.
  bool FromFile() const { return from_file_; }

  int32_t TextWidth(const QString& line) const;
  // Draws one line with its top at `top`; ink pixels are set to `pixel`, the rest is left as it is.
  void Draw(QImage& image, int64_t x, int64_t top, const QString& line, uint32_t pixel) const;

  FontFace(const std::string& file, int32_t pixel_size);

 private:
  const Glyph& GlyphFor(uint32_t index) const;

  struct Impl;
  std::shared_ptr<Impl> impl_;
  int32_t pixel_size_;
  int32_t ascent_ = 0;
  int32_t descent_ = 0;
  bool from_file_ = false;
};

// Registers a TrueType file for this session and returns its family name; surfaces then use it for
// that name. Throws VelkinError when the file is missing or not a font.
std::string AddFontFile(const std::filesystem::path& path);
// Ends a registration made by AddFontFile for that file; nothing when there is none.
void RemoveFontFile(const std::filesystem::path& path);

}  // namespace velkin::gdi
