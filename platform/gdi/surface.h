#pragma once

// A drawing surface with the semantics of a picture box: a 32-bit persistent image drawn in scale
// units (twips or pixels), pen and fill state, draw modes, text, and a background picture.
//
// Rules every drawing follows, so pixel tests can rely on them:
// - A coordinate in scale units becomes a pixel by rounding to the nearest (halves to even);
//   in twips there are 15 twips to a pixel both ways.
// - Lines include both end points; boxes include both corners, so a box of zero height is a line.
// - Draw modes (1..16; 13 copy, 15 merge, 9 mask, 6 invert) apply once to every pixel of a line,
//   box, fill, circle or point; text is always drawn in ForeColor and ignores the draw mode.
// - Pen styles pattern only 1-pixel pens; a wider pen always draws solid.
// - Colours are 0x00BBGGRR; 0x800000nn are system colours.

#include <QImage>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi/picture.h"
#include "platform/object/event.h"

namespace velkin::gdi {

enum class ScaleMode : int32_t { kTwips = 1, kPixels = 3 };

inline constexpr int32_t kTwipsPerPixel = 15;

inline constexpr int32_t kDrawModeCopy = 13;
inline constexpr int32_t kDrawModeMerge = 15;
inline constexpr int32_t kDrawModeMask = 9;
inline constexpr int32_t kDrawModeInvert = 6;

inline constexpr int32_t kDrawStyleSolid = 0;
inline constexpr int32_t kDrawStyleDash = 1;
inline constexpr int32_t kDrawStyleDot = 2;
inline constexpr int32_t kDrawStyleTransparent = 5;

inline constexpr int32_t kFillSolid = 0;
inline constexpr int32_t kFillTransparent = 1;

class Surface {
 public:
  Surface(int32_t width_px, int32_t height_px);

  // Size. Resizing keeps the top-left part of the image; new parts show BackColor.
  int32_t PixelWidth() const { return image_.width(); }
  int32_t PixelHeight() const { return image_.height(); }
  void Resize(int32_t width_px, int32_t height_px);
  // Outer size in twips, and the drawable size in scale units (the same area: no border here).
  int32_t Width() const { return PixelWidth() * kTwipsPerPixel; }
  int32_t Height() const { return PixelHeight() * kTwipsPerPixel; }
  double ScaleWidth() const { return FromPixels(PixelWidth()); }
  double ScaleHeight() const { return FromPixels(PixelHeight()); }

  ScaleMode scale_mode() const { return scale_mode_; }
  void set_scale_mode(ScaleMode mode) { scale_mode_ = mode; }
  // Scale units to pixels (nearest, halves to even) and back.
  int32_t ToPixelsX(double x) const;
  int32_t ToPixelsY(double y) const;
  double FromPixels(int32_t pixels) const;

  // Pen, fill and text state. Setting BackColor clears the image, as a picture box does.
  int32_t BackColor() const { return back_color_; }
  void set_BackColor(int32_t colour);
  int32_t ForeColor() const { return fore_color_; }
  void set_ForeColor(int32_t colour) { fore_color_ = colour; }
  int32_t FillColor() const { return fill_color_; }
  void set_FillColor(int32_t colour) { fill_color_ = colour; }
  int32_t FillStyle() const { return fill_style_; }
  void set_FillStyle(int32_t style) { fill_style_ = style; }
  int32_t DrawStyle() const { return draw_style_; }
  void set_DrawStyle(int32_t style) { draw_style_ = style; }
  int32_t DrawWidth() const { return draw_width_; }
  void set_DrawWidth(int32_t width);
  int32_t DrawMode() const { return draw_mode_; }
  void set_DrawMode(int32_t mode);
  double CurrentX() const { return current_x_; }
  void set_CurrentX(double x) { current_x_ = x; }
  double CurrentY() const { return current_y_; }
  void set_CurrentY(double y) { current_y_ = y; }
  bool AutoRedraw() const { return auto_redraw_; }
  void set_AutoRedraw(bool on) { auto_redraw_ = on; }

