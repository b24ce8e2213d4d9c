#pragma once

// Two values of one range on one control: an upper groove whose knob points down and a lower
// groove whose knob points up, the ticks between them. It holds no values: it shows two linked
// Sliders and moves them by setting their Value, so they raise their own Change events.
// The linked sliders belong to the same form and outlive this control's use of them.

#include <QWidget>
#include <cstdint>
#include <memory>

#include "platform/forms/picture_box.h"
#include "platform/forms/user_control.h"
#include "platform/gdi/surface.h"
#include "vavoviruv/controls/slider.h"

namespace vavoviruv {

class ctlDoubleSlider : public velkin::forms::UserControl {
 public:
  // Drag modes.
  static constexpr int32_t kDragNone = 0;
  static constexpr int32_t kDragUpper = 1;
  static constexpr int32_t kDragLower = 2;
  static constexpr int32_t kDragBoth = 3;

  ctlDoubleSlider(QWidget* parent, int32_t width, int32_t height);
  ~ctlDoubleSlider() override;

  // Each setter redraws; the layout and drawing raise their failures (Min = Max of S1).
  void set_TickStep(int32_t step);
  void set_LinkedSlider1(Slider* slider);
  void set_LinkedSlider2(Slider* slider);
  // Does nothing until both sliders are linked; lays out anew when the layout is stale.
  void Refresh();

  int32_t DragMode() const { return drag_mode_; }
  bool LaidOut() const { return laid_out_; }

  const velkin::gdi::Surface& pbxBackbuffer() const { return backbuffer_; }
  velkin::forms::PictureBox& pbxVisible() { return *visible_; }

  // Geometry in twips, as the last layout left it.
  int32_t UpperTop() const { return upper_top_; }
  int32_t UpperBottom() const { return upper_bottom_; }
  int32_t UpperGroove() const { return upper_groove_; }
  int32_t LowerTop() const { return lower_top_; }
  int32_t LowerBottom() const { return lower_bottom_; }
  int32_t LowerGroove() const { return lower_groove_; }
  int32_t TickTop() const { return tick_top_; }
  int32_t TickBottom() const { return tick_bottom_; }
  int32_t KnobHalfWidth() const { return knob_half_; }

 protected:
  void UserControl_Resize() override;

 private:
  void Layout();
  void SetFromX(Slider& slider, int32_t x);
  void pbxVisible_MouseDown(int16_t button, int16_t shift, float x, float y);
  void pbxVisible_MouseMove(int16_t button, int16_t shift, float x, float y);
  void pbxVisible_MouseUp(int16_t button, int16_t shift, float x, float y);

  velkin::gdi::Surface background_;
  velkin::gdi::Surface backbuffer_;
  std::unique_ptr<velkin::forms::PictureBox> visible_;

  Slider* linked1_ = nullptr;
  Slider* linked2_ = nullptr;
  int32_t tick_step_ = 0;
  int32_t upper_top_ = 0, upper_bottom_ = 0, upper_groove_ = 0;
  int32_t lower_top_ = 0, lower_bottom_ = 0, lower_groove_ = 0;
  int32_t tick_top_ = 0, tick_bottom_ = 0;
  bool laid_out_ = false;
  bool dragging_ = false;
  int32_t drag_mode_ = kDragNone;
  int32_t knob_half_ = 0, one_pixel_ = 0, two_pixels_ = 0;
};

}  // namespace vavoviruv
