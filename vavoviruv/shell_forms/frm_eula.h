#pragma once

// The licence agreement: a fixed dialog showing the agreement read-only, left only through
// "Agree" or "Do Not Agree". The settings store shows it before the first settings are written;
// both programs use it.

#include <memory>
#include <string>

#include "platform/forms/command_button.h"
#include "platform/forms/form.h"
#include "platform/forms/frame.h"
#include "platform/forms/text_area.h"

class frmEULA : public velkin::forms::Form {
 public:
  frmEULA();
  ~frmEULA() override;

  std::unique_ptr<velkin::forms::Frame> fraEULA;
  std::unique_ptr<velkin::forms::TextArea> txtEULA;
  std::unique_ptr<velkin::forms::CommandButton> cmdAgree;
  std::unique_ptr<velkin::forms::CommandButton> cmdDisagree;

  void cmdAgree_Click();
  void cmdDisagree_Click();
  bool Agreed() const { return agreed_; }

  // Shows the dialog modally; true when the user agreed. The settings store's licence hook.
  static bool Ask();
  // The agreement text shipped with the program.
  static const std::string& AgreementText();

 protected:
  void Form_Load() override;

 private:
  std::string text_;
  bool agreed_ = false;
};
