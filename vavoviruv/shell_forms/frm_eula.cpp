/*
 * Shows the licence text in a modal dialog and reports whether the user agreed. Ask creates the
 * form and waits in Show; a button records the answer and closes the form, and Ask then reads it
 * from the object, which still exists.
 */
#include "vavoviruv/shell_forms/frm_eula.h"

namespace forms = velkin::forms;

// Generated from licence.txt by the build.
extern const char kVelkinLicenceText[];

frmEULA::frmEULA() {
  set_Caption("End User License Agreement");
  Move(0, 0, 9000, 7200);
  QWidget* w = widget();
  fraEULA = std::make_unique<forms::Frame>(w, "End User License Agreement");
  fraEULA->Move(120, 120, 8760, 6240);
  txtEULA = std::make_unique<forms::TextArea>(fraEULA->widget());
  txtEULA->Move(120, 300, 8520, 5820);
  cmdAgree = std::make_unique<forms::CommandButton>(w, "Agree");
  cmdAgree->Move(5880, 6540, 1455, 435);
  cmdDisagree = std::make_unique<forms::CommandButton>(w, "Do Not Agree");
  cmdDisagree->Move(7425, 6540, 1455, 435);
  set_BorderStyle(forms::vbFixedDialog);
  set_ShowInTaskbar(false);
  set_ControlBox(false);
  cmdAgree->Click.Connect([this] { cmdAgree_Click(); });
  cmdDisagree->Click.Connect([this] { cmdDisagree_Click(); });
  // Whatever changes the text, the agreement comes back.
  txtEULA->Change.Connect([this] {
    // Before Form_Load text_ is empty and there is nothing to restore. Once both texts match, the
    // test ends any further round that set_Text starts.
    if (!text_.empty() && txtEULA->Text() != text_) txtEULA->set_Text(text_);
  });
}

frmEULA::~frmEULA() = default;

const std::string& frmEULA::AgreementText() {
  static const std::string text(kVelkinLicenceText);
  return text;
}

void frmEULA::Form_Load() {
  text_ = AgreementText();
  txtEULA->set_Text(text_);
  CentreOnScreen();
}

void frmEULA::cmdAgree_Click() {
  // Recorded before the form closes, because Ask reads it as soon as Show returns.
  agreed_ = true;
  Hide();
  Unload();
}

void frmEULA::cmdDisagree_Click() {
  agreed_ = false;
  Hide();
  Unload();
}

bool frmEULA::Ask() {
  frmEULA dialog;
  dialog.Show(forms::vbModal);
  return dialog.Agreed();
}
