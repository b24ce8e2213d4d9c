#include "vavoviruv/event_dialogs/frm_shift_timing.h"

#include <exception>

#include "data_model/file.h"
#include "vavoviruv/common/mod_error_handler.h"
#include "vavoviruv/event_dialogs/shift_timing.h"

namespace vavoviruv::events {

using namespace velkin::forms;

frmShiftTiming::frmShiftTiming(EventDialogContext context, modUndo& undo)
    : fraRealignment(widget(), "Realignment"),
      lblAmount(fraRealignment.widget(), "Time to shift all events (in milliseconds):"),
      txtShiftAmount(fraRealignment.widget()),
      lblDirection(fraRealignment.widget(), "Direction:"),
      cboDirection(fraRealignment.widget()),
      cmdContinue(widget(), "Shift Events"),
      x_(context),
      undo_(undo) {
  set_Caption("Shift Timing");
  set_BorderStyle(vbFixedDialog);
  set_ShowInTaskbar(false);
  Move(0, 0, 6480, 2220);
  set_StartUpPosition(vbStartUpOwner);
  fraRealignment.Move(120, 60, 6240, 1320);
  lblAmount.Move(180, 360, 4380, 255);
  txtShiftAmount.Move(4680, 300, 1380, 315);
  lblDirection.Move(180, 840, 4380, 255);
  cboDirection.Move(4680, 780, 1380, 315);
  cmdContinue.Move(4680, 1560, 1680, 420);
  pbrShiftEvents = std::make_unique<ProgressBar>(widget(), 4320, 255);
  pbrShiftEvents->Move(120, 1640, 4320, 255);
  txtShiftAmount.KeyPress.Connect([this](int16_t& k) { txtShiftAmount_KeyPress(k); });
  txtShiftAmount.Change.Connect([this] { txtShiftAmount_Change(); });
  cmdContinue.Click.Connect([this] { cmdContinue_Click(); });
  cmdContinue.set_Default(true);  // Return shifts once the amount is one the shift takes
  // The dialog has no Cancel button: Escape leaves it without shifting, from any control.
  set_EscapeCloses(true);
}

void frmShiftTiming::Form_Load() {
  TakeMainIcon(*this, x_.main_window);
  pbrShiftEvents->set_Visible(false);
  cboDirection.Clear();
  cboDirection.AddItem("Earlier");
  cboDirection.AddItem("Later");
  cboDirection.set_ListIndex(0);
  txtShiftAmount.set_Text("");
  cmdContinue.set_Enabled(false);
}

void frmShiftTiming::txtShiftAmount_KeyPress(int16_t& KeyAscii) {
  if (!ShiftKeyAccepted(txtShiftAmount.Text(), KeyAscii)) KeyAscii = 0;
}

// Pasted text skips the key filter: only an amount the shift accepts enables the button.
void frmShiftTiming::txtShiftAmount_Change() {
  cmdContinue.set_Enabled(ShiftSamples(txtShiftAmount.Text(), false).has_value());
}

void frmShiftTiming::cmdContinue_Click() {
  const auto delta = ShiftSamples(txtShiftAmount.Text(), cboDirection.ListIndex() == 0);
  if (!delta) return;
  modErrorHandler::TraceStep("Shift All Timing");
  auto& file = x_.host.CurrentFile();
  try {
    undo_.SaveUndo(true);
    modErrorHandler::SetErrorMode(modErrorHandler::kModeUndo);
    pbrShiftEvents->set_Visible(true);
    ShiftDocument(file, *delta, [this](int32_t percent) {
      pbrShiftEvents->set_Value(percent);
      x_.host.DoEvents();
    });
    x_.tools.CheckFixChannels();
    file.AutoRefresh = true;
    file.Bookmark()->Refresh(*file.Channels(), *file.Events());
    modErrorHandler::SetErrorMode(modErrorHandler::kModeReset);
  } catch (const std::exception& e) {
    file.AutoRefresh = true;
    // Undo mode puts the snapshot back; the dialog stays open.
    modErrorHandler::ReportError(5, "frmShiftTiming.cmdContinue_Click", e.what());
    modErrorHandler::SetErrorMode(modErrorHandler::kModeReset);
    pbrShiftEvents->set_Visible(false);
    return;
  }
  // A shift is an edit: closing must ask to save it.
  ++x_.state.EditCounter;
  // The selected cells moved away from the selection's samples: drop it rather than show a
  // band over other cells.
  x_.state.GridSelection = {};
  x_.host.ArmRefreshGrid();
  Unload();
}

}  // namespace vavoviruv::events
