// frmMain: the event editing mounted on the window: undo and redo, the clipboard, shift timing
// and the option dialogs of the tools and the split.

#include <memory>

#include "platform/forms/dialog_service.h"
#include "platform/forms/message_pump.h"
#include "platform/forms/window_helpers.h"
#include "vavoviruv/common/mod_parameters.h"
#include "vavoviruv/document/frm_main.h"
#include "vavoviruv/editing/split_cells.h"
#include "vavoviruv/event_dialogs/frm_event_options.h"
#include "vavoviruv/event_dialogs/frm_paste.h"
#include "vavoviruv/event_dialogs/frm_rgb_options.h"
#include "vavoviruv/event_dialogs/frm_shift_timing.h"
#include "vavoviruv/event_dialogs/frm_split_cells.h"
#include "vavoviruv/event_dialogs/frm_wav_copy.h"

namespace forms = velkin::forms;
using namespace vavoviruv::events;

// The window as the event editing sees it, and the editing's state for the window's life.
class FrmMainEvents final : public EventEditHost,
                            public GridEditTools,
                            public vavoviruv::document::UndoStack {
 public:
  // The order of the private members matters: clipboard_ is built with a reference to undo_, so
  // undo_ must stay declared before it. Both also receive this object while it is still under
  // construction, as the host and, for the clipboard, as the grid tools too.
  explicit FrmMainEvents(frmMain& w)
      : w_(w),
        undo_(w.State, *this),
        clipboard_(w.State, *this, *this, undo_, forms::Dialogs()) {}

  modUndo& undo() { return undo_; }
  modClipboard& clipboard() { return clipboard_; }
  SplitRequests& splits() { return splits_; }
  // Built anew for each dialog. This object goes in twice, first as the host that owns file and
  // redraw and then as the grid tools, so a dialog's edits take the same route as those of the
  // clipboard.
  EventDialogContext Context() { return {w_.State, *this, *this, forms::Dialogs(), &w_}; }

  // --- EventEditHost
  VelkinData3::File& CurrentFile() override { return *w_.CurrentFile(); }
  void RefreshGrid(int32_t generate_x, bool no_wav) override { w_.RefreshGrid(generate_x, no_wav); }
  // Only arms the timer; the grid is not painted within this call.
  void ArmRefreshGrid() override { w_.tmrRefreshGrid.set_Enabled(true); }
  void ArmRedraw() override { w_.tmrRedraw.set_Enabled(true); }
  void SetUndoMenus(bool undo_enabled, bool redo_enabled) override {
    // A menu item that does not exist is skipped, so the state can be reported without the menus
    // being there.
    if (w_.mnuUndo) w_.mnuUndo->set_Enabled(undo_enabled);
    if (w_.mnuRedo) w_.mnuRedo->set_Enabled(redo_enabled);
  }
  void WaitKeysReleased(bool include_shift) override { forms::WaitKeysReleased(include_shift); }
  void DoEvents() override { forms::DoEvents(); }
  void SetBusyPointer(bool busy) override {
    if (busy) {
      // The shape is saved on the way in, so a call with true must come before the one with false.
      // Without it the pointer goes back to 0, the initial value of saved_pointer_.
      saved_pointer_ = w_.EDITOR_DISPLAY->MousePointer();
      w_.EDITOR_DISPLAY->set_MousePointer(11);
    } else {
      w_.EDITOR_DISPLAY->set_MousePointer(saved_pointer_);
    }
  }

  // --- GridEditTools
  int32_t SnapX(int32_t sample, bool snap_right) override { return w_.SnapX(sample, snap_right); }
  bool EventLineExists(int32_t sample) override { return w_.EventLineExists(sample); }
  void InsertEventLine(int32_t sample, bool redraw) override { w_.InsertEventLine(sample, redraw); }
  void DeleteHighlighted(bool insert_off_event, bool rgb_only) override {
    w_.DeleteHighlighted(insert_off_event, rgb_only);
  }
  void SplitCells(const SplitRequest& r) override {
    // The split works on the current file directly, which must therefore exist. Its callback arms
    // the refresh timer instead of drawing at once.
    vavoviruv::SplitCells(*w_.CurrentFile(),
                          {r.StartSample, r.EndSample, r.SplitType, r.Amount, r.LogBase},
                          [this] { w_.tmrRefreshGrid.set_Enabled(true); });
  }
  void CheckFixChannels() override { w_.CheckFixChannels(); }

  // --- UndoStack (the error reporter's undo mode and the document code)
  int32_t Count() const override { return undo_.UndoCount(); }
  // Undo through this interface takes the error path of modUndo, unlike the user's command, which
  // reaches modUndo::Undo through EditUndo.
  void Undo() override { undo_.UndoAfterError(); }
  void Clear() override { undo_.Clear(); }

 private:
  frmMain& w_;
  modUndo undo_;
  modClipboard clipboard_;
  // Held here because ShowSplitCells builds a new dialog each time, and the requests have to
  // outlast it.
  SplitRequests splits_;
  int32_t saved_pointer_ = 0;
};

