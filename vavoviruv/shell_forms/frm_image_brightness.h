#pragma once

// "Adjust Image Brightness": how bright the display picture is drawn behind the light objects.
// Each release of the slider stores the brightness in the sequence and redraws at once.

#include <cstdint>
#include <functional>

#include "data_model/file.h"
#include "platform/forms/command_button.h"
#include "platform/forms/form.h"
#include "platform/forms/frame.h"
#include "platform/forms/label.h"
#include "vavoviruv/controls/slider.h"

namespace vavoviruv {

class frmImageBrightness : public velkin::forms::Form {
 public:
  // `redraw` reloads the picture at the new brightness and redraws the drawing mode.
  frmImageBrightness(VelkinData3::File& file, std::function<void()> redraw,
                     const velkin::forms::Form* main_window = nullptr);

  velkin::forms::Frame fraBrightness;
  Slider sldImageBrightness;
  velkin::forms::Label lblLow;
  velkin::forms::Label lblMiddle;
  velkin::forms::Label lblHigh;
  velkin::forms::CommandButton cmdDone;

  void sldImageBrightness_Release();
  void cmdDone_Click();

 protected:
  void Form_Load() override;

 private:
  VelkinData3::File& file_;
  std::function<void()> redraw_;
  const velkin::forms::Form* main_window_;
};

}  // namespace vavoviruv
