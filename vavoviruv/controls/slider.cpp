/*
 * Keeps a value in a range, draws it as a knob on a groove and lets the left mouse button move it.
 * BackgroundInit computes the geometry and paints groove and ticks into background_; Refresh
 * combines that with the knob in backbuffer_ and copies it to the visible picture. Whatever alters
 * size, range or ticks must therefore call BackgroundInit before Refresh, while a new value needs
 * Refresh alone. Change is raised after the redraw, by the setters of Min, Max and Value and by
 * mouse steps.
 */
#include "vavoviruv/controls/slider.h"

#include <exception>

#include "platform/base/vb_math.h"
#include "platform/forms/message_pump.h"
#include "platform/forms/units.h"
#include "platform/gdi/blit.h"
#include "vavoviruv/controls/slider_drawing.h"

namespace vavoviruv {

using velkin::vb::CLng;
using velkin::vb::IDiv;
namespace forms = velkin::forms;
namespace gdi = velkin::gdi;

namespace {
// Runs one statement of a routine that skips its failing statements.
template <typename F>
void Try(F&& f) {
  // A failing step leaves its target at the former value, and the following steps carry on with
  // that.
  try {
    f();
  } catch (const std::exception&) {
  }
}

constexpr int32_t kButtonFace = static_cast<int32_t>(0x8000000F);
}  // namespace

Slider::Slider(QWidget* parent, int32_t width, int32_t height)
    : forms::UserControl(parent, width, height),
      background_(1, 1),
      backbuffer_(1, 1),
      visible_(std::make_unique<forms::PictureBox>(widget(), 0)),
      tmrRedraw_(50, true),
      tmrInitChange_(50, true) {
  for (gdi::Surface* s : {&background_, &backbuffer_}) s->set_BackColor(kButtonFace);
  visible_->set_BackColor(kButtonFace);
  visible_->MouseDown.Connect(
      [this](int16_t b, int16_t s, float x, float y) { pbxVisible_MouseDown(b, s, x, y); });
  visible_->MouseMove.Connect(
      [this](int16_t b, int16_t s, float x, float y) { pbxVisible_MouseMove(b, s, x, y); });
  visible_->MouseUp.Connect(
      [this](int16_t b, int16_t s, float x, float y) { pbxVisible_MouseUp(b, s, x, y); });
  // Both timers switch themselves off at their first tick, so each handler serves as a delayed end
  // of construction.
  tmrRedraw_.Tick.Connect([this] { tmrRedraw_Timer(); });
  tmrInitChange_.Tick.Connect([this] { tmrInitChange_Timer(); });
  BackgroundInit();
}

Slider::~Slider() = default;

// Paints only the background; the knob shows the new state at the next Refresh.
void Slider::ReadProperties(int32_t min, int32_t max, int32_t value, int32_t tick_frequency,
                            bool enabled) {
  min_ = min;
  max_ = max;
  value_ = value;
  tick_frequency_ = tick_frequency;
  enabled_ = enabled;
  BackgroundInit();
}

// The tick positions depend on the range, so the background is rebuilt as well. Value is left
// alone even if it now lies outside the range, yet Change is raised.
void Slider::set_Min(int32_t v) {
  min_ = v;
  BackgroundInit();
  Refresh();
  Change.Raise();
}

void Slider::set_Max(int32_t v) {
  max_ = v;
  BackgroundInit();
  Refresh();
  Change.Raise();
}

// Raises Change even when v equals the old value.
void Slider::set_Value(int32_t v) {
  value_ = v;
  Refresh();
  Change.Raise();
}

void Slider::set_SmallChange(int32_t v) {
  small_change_ = v;
  Refresh();
}

void Slider::set_LargeChange(int32_t v) {
  large_change_ = v;
  Refresh();
}

void Slider::set_TickFrequency(int32_t v) {
  tick_frequency_ = v;
  BackgroundInit();
  Refresh();
}

// Leaves the visible picture's content to a following Refresh.
void Slider::BackgroundInit() {
  const int32_t px = slider_drawing::Px();
  const int32_t py = slider_drawing::Py();
  const int32_t w = Width();
  const int32_t h = Height();
  int32_t b0 = 0, b1 = 0;
  // The order matters, as later steps use earlier results. At height 600 and 15 twips per pixel:
  // knob_half_ 75, b0 480, b1 465, knob_bottom_ 372, groove_line_ 149, tick_top_ 303 and
  // tick_bottom_ 600, so the ticks run from 378 to 525.
  Try([&] { knob_half_ = CLng(5.0 * px); });
  knob_top_ = 0;
  Try([&] { b0 = CLng(0.8 * h); });
  Try([&] { b1 = CLng(static_cast<double>(b0) - py); });
  Try([&] { knob_bottom_ = CLng(b1 - b1 / 5.0); });
  Try([&] { groove_line_ = CLng(knob_bottom_ / 2.0 - IDiv(knob_half_, 2)); });
  Try([&] { tick_top_ = CLng(static_cast<double>(h) - knob_bottom_ + knob_half_); });
  Try([&] { tick_bottom_ = CLng(static_cast<double>(h)); });

  // Even a control of no size keeps surfaces of at least 1 by 1 pixel.
  const int wp = std::max(1, forms::TwipsToPixels(w));
  const int hp = std::max(1, forms::TwipsToPixels(h));
  background_.Resize(wp, hp);
  backbuffer_.Resize(wp, hp);
  visible_->Move(0, 0, w, h);
  visible_->set_Visible(true);

  background_.Cls();
  const int32_t k = knob_half_;
  int32_t right = 0;
  Try([&] { right = CLng(static_cast<double>(w) - k); });
  Try([&] { one_pixel_ = CLng(static_cast<double>(px)); });
  Try([&] { two_pixels_ = CLng(2.0 * px); });
  Try([&] {
    slider_drawing::DrawGroove(background_, k, right, groove_line_, one_pixel_, two_pixels_);
  });
  Try([&] {
    slider_drawing::DrawTicks(background_, min_, max_, tick_frequency_, w, k, tick_top_ + k,
                              tick_bottom_ - k);
  });
}

void Slider::Refresh() {
  const int32_t px = slider_drawing::Px();
  const int32_t py = slider_drawing::Py();
  const int32_t k = knob_half_;
  int32_t x = 0;
  // When Min equals Max there is no position to compute, and x stays 0 at the left edge.
  Try([&] { x = slider_drawing::KnobCentre(value_, min_, max_, Width(), k); });
  Try([&] {
    gdi::BitBlt(backbuffer_, 0, 0, IDiv(Width(), px), IDiv(Height(), py), background_, 0, 0,
                gdi::kSrcCopy);
  });
  Try([&] {
    slider_drawing::EraseGroove(backbuffer_, background_, x, k, groove_line_, one_pixel_);
  });
  Try([&] {
    slider_drawing::DrawDownKnob(backbuffer_, x, k, knob_top_, knob_bottom_, one_pixel_);
  });
  Try([&] {
    gdi::BitBlt(visible_->surface(), 0, 0, backbuffer_.PixelWidth(), backbuffer_.PixelHeight(),
                backbuffer_, 0, 0, gdi::kSrcCopy);
  });
  visible_->Refresh();
  // Other handlers, mouse moves included, may run in here before Refresh returns.
  forms::DoEvents();
}

void Slider::UserControl_Resize() {
  BackgroundInit();
  Refresh();
}

void Slider::pbxVisible_MouseDown(int16_t button, int16_t shift, float x, float y) {
  if (enabled_) pbxVisible_MouseMove(button, shift, x, y);
}

void Slider::pbxVisible_MouseMove(int16_t button, int16_t, float x, float) {
  // dragging_ drops the moves that Refresh lets in while a step is still running.
  if (!enabled_ || dragging_ || button != forms::vbLeftButton) return;
  dragging_ = true;
  const int32_t k = knob_half_;
  int32_t xi = 0;
  Try([&] { xi = CLng(x); });
  double c = 0;
  Try([&] { c = slider_drawing::TrackFraction(xi, visible_->Width(), k); });
  // Written directly and not through set_Value, so Change is raised once, after the step is over.
  Try([&] { value_ = CLng(c * (static_cast<double>(max_) - min_) + min_); });
  // Needed because the fraction can exceed 1: at width 3000, x = 3000 gives 2888 / 2775, which is
  // 1041 in a range of 0 to 1000 and is cut to 1000.
  if (value_ > max_) value_ = max_;
  if (value_ < min_) value_ = min_;
  forms::Sleep(50);
  Refresh();
  // Cleared before Change, so moves that arrive while a handler pumps messages are accepted again.
  dragging_ = false;
  Change.Raise();
}

// Any button raises Release, whether or not the knob was moved.
void Slider::pbxVisible_MouseUp(int16_t, int16_t, float, float) {
  if (enabled_) Release.Raise();
}

void Slider::tmrRedraw_Timer() {
  tmrRedraw_.set_Enabled(false);
  BackgroundInit();
  Refresh();
}

// The delay lets handlers connected after construction receive a first Change with the starting
// value.
void Slider::tmrInitChange_Timer() {
  tmrInitChange_.set_Enabled(false);
  Change.Raise();
}

}  // namespace vavoviruv
