#pragma once

// "Event Options" for the RGB command: start and end colours as RGB, HSV and hex, the effect
// and its random flag, with a preview strip. Done stores the result as the RGB tool's defaults
// and into CurrentCommand; Cancel and the close box store nothing.

#include <array>
#include <cstdint>
#include <memory>

#include "platform/forms/check_box.h"
#include "platform/forms/command_button.h"
#include "platform/forms/control_array.h"
#include "platform/forms/form.h"
#include "platform/forms/frame.h"
#include "platform/forms/label.h"
#include "platform/forms/option_button.h"
#include "platform/forms/picture_box.h"
#include "platform/forms/text_box.h"
#include "platform/forms/timer.h"
#include "platform/gdi/surface.h"
#include "vavoviruv/event_dialogs/event_dialog_context.h"

namespace vavoviruv::events {

class frmRGBOptions : public velkin::forms::Form {
 public:
  // The controls of one colour frame; the end frame's names carry End for Start.
  struct ColourFrame {
    ColourFrame(QWidget* parent, const std::string& caption);
    velkin::forms::Frame frame;
    velkin::forms::Label lblR, lblG, lblB, lblH, lblS, lblV, lblHex;
    velkin::forms::TextBox txtR, txtG, txtB, txtH, txtS, txtV, txtHex;
    velkin::forms::PictureBox pbxColor;
    std::array<std::unique_ptr<velkin::forms::CommandButton>, 10> cmdColorOption;
    velkin::forms::CommandButton cmdEyedropper;
  };

  explicit frmRGBOptions(EventDialogContext context);

  ColourFrame frmStartColor;
  ColourFrame frmEndColor;
  velkin::forms::CommandButton cmdSameAsStart;
  velkin::forms::Frame fraEffect;
  velkin::forms::ControlArray<velkin::forms::OptionButton> optEffect;
  velkin::forms::CheckBox chkRandom;
  velkin::forms::Label lblRandom;
  velkin::forms::Frame fraPreview;
  velkin::forms::PictureBox pbxPreview;
  velkin::gdi::Surface pbxForward;
  velkin::gdi::Surface pbxReverse;
  velkin::forms::PictureBox pbxColorPicker;
  velkin::forms::CommandButton cmdCancel;
  velkin::forms::CommandButton cmdDone;
  velkin::forms::Timer tmrRedrawPreview{100, false};

  // The selected effect (-1 none).
  int32_t SelectedEffect() const;
  int32_t StartColour() const { return pbxStartFill; }
  int32_t EndColour() const { return pbxEndFill; }
  // Side armed for the eyedropper: 0 none, 1 start, 2 end.
  int32_t ArmedEyedropper() const { return armed_; }

  void ComponentChange(bool start, int32_t which);  // 0..5: R, G, B, H, S, V
  void HexChange(bool start);
  void Swatch_Click(bool start, int32_t index);
  void cmdSameAsStart_Click();
  void Eyedropper_Click(bool start);
  void pbxColorPicker_MouseMove(float x, float y);
  void pbxColorPicker_MouseDown();
  void optEffect_Click(int32_t Index);
  void chkRandom_Click();
  void cmdDone_Click();
  void cmdCancel_Click();
  void RedrawPreview(bool auto_switch);

 protected:
  void Form_Load() override;
  void Form_Unload(int16_t& cancel) override;

 private:
  ColourFrame& FrameOf(bool start) { return start ? frmStartColor : frmEndColor; }
  velkin::forms::TextBox& Box(bool start, int32_t which);
  int32_t ColourFromBoxes(bool start);
  void WriteRgb(bool start, int32_t colour);
  void CopyStartToEnd();
  void SelectEffect(int32_t index);

  EventDialogContext x_;
  int32_t pbxStartFill = 0;
  int32_t pbxEndFill = 0;
  bool converting_ = false;
  bool hex_typing_ = false;
  bool hex_writing_ = false;
  int32_t armed_ = 0;
};

}  // namespace vavoviruv::events
