#pragma once

// "Channel Options": name, device type, address and display colour of one channel.

#include <array>
#include <cstdint>
#include <memory>

#include "platform/forms/combo_box.h"
#include "platform/forms/command_button.h"
#include "platform/forms/form.h"
#include "platform/forms/frame.h"
#include "platform/forms/label.h"
#include "platform/forms/picture_box.h"
#include "platform/forms/text_box.h"
#include "platform/forms/timer.h"
#include "vavoviruv/channels/channel_options.h"

namespace vavoviruv::channels {

class frmChannelOptions : public velkin::forms::Form {
 public:
  static constexpr int32_t kNarrowWidth = 5850;
  static constexpr int32_t kWideWidth = 8985;
  static constexpr int32_t kChartPixels = 200;

  // `opened_as_new`: shown after "Add &New Channel". `main_window` gives the icon and the bottom
  // the dialog keeps above (null in tests).
  frmChannelOptions(EditorState& state, ChannelConfigHost& host, DialogService& dialogs,
                    bool opened_as_new, const velkin::forms::Form* main_window);

  ChannelOptions& presenter() { return options_; }

  velkin::forms::Label lblDeviceName;
  velkin::forms::TextBox txtDeviceName;
  velkin::forms::Label lblDeviceType;
  velkin::forms::ComboBox cboDeviceType;

  velkin::forms::Frame frmDeviceOptionsLOR1;
  velkin::forms::Label lblNetwork;
  velkin::forms::ComboBox cboCOMPort;
  velkin::forms::Label lblDeviceID;
  velkin::forms::ComboBox cboDeviceID;
  velkin::forms::Label lblChannelNumber;
  velkin::forms::ComboBox cboChannelNumber;

  velkin::forms::Frame frmDisplayOptionsLOR1;
  velkin::forms::Label lblColor;
  velkin::forms::PictureBox pbxColor;
  std::array<std::unique_ptr<velkin::forms::CommandButton>, 21> cmdColor;
  velkin::forms::CommandButton cmdOtherColor;

  velkin::forms::Frame frmRGBOptions;
  velkin::forms::Label lblRGBNetwork;
  velkin::forms::ComboBox cboRGBNetwork;
  velkin::forms::Label lblDeviceR, lblChannelR, lblDeviceG, lblChannelG, lblDeviceB, lblChannelB;
  velkin::forms::ComboBox cboDeviceR, cboChannelR, cboDeviceG, cboChannelG, cboDeviceB,
      cboChannelB;

  velkin::forms::Frame frmHSVOptions;
  velkin::forms::PictureBox pbxColorPicker;
  velkin::forms::Label Label7;
  velkin::forms::Label Label8;
  velkin::forms::CommandButton cmdChannlOptionsOK;
  velkin::forms::CommandButton cmdCancel;
  velkin::forms::Timer tmrSchedFocus{100, false};

  // What the controls hold now.
  ChannelEntries Entries() const;

  void cboDeviceType_Click();
  void cmdChannlOptionsOK_Click();
  void cmdCancel_Click();
  void cmdColor_Click(int32_t index);
  void cmdOtherColor_Click();
  void pbxColorPicker_Click();
  void pbxColorPicker_MouseMove(float x, float y);
  void Label7_Click();
  void tmrSchedFocus_Timer();

 protected:
  void Form_Load() override;
  void Form_QueryUnload(int16_t& cancel, int16_t unload_mode) override;
  void Form_Unload(int16_t& cancel) override;

 private:
  void Initialize();
  void ShowDeviceOptions();
  void ShowRGBOptions();
  void ShowHSVOptions();
  void FillUserColors();
  void ShowEventRows();
  void DrawColorChart();

  EditorState& s_;
  ChannelConfigHost& host_;
  ChannelOptions options_;
  bool opened_as_new_;
  const velkin::forms::Form* main_window_;
  bool user_colors_filled_ = false;
};

// Appends an entry with `value` as its item data; selects it when asked.
void AddListItem(velkin::forms::ComboBox& list, const std::string& text, int32_t value,
                 bool select);
// The item data of the selected entry, or kNone.
int32_t SelectedValue(const velkin::forms::ComboBox& list);
// Fills a list with networks 1-32, devices 1-240 (hexadecimal) or channels 1-16, selecting
// `value`; the first entry when `value` is not among them.
void FillNetworks(velkin::forms::ComboBox& list, int32_t value);
void FillDevices(velkin::forms::ComboBox& list, int32_t value);
void FillChannels(velkin::forms::ComboBox& list, int32_t value);

}  // namespace vavoviruv::channels
