/*
 * Offers three option buttons whose array index is also the value kept in GridMemoryManagement, so
 * loading, clicking and saving share one number. Form_Load switches on the stored option, Save
 * copies the chosen index to the parameters and has the host save them, and Cancel closes without
 * touching them.
 */
#include "vavoviruv/shell_forms/frm_memory_settings.h"

#include <QWidget>

#include "platform/forms/window_helpers.h"

namespace vavoviruv {

using namespace velkin::forms;

frmMemorySettings::frmMemorySettings(ShellDialogHost host)
    : lblPrompt(widget(),
                "If there is not enough physical RAM available to render the playback grid in "
                "RAM:"),
      fraRendering(widget(), "Playback Grid Rendering"),
      cboGridMemory([this] { return std::make_unique<OptionButton>(next_container_); }),
      cmdSave(widget(), "Save"),
      cmdCancel(widget(), "Cancel"),
      host_(std::move(host)) {
  set_Caption("Memory Management");
  set_BorderStyle(vbFixedDialog);
  set_ShowInTaskbar(false);
  Move(0, 0, 6720, 3090);
  set_StartUpPosition(vbStartUpOwner);

  lblPrompt.Move(120, 120, 6480, 480);
  fraRendering.Move(120, 600, 6480, 1620);
  // The array's factory reads next_container_ each time it creates a button, so it must be set
  // before AddDesignElement.
  next_container_ = fraRendering.widget();
  cboGridMemory.AddDesignElement(0).Move(240, 330, 6120, 285);
  cboGridMemory(0).set_Caption("Automatically Switch to alternate disk rendering (default)");
  // Options 1 and 2 belong to the form and lie over the frame's lower part.
  next_container_ = widget();
  // These places are relative to the form. Option 0 lies at 120 + 240 = 360 across and 600 + 330 =
  // 930 down, so the three line up 360 twips apart.
  cboGridMemory.AddDesignElement(1).Move(360, 1290, 6120, 285);
  cboGridMemory(1).set_Caption("Zoom out until the grid pages will fit in RAM");
  cboGridMemory.AddDesignElement(2).Move(360, 1650, 6120, 285);
  cboGridMemory(2).set_Caption("Do nothing; the Windows page file will take care of it.");
  cmdSave.Move(3960, 2430, 1200, 420);
  cmdCancel.Move(5400, 2430, 1200, 420);

  for (int32_t i = 0; i <= 2; ++i) {
    cboGridMemory(i).Click.Connect([this, i] { cboGridMemory_Click(i); });
  }
  cmdSave.Click.Connect([this] { cmdSave_Click(); });
  cmdCancel.Click.Connect([this] { cmdCancel_Click(); });
  cmdCancel.set_Cancel(true);
}

void frmMemorySettings::Form_Load() {
  if (host_.main_window) widget()->setWindowIcon(host_.main_window->widget()->windowIcon());
  cboGridMemory(0).set_Value(false);
  const int32_t stored = host_.Params().GridMemoryManagement;
  // A value no option stands for shows the default.
  cboGridMemory(stored >= 0 && stored <= 2 ? stored : 0).set_Value(true);
}

void frmMemorySettings::cboGridMemory_Click(int32_t Index) {
  // Option buttons exclude each other just within one container, so a click on 2 would leave 0 on
  // without this loop.
  for (int32_t i = 0; i <= 2; ++i) {
    if (i != Index) cboGridMemory(i).set_Value(false);
  }
}

void frmMemorySettings::cmdSave_Click() {
  for (int32_t i = 0; i <= 2; ++i) {
    // If no option is on, the stored value stays as it was.
    if (cboGridMemory(i).Value()) host_.Params().GridMemoryManagement = i;
  }
  host_.Save();
  Unload();
}

void frmMemorySettings::cmdCancel_Click() { Unload(); }

void frmMemorySettings::Form_QueryUnload(int16_t& cancel, int16_t unload_mode) {
  (void)cancel;
  (void)unload_mode;
  // Holds the closing until the keys are released; cancel is left as it came, so the form is not
  // kept open.
  WaitKeysReleased(true);
}

}  // namespace vavoviruv
