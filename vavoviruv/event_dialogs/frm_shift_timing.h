/*
 * Declares a form that turns a typed amount and a direction into one signed shift of the current
 * document. Keys pass the filter first, the change handler then enables the button only for an
 * amount that parses, and the button's handler parses it again with the direction before anything
 * moves.
 */
#pragma once

// "Shift Timing": every snap point and event earlier or later by a number of milliseconds.

#include <cstdint>
#include <memory>

#include "platform/forms/combo_box.h"
#include "platform/forms/command_button.h"
#include "platform/forms/form.h"
#include "platform/forms/frame.h"
#include "platform/forms/label.h"
#include "platform/forms/text_box.h"
#include "vavoviruv/controls/progress_bar.h"
#include "vavoviruv/event_dialogs/event_dialog_context.h"
#include "vavoviruv/event_dialogs/mod_undo.h"

namespace vavoviruv::events {

class frmShiftTiming : public velkin::forms::Form {
 public:
  frmShiftTiming(EventDialogContext context, modUndo& undo);

  velkin::forms::Frame fraRealignment;
  velkin::forms::Label lblAmount;
  velkin::forms::TextBox txtShiftAmount;
  velkin::forms::Label lblDirection;
  velkin::forms::ComboBox cboDirection;  // "Earlier" (0), "Later" (1)
  velkin::forms::CommandButton cmdContinue;
  std::unique_ptr<ProgressBar> pbrShiftEvents;

  void txtShiftAmount_KeyPress(int16_t& KeyAscii);
  void txtShiftAmount_Change();
  void cmdContinue_Click();

 protected:
  void Form_Load() override;

 private:
  EventDialogContext x_;
  // Held by reference, so the undo store must outlive the form.
  modUndo& undo_;
};

}  // namespace vavoviruv::events
