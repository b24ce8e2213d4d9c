/*
 * Shows two linked Sliders as one picture and turns mouse drags on it into new Values for them.
 * Layout derives the bands from the control's size and paints grooves and ticks into background_;
 * Refresh copies that to backbuffer_, adds both knobs and copies the result to the visible
 * picture. A press picks the drag mode by height, and each move sets Values and refreshes.
 * Positions are read from the sliders at each Refresh, so a Value set elsewhere shows only at the
 * next one, while the geometry is kept until laid_out_ goes false.
 */
#include "vavoviruv/controls/ctl_double_slider.h"

#include <algorithm>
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
constexpr int32_t kButtonFace = static_cast<int32_t>(0x8000000F);
}

// The surfaces start at 1 by 1 pixel and get their real size in Layout, which has to wait until
// both sliders are linked.
ctlDoubleSlider::ctlDoubleSlider(QWidget* parent, int32_t width, int32_t height)
    : forms::UserControl(parent, width, height),
      background_(1, 1),
      backbuffer_(1, 1),
      visible_(std::make_unique<forms::PictureBox>(widget(), 0)) {
  for (gdi::Surface* s : {&background_, &backbuffer_}) s->set_BackColor(kButtonFace);
  visible_->set_BackColor(kButtonFace);
  visible_->Move(0, 0, width, height);
  visible_->MouseDown.Connect(
      [this](int16_t b, int16_t s, float x, float y) { pbxVisible_MouseDown(b, s, x, y); });
  visible_->MouseMove.Connect(
      [this](int16_t b, int16_t s, float x, float y) { pbxVisible_MouseMove(b, s, x, y); });
  visible_->MouseUp.Connect(
      [this](int16_t b, int16_t s, float x, float y) { pbxVisible_MouseUp(b, s, x, y); });
}

// The sliders are borrowed, so they are unlinked here and not deleted.
ctlDoubleSlider::~ctlDoubleSlider() {
  linked1_ = nullptr;
  linked2_ = nullptr;
}

void ctlDoubleSlider::set_TickStep(int32_t step) {
  tick_step_ = step;
  // The ticks are part of the kept background; without a new layout Refresh would go on copying
  // the old ones.
  laid_out_ = false;
  Refresh();
}

void ctlDoubleSlider::set_LinkedSlider1(Slider* slider) {
  linked1_ = slider;
  Refresh();
}

void ctlDoubleSlider::set_LinkedSlider2(Slider* slider) {
  linked2_ = slider;
  Refresh();
}

// Only marks the layout stale; the next Refresh lays out at the new size.
void ctlDoubleSlider::UserControl_Resize() { laid_out_ = false; }

// Reads linked1_ unchecked, so it relies on Refresh having tested both links first.
void ctlDoubleSlider::Layout() {
  const int32_t px = slider_drawing::Px();
  const int32_t py = slider_drawing::Py();
  const int32_t w = Width();
  const int32_t h = Height();
  const int32_t k = CLng(5.0 * px);
  knob_half_ = k;
  // Height is split into fifths: two for each knob, one between them. At 600 twips and 15 per
  // pixel, a is 120, the upper knob spans 0 to 225 and the lower 360 to 585.
  const int32_t a = IDiv(CLng(static_cast<double>(h)), 5);
  upper_top_ = 0;
  upper_bottom_ = CLng(2.0 * a - py);
  upper_groove_ = CLng((upper_bottom_ - upper_top_) / 2.0 + upper_top_ - IDiv(k, 2));
  lower_top_ = 3 * a;
  lower_bottom_ = CLng(5.0 * a - py);
  lower_groove_ = CLng((lower_bottom_ - lower_top_) / 2.0 + lower_top_ + IDiv(k, 2));
  // Widens the tick band into both knob bands by a tenth of the upper knob's height: in the same
  // example 22.5, giving 218 to 368.
  const double band = 0.1 * upper_bottom_ - upper_top_;
  tick_top_ = CLng(2.0 * a - band);
  tick_bottom_ = CLng(3.0 * a - py + band);

  const int wp = std::max(1, forms::TwipsToPixels(w));
  const int hp = std::max(1, forms::TwipsToPixels(h));
  background_.Resize(wp, hp);
  backbuffer_.Resize(wp, hp);
  visible_->Move(0, 0, w, h);
  background_.Cls();
  const int32_t right = CLng(static_cast<double>(w) - k);
  one_pixel_ = CLng(static_cast<double>(px));
  two_pixels_ = CLng(2.0 * px);
  slider_drawing::DrawGroove(background_, k, right, upper_groove_, one_pixel_, two_pixels_);
  slider_drawing::DrawGroove(background_, k, right, lower_groove_, one_pixel_, two_pixels_);
  if (tick_step_ != 0 && linked1_->Max() == linked1_->Min()) {
    // The tick position divides by the range; an empty range is the caller's error.
    throw velkin::VelkinError(11, "ctlDoubleSlider", "Division by zero");
  }
  slider_drawing::DrawTicks(background_, linked1_->Min(), linked1_->Max(), tick_step_,
                            visible_->Width(), k, tick_top_ + k, tick_bottom_ - k);
  // Set last, so a layout that throws stays stale and is tried again by the next Refresh.
  laid_out_ = true;
}

