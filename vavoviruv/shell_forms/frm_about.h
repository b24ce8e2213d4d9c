#pragma once

// The about box: the picture, the program's name, its version line and the ownership notice on
// dark grey. A click anywhere closes it.

#include <memory>

#include "platform/forms/form.h"
#include "platform/forms/label.h"
#include "platform/forms/picture_box.h"
#include "vavoviruv/shell_forms/shell_dialog_host.h"

namespace vavoviruv {

class frmAbout : public velkin::forms::Form {
 public:
  explicit frmAbout(ShellDialogHost host = {});
  ~frmAbout() override;

  velkin::forms::PictureBox Picture1;
  velkin::forms::Label lblAppTitle;
  velkin::forms::Label lblVersion;
  velkin::forms::Label Label1;

  // Any click on the box closes it.
  void Close_Click();

 protected:
  void Form_Load() override;
  void Form_QueryUnload(int16_t& cancel, int16_t unload_mode) override;

 private:
  ShellDialogHost host_;
  std::unique_ptr<QObject> click_filter_;
};

}  // namespace vavoviruv