void frmMain::ConnectEvents() {
  // The deleter is given here because FrmMainEvents is defined in this file alone, and code that
  // sees just its name could not delete it properly.
  events_ = {new FrmMainEvents(*this), [](FrmMainEvents* e) { delete e; }};
  // A second pointer to the object events_ owns, seen as the plain UndoStack. SetCurrentFile uses
  // it to drop the snapshots when the document changes, so it must not outlive events_.
  undo = events_.get();
  events_->undo().UpdateUndoMenus();
}

// This and the commands below use events_ unchecked, so ConnectEvents must have run first.
void frmMain::SaveUndo(bool clear_redo) { events_->undo().SaveUndo(clear_redo); }
void frmMain::EditUndo() { events_->undo().Undo(); }
void frmMain::EditRedo() { events_->undo().Redo(); }
void frmMain::EditCopy() { events_->clipboard().CopySelection(); }
void frmMain::EditCut() { events_->clipboard().CutSelection(); }
void frmMain::EditDeleteSelection() { events_->clipboard().DeleteSelection(); }

void frmMain::ShowPasteOptions() {
  frmPaste dialog(events_->Context(), events_->clipboard());
  dialog.Show(forms::vbModal, this);
}

void frmMain::ShowShiftTiming() {
  frmShiftTiming dialog(events_->Context(), events_->undo());
  dialog.Show(forms::vbModal, this);
}

void frmMain::ShowSplitCells() {
  frmSplitCells dialog(events_->Context(), events_->splits(), events_->undo());
  dialog.Show(forms::vbModal, nullptr);
}

void frmMain::ShowEventOptions(bool rgb) {
  if (rgb) {
    frmRGBOptions dialog(events_->Context());
    dialog.Show(forms::vbModal, nullptr);
  } else {
    frmEventOptions dialog(events_->Context());
    dialog.Show(forms::vbModal, nullptr);
  }
  // Reached after the modal dialog has closed, whichever of the two it was.
  State.ToolMode = 0;
}

// Returns false, with State untouched, for a tool that has no options. Tools 33, 34, 36 and 37
// share the intensity dialog, 38 opens the RGB one and 16 the WAV copy.
bool frmMain::ShowToolOptions(int32_t tool, bool owned) {
  const bool intensity = tool == 33 || tool == 34 || tool == 36 || tool == 37;
  if (!intensity && tool != 38 && tool != 16) return false;
  State.CurrentCommand = State.CommandDefaults[static_cast<size_t>(tool)];
  // A default that was never filled in has Command 0 and takes the tool's own number: tool 34 with
  // an empty default is edited as command 34. Tool 16 is left out and keeps its 0.
  if (tool != 16 && State.CurrentCommand.Command == 0) State.CurrentCommand.Command = tool;
  // Mode 3 holds just while the dialog is open. It is set before the dialog is built, and 0
  // follows once Show returns.
  State.ToolMode = 3;
  Form* owner = owned ? this : nullptr;
  if (intensity) {
    frmEventOptions dialog(events_->Context());
    dialog.Show(forms::vbModal, owner);
  } else if (tool == 38) {
    frmRGBOptions dialog(events_->Context());
    dialog.Show(forms::vbModal, owner);
  } else {
    frmWAVCopy dialog(events_->Context(), modParameters::Params(),
                      [] { modParameters::SaveParameters(); });
    dialog.Show(forms::vbModal, owner);
  }
  State.ToolMode = 0;
  return true;
}
