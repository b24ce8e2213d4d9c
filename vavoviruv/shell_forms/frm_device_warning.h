#pragma once

// "Device Support Warning": some channels' device type ignores the extended shimmer and twinkle
// options. The user may silence it for the rest of the session.

#include "platform/forms/check_box.h"
#include "platform/forms/command_button.h"
#include "platform/forms/form.h"
#include "platform/forms/label.h"
#include "vavoviruv/shell_forms/shell_dialog_host.h"

namespace vavoviruv {

inline constexpr char kDeviceWarningText[] =
    "WARNING: One or more channels contain a device type that does not support the extended "
    "shimmer/twinkle command options.\r\n\r\nUnsupported options will be ignored by the device.  "
    "To enable these options please select and use a vendor specific device type under channel "
    "properties.";

class frmDeviceWarning : public velkin::forms::Form {
 public:
  // `show_device_warning` is the session's flag (True from the editor's start); the check box
  // clears it.
  frmDeviceWarning(ShellDialogHost host, bool& show_device_warning);

  velkin::forms::Label lblWarning;
  velkin::forms::CheckBox chkDontShowAgain;
  velkin::forms::CommandButton cmdOk;

  void chkDontShowAgain_Click();
  void cmdOk_Click();

 protected:
  void Form_Load() override;

 private:
  ShellDialogHost host_;
  bool& show_device_warning_;
};

}  // namespace vavoviruv
