#pragma once

// "Memory Management": what the pre-rendering of the playback grid does when its pages do not
// fit in physical memory (GridMemoryManagement 0, 1 or 2). Save writes the settings at once.

#include <cstdint>

#include "platform/forms/command_button.h"
#include "platform/forms/control_array.h"
#include "platform/forms/form.h"
#include "platform/forms/frame.h"
#include "platform/forms/label.h"
#include "platform/forms/option_button.h"
#include "vavoviruv/shell_forms/shell_dialog_host.h"

namespace vavoviruv {

class frmMemorySettings : public velkin::forms::Form {
 public:
  explicit frmMemorySettings(ShellDialogHost host);

  velkin::forms::Label lblPrompt;
  velkin::forms::Frame fraRendering;
  // Option 0 lies inside the frame, 1 and 2 outside it: the form keeps the three exclusive.
  velkin::forms::ControlArray<velkin::forms::OptionButton> cboGridMemory;
  velkin::forms::CommandButton cmdSave;
  velkin::forms::CommandButton cmdCancel;

  void cboGridMemory_Click(int32_t Index);
  void cmdSave_Click();
  void cmdCancel_Click();

 protected:
  void Form_Load() override;
  void Form_QueryUnload(int16_t& cancel, int16_t unload_mode) override;

 private:
  ShellDialogHost host_;
  QWidget* next_container_ = nullptr;  // where the array's next element is created
};

}  // namespace vavoviruv
