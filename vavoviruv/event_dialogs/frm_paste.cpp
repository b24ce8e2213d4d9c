/*
 * Asks how the clipboard should be pasted and runs the paste. Loading preselects the styles of the
 * last paste; the option and combo clicks record the choice in paste_style_ and delete_style_, and
 * Continue hands both to PasteClipboard and remembers them in the clipboard for the next opening.
 * Esc closes without pasting or remembering. Closing waits for the keys to come up and then arms a
 * grid refresh, whether or not anything was pasted.
 */
#include "vavoviruv/event_dialogs/frm_paste.h"

#include <QWidget>

#include "platform/forms/window_helpers.h"

namespace vavoviruv::events {

using namespace velkin::forms;

void TakeMainIcon(Form& form, const Form* main_window) {
  if (main_window) form.widget()->setWindowIcon(main_window->widget()->windowIcon());
}

namespace {
// Indexed by paste style, 1 to 4; entry 0 only fills the place of the hidden option.
constexpr const char* kPasteTexts[] = {
    "",
    "Use the timeline events already on the grid",
    "Preserve the original timing (create new timeline events on the grid as needed)",
    "Stretch/Shrink to fit the size of the highlighted selection area",
    "Paste a copy into each individual column that is selected (e.g. To paste an animation "
    "between multiple beats)",
};
}  // namespace

frmPaste::frmPaste(EventDialogContext context, modClipboard& clipboard)
    : fraOptions(widget(), "Paste Options"),
      optPasteOptions([this] { return std::make_unique<OptionButton>(fraOptions.widget()); }),
      lblPasteOptions([this] { return std::make_unique<Label>(fraOptions.widget()); }),
      lblDeleteStyle(widget(), "Paste Style:"),
      cboDeleteStyle(widget()),
      cmdContinue(widget(), "Continue"),
      x_(context),
      clipboard_(clipboard) {
  set_Caption("Paste Options");
  set_BorderStyle(vbFixedDialog);
  set_ShowInTaskbar(false);
  Move(0, 0, 7200, 3360);
  fraOptions.Move(120, 60, 6960, 2580);
  optPasteOptions.AddDesignElement(0).Move(0, 0, 15, 15);
  optPasteOptions(0).set_Visible(false);
  for (int32_t i = 1; i <= 4; ++i) {
    // The option carries no text of its own: the wrapping label beside it does.
    const int32_t top = 300 + (i - 1) * 540;
    // Rows are 540 apart, with tops at 300, 840, 1380 and 1920; the option sits 30 lower than its
    // label.
    optPasteOptions.AddDesignElement(i).Move(180, top + 30, 300, 255);
    lblPasteOptions.AddDesignElement(i).Move(480, top, 6360, 480);
    lblPasteOptions(i).set_Caption(kPasteTexts[i]);
    optPasteOptions(i).Click.Connect([this, i] { optPasteOptions_Click(i); });
    lblPasteOptions(i).Click.Connect([this, i] {
      // The label stands in for the option's own text, so its click must respect the disabled
      // state that the stretch option has without a selection.
      if (optPasteOptions(i).Enabled()) optPasteOptions(i).set_Value(true);
    });
  }
  lblDeleteStyle.Move(240, 2850, 1200, 255);
  cboDeleteStyle.Move(1440, 2790, 3960, 315);
  cmdContinue.Move(5640, 2760, 1440, 420);
  cboDeleteStyle.Click.Connect([this] { cboDeleteStyle_Click(); });
  cmdContinue.Click.Connect([this] { cmdContinue_Click(); });
  // Return pastes; Esc leaves without pasting, as the close box does.
  cmdContinue.set_Default(true);
  set_EscapeCloses(true);
}

void frmPaste::Form_Load() {
  TakeMainIcon(*this, x_.main_window);
  PlaceFormAtCursor(*this, true, x_.main_window);
  if (clipboard_.LastPasteStyle == 0) clipboard_.LastPasteStyle = 1;
  int32_t style = clipboard_.LastPasteStyle;
  if (style < 1 || style > 4) style = 1;
  const bool active = x_.state.GridSelection.Active;
  // Stretching needs a highlighted area. Without one another style is preselected, but
  // LastPasteStyle keeps stretch until a paste replaces it.
  if (style == kPasteStretch && !active) style = kPasteOnExisting;
  optPasteOptions(kPasteStretch).set_Enabled(active);
  lblPasteOptions(kPasteStretch).set_Enabled(active);
  optPasteOptions(style).set_Value(true);
  cboDeleteStyle.Clear();
  cboDeleteStyle.AddItem("Traditional (delete before paste)");
  cboDeleteStyle.set_ItemData(cboDeleteStyle.NewIndex(), kDeleteBeforePaste);
  cboDeleteStyle.AddItem("Replace Only (experimental)");
  cboDeleteStyle.set_ItemData(cboDeleteStyle.NewIndex(), kReplaceOnly);
  for (int32_t i = 0; i < cboDeleteStyle.ListCount(); ++i) {
    if (cboDeleteStyle.ItemData(i) == clipboard_.LastDeleteStyle) cboDeleteStyle.set_ListIndex(i);
  }
  // No entry matched the remembered delete style, so the first, delete before paste, is taken.
  if (cboDeleteStyle.ListIndex() < 0) cboDeleteStyle.set_ListIndex(0);
}

void frmPaste::optPasteOptions_Click(int32_t Index) { paste_style_ = Index; }

void frmPaste::cboDeleteStyle_Click() {
  const int32_t i = cboDeleteStyle.ListIndex();
  if (i >= 0) delete_style_ = cboDeleteStyle.ItemData(i);
}

void frmPaste::cmdContinue_Click() {
  x_.host.SetBusyPointer(true);
  clipboard_.PasteClipboard(paste_style_, delete_style_);
  x_.host.SetBusyPointer(false);
  // Stored only once the paste has returned; closing without Continue leaves the remembered styles
  // as they were.
  clipboard_.LastPasteStyle = paste_style_;
  clipboard_.LastDeleteStyle = delete_style_;
  x_.host.ArmRefreshGrid();
  Unload();
}

// Holds the closing until keys and mouse buttons, Shift included, are up, so the Return that
// pressed Continue is released before the grid takes over.
void frmPaste::Form_QueryUnload(int16_t&, int16_t) { x_.host.WaitKeysReleased(true); }

void frmPaste::Form_Unload(int16_t&) { x_.host.ArmRefreshGrid(); }

}  // namespace vavoviruv::events
