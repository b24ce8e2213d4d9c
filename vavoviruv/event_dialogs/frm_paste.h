/*
 * Declares the dialog that picks a paste style and a delete style and passes them to the clipboard
 * it was given. The Click handlers record the choices, and Continue uses them.
 */
#pragma once

// "Paste Options": how the clipboard goes onto the selected area.

#include <cstdint>

#include "platform/forms/combo_box.h"
#include "platform/forms/command_button.h"
#include "platform/forms/control_array.h"
#include "platform/forms/form.h"
#include "platform/forms/frame.h"
#include "platform/forms/label.h"
#include "platform/forms/option_button.h"
#include "vavoviruv/event_dialogs/event_dialog_context.h"
#include "vavoviruv/event_dialogs/mod_clipboard.h"

namespace vavoviruv::events {

class frmPaste : public velkin::forms::Form {
 public:
  frmPaste(EventDialogContext context, modClipboard& clipboard);

  // Declared before the option and label arrays, so it is destroyed after the controls created
  // inside it.
  velkin::forms::Frame fraOptions;
  // Element 0 is hidden; 1 to 4 are the paste styles.
  velkin::forms::ControlArray<velkin::forms::OptionButton> optPasteOptions;
  velkin::forms::ControlArray<velkin::forms::Label> lblPasteOptions;
  velkin::forms::Label lblDeleteStyle;
  velkin::forms::ComboBox cboDeleteStyle;
  velkin::forms::CommandButton cmdContinue;

  void optPasteOptions_Click(int32_t Index);
  void cboDeleteStyle_Click();
  void cmdContinue_Click();

  int32_t PasteStyle() const { return paste_style_; }
  int32_t DeleteStyle() const { return delete_style_; }

 protected:
  void Form_Load() override;
  void Form_QueryUnload(int16_t& cancel, int16_t unload_mode) override;
  void Form_Unload(int16_t& cancel) override;

 private:
  EventDialogContext x_;
  // Held by reference, so the clipboard must outlive the dialog.
  modClipboard& clipboard_;
  // The index of the chosen element of optPasteOptions, 1 to 4.
  int32_t paste_style_ = 1;
  int32_t delete_style_ = 0;
};

}  // namespace vavoviruv::events
