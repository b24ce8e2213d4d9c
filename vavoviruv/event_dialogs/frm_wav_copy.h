#pragma once

// "Waveform To Event Copy Properties": frames per second, render style, gate, gain and gamma of
// the waveform copy tool. Done stores them and saves the settings; the close box keeps nothing.

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/forms/combo_box.h"
#include "platform/forms/command_button.h"
#include "platform/forms/form.h"
#include "platform/forms/frame.h"
#include "platform/forms/label.h"
#include "vavoviruv/common/app_parameters.h"
#include "vavoviruv/controls/slider.h"
#include "vavoviruv/event_dialogs/event_dialog_context.h"

namespace vavoviruv::events {

// The gamma readout: the slider's tenths without trailing zeros ("1", "0.5", "1.9").
std::string GammaReadout(int32_t tenths);

class frmWAVCopy : public velkin::forms::Form {
 public:
  // Client heights of the two forms, in twips.
  static constexpr int32_t kShortHeight = 2700;
  static constexpr int32_t kLongHeight = 6585;

  // `save` writes the settings file (SaveParameters in the program).
  frmWAVCopy(EventDialogContext context, AppParameters& params, std::function<void()> save);

  velkin::forms::Frame fraBasic;
  velkin::forms::Label lblFPSCaption, lblFPS, lblFPSMin, lblFPSMid, lblFPSMax;
  std::unique_ptr<Slider> sldFPS;
  velkin::forms::Label lblRenderStyle;
  velkin::forms::ComboBox cboRenderStyle;
  velkin::forms::Frame frmAdvanced;
  velkin::forms::Label lblGateCaption, lblGate, lblGateMin, lblGateMid, lblGateMax;
  std::unique_ptr<Slider> sldGate;
  velkin::forms::Label lblGainCaption, lblGain, lblGainMin, lblGainMid, lblGainMax;
  std::unique_ptr<Slider> sldGain;
  velkin::forms::Label lblGammaCaption, lblGamma, lblGammaMin, lblGammaMid, lblGammaMax;
  std::unique_ptr<Slider> sldGamma;
  velkin::forms::CommandButton cmdShowAdvanced;
  velkin::forms::CommandButton cmdRestore;
  velkin::forms::CommandButton cboDone;

  void cmdShowAdvanced_Click();
  void cmdRestore_Click();
  void cboDone_Click();
  bool LongForm() const { return long_form_; }

 protected:
  void Form_Load() override;
  void Form_Unload(int16_t& cancel) override;

 private:
  EventDialogContext x_;
  AppParameters& params_;
  std::function<void()> save_;
  bool long_form_ = false;
};

}  // namespace vavoviruv::events
