/*
 * Hands the control's properties to the dialog service as one request and copies back only the
 * chosen name; FilterIndex is not updated from the dialog.
 */
#include "platform/forms/common_dialog.h"

#include "platform/forms/dialog_service.h"

namespace velkin::forms {

namespace {
FileDialogRequest Request(const CommonDialog& d) {
  // The values are matched by position, so their order must follow FileDialogRequest.
  return {d.DialogTitle, d.Filter, d.FilterIndex, d.FileName, d.InitDir};
}
}  // namespace

bool CommonDialog::ShowOpen() {
  auto r = Dialogs().ShowOpen(Request(*this));
  if (!r) return false;
  FileName = *r;
  return true;
}

bool CommonDialog::ShowSave() {
  auto r = Dialogs().ShowSave(Request(*this));
  if (!r) return false;
  FileName = *r;
  return true;
}

}  // namespace velkin::forms