  const std::string& FontName() const { return font_name_; }
  void set_FontName(std::string name) { font_name_ = std::move(name); }
  double FontSize() const { return font_size_; }
  void set_FontSize(double points) { font_size_ = points; }
  bool FontBold() const { return font_bold_; }
  void set_FontBold(bool bold) { font_bold_ = bold; }

  // Background picture: assigning one clears the image to BackColor and draws the picture at the
  // top left; Cls shows it again. Null removes it.
  const PicturePtr& Picture() const { return picture_; }
  void set_Picture(PicturePtr picture);
  // A copy of the current image as a picture.
  PicturePtr Image() const;

  // Clears to BackColor, draws the background picture, and puts CurrentX/Y at 0.
  void Cls();

  // Line from (x1,y1) to (x2,y2) in `colour` (ForeColor when absent); CurrentX/Y move to the end.
  void Line(double x1, double y1, double x2, double y2, std::optional<int32_t> colour = {});
  // Line from CurrentX/Y.
  void LineTo(double x2, double y2, std::optional<int32_t> colour = {});
  // Box with corners (x1,y1) and (x2,y2), both inclusive. Filled: border and inside in `colour`.
  // Not filled: the border in `colour`, the inside in FillColor unless FillStyle is transparent.
  void Box(double x1, double y1, double x2, double y2, std::optional<int32_t> colour = {},
           bool filled = false);
  // Circle, ellipse (aspect = vertical / horizontal) or arc from `start` to `end` radians,
  // counterclockwise from east. A negative angle also draws the radius to that end (a pie). Full
  // ellipses and pies are filled with FillColor unless FillStyle is transparent.
  void Circle(double x, double y, double radius, std::optional<int32_t> colour = {},
              std::optional<double> start = {}, std::optional<double> end = {},
              double aspect = 1.0);
  // A point of DrawWidth in `colour`; CurrentX/Y move there.
  void PSet(double x, double y, std::optional<int32_t> colour = {});
  // The colour at a point, or -1 outside the image.
  int32_t Point(double x, double y) const;

  // Prints text at CurrentX/Y in ForeColor with a transparent background. With `new_line`,
  // CurrentX returns to 0 and CurrentY moves down a line, otherwise CurrentX moves past the text.
  void Print(std::string_view text, bool new_line = true);
  double TextWidth(std::string_view text) const;
  double TextHeight(std::string_view text) const;

  // Asks whoever shows the surface to repaint it from the image.
  void Refresh() const { Refreshed.Raise(); }
  object::Event<> Refreshed;

  // The image as bottom-up B,G,R,0 rows, and back (exact size required; throws VelkinError).
  std::vector<uint8_t> GetDIBits() const;
  void SetDIBits(std::span<const uint8_t> dib);

  const QImage& image() const { return image_; }
  QImage& image() { return image_; }

 private:
  int64_t PixelX(double x) const;
  int64_t PixelY(double y) const;
  uint32_t PenPixel(std::optional<int32_t> colour) const;
  void StrokeLine(int64_t x0, int64_t y0, int64_t x1, int64_t y1, uint32_t pen);

  QImage image_;
  ScaleMode scale_mode_ = ScaleMode::kTwips;
  int32_t back_color_ = 0xFFFFFF;
  int32_t fore_color_ = 0x000000;
  int32_t fill_color_ = 0x000000;
  int32_t fill_style_ = kFillTransparent;
  int32_t draw_style_ = kDrawStyleSolid;
  int32_t draw_width_ = 1;
  int32_t draw_mode_ = kDrawModeCopy;
  double current_x_ = 0;
  double current_y_ = 0;
  bool auto_redraw_ = true;
  std::string font_name_ = "Microsoft Sans Serif";
  double font_size_ = 8.25;
  bool font_bold_ = false;
  PicturePtr picture_;
};

}  // namespace velkin::gdi
