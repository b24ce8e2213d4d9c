/*
 * Shows a fixed warning near the cursor, with a check box that writes straight into the caller's
 * session flag. The choice therefore counts as soon as the box is clicked, and Ok just closes the
 * form. The flag is held by reference and must outlive the form.
 */
#include "vavoviruv/shell_forms/frm_device_warning.h"

#include <QWidget>

#include "platform/forms/window_helpers.h"

namespace vavoviruv {

using namespace velkin::forms;

frmDeviceWarning::frmDeviceWarning(ShellDialogHost host, bool& show_device_warning)
    : lblWarning(widget()),
      chkDontShowAgain(widget(), "Don't Show Me This Again During This Session"),
      cmdOk(widget(), "Ok"),
      host_(std::move(host)),
      show_device_warning_(show_device_warning) {
  set_Caption("Device Support Warning");
  set_BorderStyle(vbFixedDialog);
  set_ShowInTaskbar(false);
  Move(0, 0, 6720, 2730);
  lblWarning.Move(240, 240, 6240, 1500);
  chkDontShowAgain.Move(240, 1950, 5040, 315);
  cmdOk.Move(5400, 1890, 1080, 420);
  cmdOk.set_Default(true);
  chkDontShowAgain.Click.Connect([this] { chkDontShowAgain_Click(); });
  cmdOk.Click.Connect([this] { cmdOk_Click(); });
}

void frmDeviceWarning::Form_Load() {
  if (host_.main_window) widget()->setWindowIcon(host_.main_window->widget()->windowIcon());
  PlaceFormAtCursor(*this, false, host_.main_window);
  lblWarning.set_Caption(kDeviceWarningText);
}

void frmDeviceWarning::chkDontShowAgain_Click() {
  // The flag is the opposite of the box: ticked gives false, and clearing the tick turns the
  // warning on again.
  show_device_warning_ = chkDontShowAgain.Value() == 0;
}

void frmDeviceWarning::cmdOk_Click() { Unload(); }

}  // namespace vavoviruv