void ctlDoubleSlider::Refresh() {
  if (!linked1_ || !linked2_) return;
  if (!laid_out_) Layout();
  const int32_t k = knob_half_;
  const int32_t width = backbuffer_.PixelWidth() * slider_drawing::Px();
  const int32_t x1 =
      slider_drawing::KnobCentre(linked1_->Value(), linked1_->Min(), linked1_->Max(), width, k);
  const int32_t x2 =
      slider_drawing::KnobCentre(linked2_->Value(), linked2_->Min(), linked2_->Max(), width, k);
  // The full copy wipes the knobs of the previous drawing, so it must come before the new ones.
  gdi::BitBlt(backbuffer_, 0, 0, background_.PixelWidth(), background_.PixelHeight(), background_,
              0, 0, gdi::kSrcCopy);
  slider_drawing::EraseGroove(backbuffer_, background_, x1, k, upper_groove_, one_pixel_);
  slider_drawing::DrawDownKnob(backbuffer_, x1, k, upper_top_, upper_bottom_, one_pixel_);
  slider_drawing::EraseGroove(backbuffer_, background_, x2, k, lower_groove_, one_pixel_);
  slider_drawing::DrawUpKnob(backbuffer_, x2, k, lower_top_, lower_bottom_, one_pixel_,
                             two_pixels_);
  gdi::BitBlt(visible_->surface(), 0, 0, backbuffer_.PixelWidth(), backbuffer_.PixelHeight(),
              backbuffer_, 0, 0, gdi::kSrcCopy);
  visible_->Refresh();
  forms::DoEvents();
}

// The fraction can pass 1 near the right end, hence the clamp. With width 3000, knob_half_ 75 and
// a range of 0 to 1000, x = 1500 gives 1388 / 2775 and so Value 500.
void ctlDoubleSlider::SetFromX(Slider& slider, int32_t x) {
  const double c =
      std::clamp(slider_drawing::TrackFraction(x, visible_->Width(), knob_half_), 0.0, 1.0);
  slider.set_Value(CLng(slider.Min() + (static_cast<double>(slider.Max()) - slider.Min()) * c));
}

void ctlDoubleSlider::pbxVisible_MouseDown(int16_t button, int16_t shift, float x, float y) {
  if (button != forms::vbLeftButton) return;
  const bool s1 = linked1_ && linked1_->Enabled();
  const bool s2 = linked2_ && linked2_->Enabled();
  // Tested first because this band overlaps the other two: at height 600, y = 220 lies in the
  // upper knob's band too but moves both sliders.
  if (y >= tick_top_ && y <= tick_bottom_) {
    if (s1 && s2) drag_mode_ = kDragBoth;
  } else if (y >= upper_top_ && y <= upper_bottom_) {
    if (s1) drag_mode_ = kDragUpper;
  } else if (y >= lower_top_ && y <= lower_bottom_) {
    if (s2) drag_mode_ = kDragLower;
  }
  // Runs one move step at once, so a plain click already moves the knob.
  pbxVisible_MouseMove(button, shift, x, y);
}

void ctlDoubleSlider::pbxVisible_MouseMove(int16_t button, int16_t, float x, float) {
  // Setting a Value and Refresh both pump messages, so another move can arrive while this one
  // runs; dragging_ drops it.
  if (dragging_ || button != forms::vbLeftButton) return;
  dragging_ = true;
  try {
    const int32_t xi = CLng(x);
    if ((drag_mode_ == kDragUpper || drag_mode_ == kDragBoth) && linked1_) SetFromX(*linked1_, xi);
    if ((drag_mode_ == kDragLower || drag_mode_ == kDragBoth) && linked2_) SetFromX(*linked2_, xi);
    forms::Sleep(50);
    Refresh();
  } catch (const std::exception&) {
    // A mouse step that fails is dropped; the next one tries again.
  }
  // Reached after a caught failure too; otherwise one failed step would block all later ones.
  dragging_ = false;
}

void ctlDoubleSlider::pbxVisible_MouseUp(int16_t, int16_t, float, float) { drag_mode_ = kDragNone; }

}  // namespace vavoviruv
