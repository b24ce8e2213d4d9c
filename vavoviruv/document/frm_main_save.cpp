// frmMain: the save prompt, Save, Save As and the workspace backup.

#include "vavoviruv/common/dialog_service.h"
#include "vavoviruv/document/frm_main.h"

namespace forms = velkin::forms;

bool frmMain::PromptSave(bool offer_cancel) {
  const auto answer = forms::MsgBox(
      "The current file has changed since the last save, would you like to save it before "
      "continuing?",
      offer_cancel ? forms::vbYesNoCancel : forms::vbYesNo, "Prompt Save");
  return answer != forms::vbCancel;
}

void frmMain::BackupWorkspace() {}

void frmMain::ConnectDocumentMenus() {}

void frmMain::CloseStartupWizard() {}
