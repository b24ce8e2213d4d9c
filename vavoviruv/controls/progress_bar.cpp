#include "vavoviruv/controls/progress_bar.h"

#include <cmath>

#include "platform/forms/units.h"

namespace vavoviruv {

namespace forms = velkin::forms;

ProgressBar::ProgressBar(QWidget* parent, int32_t width, int32_t height)
    : forms::UserControl(parent, width, height),
      progress_(std::make_unique<forms::PictureBox>(widget(), 1)) {
  progress_->set_BackColor(kBackColour);
  progress_->set_ForeColor(kBarColour);
  progress_->Move(0, 0, width, height);
  Refresh();
}

ProgressBar::~ProgressBar() = default;

void ProgressBar::set_Min(int32_t v) {
  min_ = v;
  Refresh();
}

void ProgressBar::set_Max(int32_t v) {
  max_ = v;
  Refresh();
}

void ProgressBar::set_Value(int32_t v) {
  value_ = v;
  Refresh();
}

void ProgressBar::Refresh() {
  progress_->Cls();
  const double range = static_cast<double>(max_) - min_;
  if (range > 0) {
    // The bar is measured on the outer width and clipped by the drawable inside, as the control
    // always drew it. It covers whole pixels from the left: a bar of no width draws nothing,
    // rather than the one-pixel sliver an inclusive box from 0 to 0 would leave at Value = Min.
    const double end_twips = progress_->Width() * ((static_cast<double>(value_) - min_) / range);
    const double end_px = std::nearbyint(end_twips / forms::kTwipsPerPixel);
    if (end_px >= 1) {
      auto& s = progress_->surface();
      const double last = std::min(end_px, static_cast<double>(s.PixelWidth())) - 1;
      s.Box(0, 0, last * forms::kTwipsPerPixel, (s.PixelHeight() - 1) * forms::kTwipsPerPixel,
            kBarColour, true);
    }
  }
  progress_->Refresh();
}

void ProgressBar::UserControl_Resize() {
  progress_->Move(0, 0, Width(), Height());
  Refresh();
}

}  // namespace vavoviruv
