/*
 * Shows a drawing surface in a widget and keeps the two the same size, less the border. A widget
 * resize goes through GeometryChanged to FitSurface, and then to the Resize event if the surface
 * changed. Drawing comes back the other way: the surface's Refreshed event schedules a repaint,
 * and paintEvent draws the border, the image and last raises Paint.
 */
#include "platform/forms/picture_box.h"

#include <QPainter>
#include <QResizeEvent>
#include <algorithm>

#include "platform/forms/error_sink.h"
#include "platform/forms/units.h"

namespace velkin::forms {

// Paints the surface's image inside a sunken border and tells the box about resizes.
class SurfaceView : public QWidget {
 public:
  SurfaceView(QWidget* parent) : QWidget(parent) {}
  // Null until the PictureBox constructor sets it and again once its destructor has run; both
  // event handlers check it.
  PictureBox* box = nullptr;

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!box) return;
    QPainter p(this);
    const int inset = box->Inset();
    // Two one-pixel frames fill the two-pixel inset, dark at the top and left and light at the
    // bottom and right, which gives the sunken look.
    if (inset > 0) {
      p.setPen(QColor(128, 128, 128));
      p.drawLine(0, 0, width() - 1, 0);
      p.drawLine(0, 0, 0, height() - 1);
      p.setPen(QColor(64, 64, 64));
      p.drawLine(1, 1, width() - 2, 1);
      p.drawLine(1, 1, 1, height() - 2);
      p.setPen(QColor(255, 255, 255));
      p.drawLine(0, height() - 1, width() - 1, height() - 1);
      p.drawLine(width() - 1, 0, width() - 1, height() - 1);
      p.setPen(QColor(212, 208, 200));
      p.drawLine(1, height() - 2, width() - 2, height() - 2);
      p.drawLine(width() - 2, 1, width() - 2, height() - 2);
    }
    p.drawImage(inset, inset, box->surface().image());
    Guarded([this] { box->Paint.Raise(); });
  }
  void resizeEvent(QResizeEvent*) override {
    if (box) Guarded([this] { box->GeometryChanged(); });
  }
};

PictureBox::PictureBox(QWidget* parent, int32_t border_style)
    : Control(new SurfaceView(parent)),
      surface_(std::make_unique<gdi::Surface>(1, 1)),
      border_style_(border_style) {
  static_cast<SurfaceView*>(widget())->box = this;
  widget()->setAcceptDrops(true);
  set_click_from_mouse(true);
  refresh_id_ = surface_->Refreshed.Connect([this] {
    if (widget()) widget()->update();
  });
  // The surface was made as 1 by 1 and takes its real size here.
  FitSurface();
}

PictureBox::~PictureBox() {
  // Must come before surface_ is destroyed with the other members, since it still uses the
  // surface.
  surface_->Refreshed.Disconnect(refresh_id_);
  if (widget()) static_cast<SurfaceView*>(widget())->box = nullptr;
}

void PictureBox::set_BorderStyle(int32_t style) {
  border_style_ = style;
  FitSurface();
  widget()->update();
}

bool PictureBox::FitSurface() {
  const int inset = Inset();
  // The surface is at least one pixel each way: with the border, a width of 100 gives 96, while a
  // width of 3 would give -1 and becomes 1.
  const int w = std::max(1, widget()->width() - 2 * inset);
  const int h = std::max(1, widget()->height() - 2 * inset);
  if (w == surface_->PixelWidth() && h == surface_->PixelHeight()) return false;
  surface_->Resize(w, h);
  return true;
}

void PictureBox::GeometryChanged() {
  // A call that leaves the pixel size as it was raises nothing. set_BorderStyle calls FitSurface
  // directly, so a border change does not raise Resize.
  if (FitSurface()) Resize.Raise();
}

void PictureBox::set_BackColor(int32_t colour) {
  Control::set_BackColor(colour);
  surface_->set_BackColor(colour);
  widget()->update();
}

void PictureBox::set_ForeColor(int32_t colour) {
  Control::set_ForeColor(colour);
  surface_->set_ForeColor(colour);
}

void PictureBox::set_Picture(gdi::PicturePtr picture) {
  surface_->set_Picture(std::move(picture));
  widget()->update();
}

void PictureBox::Refresh() { widget()->update(); }

float PictureBox::ScaleXFromPixels(double x) const {
  // The border is taken off before scaling: with BorderStyle 1, a widget x of 12 is 10 pixels into
  // the surface, and an x on the left border comes out negative or zero.
  return static_cast<float>(surface_->FromPixels(1) * (x - Inset()));
}
float PictureBox::ScaleYFromPixels(double y) const {
  return static_cast<float>(surface_->FromPixels(1) * (y - Inset()));
}

}  // namespace velkin::forms
