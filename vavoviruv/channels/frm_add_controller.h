#pragma once

// "Add Controller": every channel of one lighting controller in one step.

#include <cstdint>

#include "platform/forms/combo_box.h"
#include "platform/forms/command_button.h"
#include "platform/forms/form.h"
#include "platform/forms/frame.h"
#include "platform/forms/label.h"
#include "vavoviruv/channels/add_controller.h"

namespace vavoviruv::channels {

class frmAddController : public velkin::forms::Form {
 public:
  frmAddController(EditorState& state, ChannelConfigHost& host);

  velkin::forms::Frame fraController;
  velkin::forms::Label lblDeviceType;
  velkin::forms::ComboBox cboDeviceType;
  velkin::forms::Label lblNetwork;
  velkin::forms::ComboBox cboNetwork;
  velkin::forms::Label lblDevice;
  velkin::forms::ComboBox cboDevice;
  velkin::forms::CommandButton cmdCreate;

  // Lists the free devices of the selected network; "Create" only while there is one.
  void ListFreeDevices();
  void cmdCreate_Click();

 protected:
  void Form_Load() override;
  void Form_Unload(int16_t& cancel) override;

 private:
  EditorState& s_;
  ChannelConfigHost& host_;
};

}  // namespace vavoviruv::channels
