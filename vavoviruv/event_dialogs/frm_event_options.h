#pragma once

// "Event Options": the intensities of the set, ramp, twinkle and shimmer tools, or of one picked
// event. Edits CurrentCommand in place; closing stores it as the command's defaults.

#include <cstdint>
#include <memory>

#include "platform/forms/check_box.h"
#include "platform/forms/command_button.h"
#include "platform/forms/form.h"
#include "platform/forms/label.h"
#include "platform/forms/timer.h"
#include "vavoviruv/controls/ctl_double_slider.h"
#include "vavoviruv/controls/slider.h"
#include "vavoviruv/event_dialogs/event_dialog_context.h"

namespace vavoviruv::events {

class frmEventOptions : public velkin::forms::Form {
 public:
  explicit frmEventOptions(EventDialogContext context);
  ~frmEventOptions() override;

  // Hidden; each holds 241 - intensity, so the right end is full on.
  std::unique_ptr<Slider> sldStartIntensity;
  std::unique_ptr<Slider> sldEndIntensity;
  std::unique_ptr<ctlDoubleSlider> oIntensities;
  velkin::forms::Label lblMessage;
  velkin::forms::Label Label1;  // "%"
  velkin::forms::Label lblLOR;
  velkin::forms::Label lblDMX;
  velkin::forms::Label lblStartIntensityLabel;
  velkin::forms::Label lblStartIntensity;
  velkin::forms::Label lblLORStartIntensity;
  velkin::forms::Label lblDMXStartIntensity;
  velkin::forms::Label lblEndIntensityLabel;
  velkin::forms::Label lblEndIntensity;
  velkin::forms::CheckBox chkRandom;
  velkin::forms::Label lblRandom;
  velkin::forms::Label lblLockDrag;
  velkin::forms::CommandButton cmdContinue;
  velkin::forms::Timer tmrLoadScroll{100, false};

  void sldStartIntensity_Change();
  void sldEndIntensity_Change();
  void chkRandom_Click();
  void cmdContinue_Click();
  void tmrLoadScroll_Timer();

  int32_t StartIntensity() const { return start_; }
  int32_t EndIntensity() const { return end_; }

 protected:
  void Form_Load() override;
  void Form_Unload(int16_t& cancel) override;

 private:
  void Arrange(bool with_message);

  EventDialogContext x_;
  int32_t start_ = 240;
  int32_t end_ = 240;
  bool loading_ = true;  // the sliders' Change before the load is not the user's
};

}  // namespace vavoviruv::events
