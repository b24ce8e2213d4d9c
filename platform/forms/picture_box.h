#pragma once

// A picture box: a drawing surface shown in a widget. Drawing goes to the surface; the widget
// paints the surface's image inside its border. With BorderStyle 1 the border takes two pixels on
// each side and the surface covers the inside; Width and Height stay the outer size.

#include <QWidget>
#include <cstdint>
#include <memory>

#include "platform/forms/control.h"
#include "platform/gdi/surface.h"

namespace velkin::forms {

class PictureBox : public Control {
 public:
  static constexpr int32_t kBorderPixels = 2;

  explicit PictureBox(QWidget* parent, int32_t border_style = 1);
  ~PictureBox() override;

  gdi::Surface& surface() { return *surface_; }
  const gdi::Surface& surface() const { return *surface_; }

  int32_t BorderStyle() const { return border_style_; }
  void set_BorderStyle(int32_t style);

  // Drawable size in the surface's scale units.
  double ScaleWidth() const { return surface_->ScaleWidth(); }
  double ScaleHeight() const { return surface_->ScaleHeight(); }

  void set_BackColor(int32_t colour) override;
  void set_ForeColor(int32_t colour) override;

  // Background picture; the surface is cleared and shows it.
  void set_Picture(gdi::PicturePtr picture);
  const gdi::PicturePtr& Picture() const { return surface_->Picture(); }

  void Cls() { surface_->Cls(); }
  // Repaints the widget from the surface.
  void Refresh();

  object::Event<> Resize;
  object::Event<> Paint;

  float ScaleXFromPixels(double x) const override;
  void GeometryChanged() override;
  float ScaleYFromPixels(double y) const override;

 private:
  friend class SurfaceView;
  int32_t Inset() const { return border_style_ == 1 ? kBorderPixels : 0; }
  // Gives the surface the inside size; true when that changed it.
  bool FitSurface();

  std::unique_ptr<gdi::Surface> surface_;
  int32_t border_style_;
  object::Event<>::Id refresh_id_ = 0;
};

}  // namespace velkin::forms
