#pragma once

// "Serial Network Configuration" for the COM engine: binds networks to COM ports 1..64 and sets
// each port's data rate, on the live tables; Done saves them with the settings. The heartbeat is
// paused while the dialog is open.

#include "platform/forms/combo_box.h"
#include "platform/forms/command_button.h"
#include "platform/forms/form.h"
#include "platform/forms/frame.h"
#include "platform/forms/label.h"
#include "platform/forms/list_box.h"
#include "platform/forms/timer.h"
#include "vavoviruv/shell_forms/shell_dialog_host.h"
#include "vavoviruv/transport_forms/com_networks.h"

namespace vavoviruv {

class frmNetworkConfiguration : public velkin::forms::Form {
 public:
  // `heartbeat` is the main window's heartbeat timer, when it has one.
  frmNetworkConfiguration(modCOMPorts::ComPorts& ports, ShellDialogHost host,
                          velkin::forms::Timer* heartbeat = nullptr);

  velkin::forms::Frame fraNetworkDevices;
  velkin::forms::ListBox lstNetworkDevices;
  velkin::forms::Label lblCOMOutput;
  velkin::forms::ComboBox cboCOMOutput;
  velkin::forms::Label lblDataRate;
  velkin::forms::ComboBox cboDataRate;
  velkin::forms::CommandButton cmdAddNew;
  velkin::forms::CommandButton cmdDelete;
  velkin::forms::CommandButton cmdUpdateCOMPort;
  velkin::forms::Frame fraAddNew;
  velkin::forms::Label lblAddNetworkNumber;
  velkin::forms::ComboBox cboAddNetworkNumber;
  velkin::forms::Label lblAddCOMPort;
  velkin::forms::ComboBox cboAddCOMPort;
  velkin::forms::CommandButton cmdAddNetworkNow;
  velkin::forms::CommandButton cmdDone;
  velkin::forms::Timer tmrManageFields;

  bool Updating = false;
  bool Selecting = false;

  void lstNetworkDevices_Click();
  void UpdatePort();
  void tmrManageFields_Timer();
  void cmdAddNew_Click();
  void cmdAddNetworkNow_Click();
  void cmdDelete_Click();
  void cmdDone_Click();

 protected:
  void Form_Load() override;
  void Form_QueryUnload(int16_t& cancel, int16_t unload_mode) override;
  void Form_Unload(int16_t& cancel) override;

 private:
  void RebuildLists();
  void ShowPortFields(bool on);
  int32_t SelectedNetwork() const;

  modCOMPorts::ComPorts& ports_;
  ShellDialogHost host_;
  velkin::forms::Timer* heartbeat_;
  bool heartbeat_was_on_ = false;
};

}  // namespace vavoviruv
