#pragma once

// The editor's own horizontal slider: a sunken groove with tick marks under it and a pointed knob
// dragged with the left button. It is drawn through two hidden surfaces (the groove and ticks,
// then the groove plus the knob) so the visible picture is only ever replaced by one copy.
// Positions are twips. Failures of the geometry, the drawing and the mouse step are skipped
// statement by statement, as the control always did (Min = Max, or a control 15 pixels wide).

#include <QWidget>
#include <cstdint>
#include <memory>

#include "platform/forms/picture_box.h"
#include "platform/forms/timer.h"
#include "platform/forms/user_control.h"
#include "platform/gdi/surface.h"
#include "platform/object/event.h"

namespace vavoviruv {

class Slider : public velkin::forms::UserControl {
 public:
  // Colours of the light 3-D look, 0x00BBGGRR.
  static constexpr int32_t kWhite = 0xFFFFFF;
  static constexpr int32_t kShadow = 0x99A8AC;
  static constexpr int32_t kFace = 0xE2EFF1;
  static constexpr int32_t kDarkShadow = 0x646F71;

  // `width` and `height` in twips.
  Slider(QWidget* parent, int32_t width, int32_t height);
  ~Slider() override;

  // The saved design-time state, read without events (Min 0, Max 1000, Value 0, TickFrequency 0,
  // Enabled true when not given).
  void ReadProperties(int32_t min, int32_t max, int32_t value, int32_t tick_frequency,
                      bool enabled);

  bool Enabled() const { return enabled_; }
  // Only the mouse obeys it; no redraw.
  void set_Enabled(bool enabled) { enabled_ = enabled; }
  int32_t Min() const { return min_; }
  void set_Min(int32_t v);
  int32_t Max() const { return max_; }
  void set_Max(int32_t v);
  int32_t Value() const { return value_; }
  // Stored as given, not clamped; redraws and raises Change.
  void set_Value(int32_t v);
  int32_t SmallChange() const { return small_change_; }
  void set_SmallChange(int32_t v);
  int32_t LargeChange() const { return large_change_; }
  void set_LargeChange(int32_t v);
  int32_t TickFrequency() const { return tick_frequency_; }
  // Redraws the ticks; no event.
  void set_TickFrequency(int32_t v);

  // Draws the knob over the background and shows the result; pumps messages once.
  void Refresh();
  // Recomputes the geometry from the size and redraws groove and ticks.
  void BackgroundInit();

  velkin::object::Event<> Change;
  velkin::object::Event<> Release;

  // The three surfaces, for the drawing tests and the two-thumb slider's look.
  const velkin::gdi::Surface& pbxBackground() const { return background_; }
  const velkin::gdi::Surface& pbxBackbuffer() const { return backbuffer_; }
  velkin::forms::PictureBox& pbxVisible() { return *visible_; }

  // Geometry in twips, as BackgroundInit left it.
  int32_t KnobHalfWidth() const { return knob_half_; }
  int32_t KnobBottom() const { return knob_bottom_; }
  int32_t GrooveLine() const { return groove_line_; }
  int32_t TickTop() const { return tick_top_; }
  int32_t TickBottom() const { return tick_bottom_; }

 protected:
  void UserControl_Resize() override;

 private:
  void pbxVisible_MouseDown(int16_t button, int16_t shift, float x, float y);
  void pbxVisible_MouseMove(int16_t button, int16_t shift, float x, float y);
  void pbxVisible_MouseUp(int16_t button, int16_t shift, float x, float y);
  void tmrRedraw_Timer();
  void tmrInitChange_Timer();

  velkin::gdi::Surface background_;
  velkin::gdi::Surface backbuffer_;
  std::unique_ptr<velkin::forms::PictureBox> visible_;
  velkin::forms::Timer tmrRedraw_;
  velkin::forms::Timer tmrInitChange_;

  int32_t knob_top_ = 0;
  int32_t knob_bottom_ = 0;
  int32_t groove_line_ = 0;
  int32_t tick_top_ = 0;
  int32_t tick_bottom_ = 0;
  int32_t knob_half_ = 0;
  int32_t one_pixel_ = 0;
  int32_t two_pixels_ = 0;
  bool dragging_ = false;

  int32_t min_ = 0;
  int32_t max_ = 1000;
  int32_t value_ = 0;
  int32_t small_change_ = 0;
  int32_t large_change_ = 0;
  int32_t tick_frequency_ = 0;
  bool enabled_ = true;
};

}  // namespace vavoviruv
