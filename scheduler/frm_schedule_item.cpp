/*
 * Builds the editor form for one schedule item and moves its data between the controls and a
 * ScheduleItemEditor. InitializeNew or InitializeExisting has to run before the form is shown: it
 * fills the model, and ShowModel copies that to the controls. Playlist buttons change the model at
 * once and redraw the list from it, while the other fields stay in the controls until TakeModel
 * collects them at save time. Save and Remove set changed_ and unload the form; Cancel only
 * unloads it, so the model's edits go with it.
 */
#include "scheduler/frm_schedule_item.h"

#include <chrono>
#include <exception>

#include "data_model/recordset.h"
#include "platform/base/velkin_error.h"
#include "platform/forms/dialog_service.h"
#include "platform/forms/error_sink.h"
#include "scheduler/frm_another_schedule.h"
#include "scheduler/show_ports.h"

namespace velkin::scheduler {
using namespace forms;

namespace {
constexpr char kTitle[] = "Quintara";
constexpr char kFilter[] = "Velkin Sequence Files (*.qvs) | *.qvs";

void Place(Control& c, int l, int t, int w, int h) { c.Move(l, t, w, h); }
}  // namespace

// Given to editor_ as its title reader. The title is taken from the first record, and a file
// without a Title field yields an empty string. Errors are not caught here, so a file that fails
// to open raises its exception in the caller.
std::string ReadSequenceTitle(const std::string& path) {
  VelkinData3::Recordset rs;
  rs.Open(std::filesystem::path(path));
  rs.MoveFirst();
  return rs.FieldExists("Title") ? rs.GetString("Title") : std::string();
}

frmScheduleItem::frmScheduleItem(Host host)
    : lblShowName(widget(), "Show Name:"),
      lblStartDate(widget(), "Start Date:"),
      lblEndDate(widget(), "End Date:"),
      lblDows(widget(), "Days Of Week:"),
      lblStartTime(widget(), "Show Starts:"),
      lblEndTime(widget(), "Show Ends:"),
      lblOpener(widget(), "Run Once:"),
      lblLoop(widget(), "Loop:"),
      lblCloser(widget(), "Run Once:"),
      txtShowName(widget()),
      dtStartDate(widget()),
      dtEndDate(widget()),
      cboStartTime(widget()),
      cboEndTime(widget()),
      txtOpener(widget()),
      txtCloser(widget()),
      cmdBrowseOpener(widget(), "Browse"),
      cmdBrowseCloser(widget(), "Browse"),
      lstSequences(widget()),
      cmdAddSequence(widget(), "Add"),
      cmdDeleteSequence(widget(), "Remove"),
      cmdMoveUp(widget(), "Move Up"),
      cmdMoveDown(widget(), "Move Down"),
      chkSeamless(widget(), "Make the transition between songs seamless (uses more resources)"),
      cmdRemoveItem(widget(), "Remove This Schedule"),
      cmdCancel(widget(), "Cancel"),
      cmdSave(widget(), "Save"),
      frmOtherSchedule(widget(), "Load from another schedule"),
      host_(std::move(host)),
      editor_(*host_.store, ReadSequenceTitle) {
  set_Caption("Schedule Item");
  set_BorderStyle(vbFixedDialog);
  Move(0, 0, 7485, 6585);
  set_StartUpPosition(vbStartUpOwner);
  const char* dow_caps[7] = {"S", "M", "T", "W", "T", "F", "S"};
  // Index 0 is Sunday, and the same index is used for editor_.days in ShowModel and TakeModel.
  // Boxes are 540 wide in steps of 560, so the last one starts at 1580 + 6 * 560 = 4940 and ends
  // at 5480.
  for (int i = 0; i < 7; ++i) {
    chkDows[i] = std::make_unique<CheckBox>(widget(), dow_caps[i]);
    Place(*chkDows[i], 1580 + i * 560, 1140, 540, 285);
  }
  // Labels in one column wide enough for "Days Of Week:", inputs from x 1580.
  Place(lblShowName, 120, 180, 1440, 285);
  Place(txtShowName, 1580, 150, 5740, 315);
  Place(lblStartDate, 120, 600, 1440, 285);
  Place(dtStartDate, 1580, 570, 1500, 315);
  Place(lblEndDate, 3250, 600, 1150, 285);
  Place(dtEndDate, 4450, 570, 1500, 315);
  Place(lblDows, 120, 1170, 1440, 285);
  Place(lblStartTime, 120, 1620, 1440, 285);
  Place(cboStartTime, 1580, 1590, 1500, 315);
  Place(lblEndTime, 3250, 1620, 1150, 285);
  Place(cboEndTime, 4450, 1590, 1500, 315);
  Place(lblOpener, 120, 2160, 1440, 285);
  Place(txtOpener, 1580, 2130, 4600, 315);
  Place(cmdBrowseOpener, 6260, 2115, 1140, 345);
  Place(lblLoop, 120, 2580, 1440, 285);
  Place(lstSequences, 1580, 2580, 4600, 1900);
  Place(cmdMoveUp, 6260, 2580, 1140, 345);
  Place(cmdMoveDown, 6260, 3000, 1140, 345);
  Place(cmdAddSequence, 1580, 4560, 1100, 345);
  Place(cmdDeleteSequence, 2780, 4560, 1100, 345);
  Place(lblCloser, 120, 5040, 1440, 285);
  Place(txtCloser, 1580, 5010, 4600, 315);
  Place(cmdBrowseCloser, 6260, 4995, 1140, 345);
  Place(chkSeamless, 120, 5430, 7280, 285);
  Place(cmdRemoveItem, 120, 5940, 2100, 405);
  Place(cmdCancel, 4800, 5940, 1200, 405);
  Place(cmdSave, 6100, 5940, 1200, 405);
  Place(frmOtherSchedule, 3900, 4560, 2300, 345);
  frmOtherSchedule.set_Visible(false);
  // Both boxes get the same entries in the same order, because the model stores times as list
  // indexes (start_index, end_index) and not as text.
  for (const auto& t : TimeList()) {
    cboStartTime.AddItem(t);
    cboEndTime.AddItem(t);
  }
  // The key arrives by reference, and setting it to 0 discards the character. This filters single
  // keys only; whether the whole text is a date is a separate question.
  for (TextBox* box : {&dtStartDate, &dtEndDate}) {
    box->KeyPress.Connect([](int16_t& key) {
      if (!DateKeyAllowed(key)) key = 0;
    });
  }
  // Text without a slash is refused even if ParseDate would accept it. The replacement is today's
  // local date, cut to whole days, with the day count carried over unchanged.
  dtEndDate.LostFocus.Connect([this] {
    const std::string t = dtEndDate.Text();
    if (t.find('/') == std::string::npos || !ParseDate(t)) {
      Dialogs().MsgBox("Invalid End Date", vbOKOnly, kTitle);
      const auto today = std::chrono::floor<std::chrono::days>(LocalNow());
      dtEndDate.set_Text(FormatDate(Day{today.time_since_epoch()}));
    }
  });
  // A cancelled dialog gives no value, so the path already in the box is kept.
  cmdBrowseOpener.Click.Connect(Opens([this] {
    if (auto p = Browse()) txtOpener.set_Text(*p);
  }));
  cmdBrowseCloser.Click.Connect(Opens([this] {
    if (auto p = Browse()) txtCloser.set_Text(*p);
  }));
  // Guarded sits inside Opens and not around it: the command may run after this click handler has
  // returned, and the guard has to be in place at that moment.
  cmdAddSequence.Click.Connect(Opens([this] { Guarded([this] { cmdAddSequence_Click(); }); }));
  cmdDeleteSequence.Click.Connect([this] {
    const int32_t i = lstSequences.ListIndex();
    if (i < 0) return;
    editor_.RemoveAt(static_cast<size_t>(i));
    // Selects the entry that slid into the removed one's place, or the new last one. Removing
    // index 2 of 3 leaves two entries and selects min(2, 1) = 1; removing the sole entry gives -1,
    // which selects nothing.
    RefreshList(std::min<int32_t>(i, static_cast<int32_t>(editor_.Paths().size()) - 1));
  });
  cmdMoveUp.Click.Connect([this] {
    const int32_t i = lstSequences.ListIndex();
    // Rebuilding the list loses the selection, so the index returned by the move is selected
    // again.
    if (i >= 0) RefreshList(static_cast<int32_t>(editor_.MoveUp(static_cast<size_t>(i))));
  });
  cmdMoveDown.Click.Connect([this] {
    const int32_t i = lstSequences.ListIndex();
    if (i >= 0) RefreshList(static_cast<int32_t>(editor_.MoveDown(static_cast<size_t>(i))));
  });
  cmdSave.Click.Connect(Opens([this] { Guarded([this] { cmdSave_Click(); }); }));
  cmdRemoveItem.Click.Connect(Opens([this] { Guarded([this] { cmdRemoveItem_Click(); }); }));
  cmdCancel.Click.Connect([this] { Unload(); });
  cmdCancel.set_Cancel(true);
  frmOtherSchedule.Click.Connect(Opens([this] { Guarded([this] { frmOtherSchedule_Click(); }); }));
}

// Without an open_window the command runs at once. Otherwise widget() ties the waiting command to
// this form's lifetime, so its captured `this` is not used after the form is destroyed, and
// Loaded() covers a form that was unloaded but still exists. The command is copied for each click,
// since the button can be pressed again.
std::function<void()> frmScheduleItem::Opens(std::function<void()> command) {
  return [this, command = std::move(command)] {
    if (!host_.open_window) return command();
    // Closed while the command waited: it goes with the editor.
    host_.open_window(widget(), [this, command] {
      if (Loaded()) command();
    });
  };
}

// The dialog works directly on this form's editor_, and the callback redraws the list from it. The
// dialog is a local object, so it has to be shown modally: Show must not return while it is still
// open.
void frmScheduleItem::frmOtherSchedule_Click() {
  frmAnotherSchedule dialog(*host_.store, editor_, [this] {
    RefreshList(editor_.Paths().empty() ? -1 : 0);
  });
  dialog.Show(vbModal, this);
}

void frmScheduleItem::InitializeNew(Day day) {
  using namespace std::chrono;
  // Day and time of day come from one reading of the clock, so they cannot fall on different sides
  // of midnight. At 18:30 local time secs is 66600.
  const auto now = LocalNow();
  const auto today = floor<days>(now);
  const auto secs = duration_cast<seconds>(now - today).count();
  editor_.New(day, sys_days{today.time_since_epoch()}, secs);
  cmdRemoveItem.set_Visible(false);
  cmdSave.set_Caption("Add");
  // With an empty store there is no other schedule to load from.
  frmOtherSchedule.set_Enabled(!host_.store->Items().empty());
  ShowModel();
}

bool frmScheduleItem::InitializeExisting(const std::string& key) {
  // A key that cannot be opened returns before any control is touched; the form then holds no item
  // to edit.
  if (!editor_.Open(key)) return false;
  cmdRemoveItem.set_Visible(true);
  cmdSave.set_Caption("Save");
  ShowModel();
  return true;
}

// Counterpart of TakeModel: a field added to one belongs in the other too. The playlist is the
// exception, being shown here but not read back, since its buttons write straight to editor_.
void frmScheduleItem::ShowModel() {
  txtShowName.set_Text(editor_.show_name);
  dtStartDate.set_Text(editor_.start_date);
  dtEndDate.set_Text(editor_.end_date);
  for (int i = 0; i < 7; ++i) chkDows[i]->set_Value(editor_.days[i] ? 1 : 0);
  cboStartTime.set_ListIndex(editor_.start_index);
  cboEndTime.set_ListIndex(editor_.end_index);
  txtOpener.set_Text(editor_.opener);
  txtCloser.set_Text(editor_.closer);
  chkSeamless.set_Value(editor_.seamless ? 1 : 0);
  RefreshList(editor_.Paths().empty() ? -1 : 0);
}

void frmScheduleItem::TakeModel() {
  editor_.show_name = txtShowName.Text();
  editor_.start_date = dtStartDate.Text();
  editor_.end_date = dtEndDate.Text();
  for (int i = 0; i < 7; ++i) editor_.days[i] = chkDows[i]->Value() == 1;
  // ListIndex is negative when nothing is selected; the model then gets 0, the first time in the
  // list.
  editor_.start_index = std::max(0, cboStartTime.ListIndex());
  editor_.end_index = std::max(0, cboEndTime.ListIndex());
  editor_.opener = txtOpener.Text();
  editor_.closer = txtCloser.Text();
  editor_.seamless = chkSeamless.Value() == 1;
}

// Rows must stay in the order of the editor's entries, because the button handlers pass the row
// index straight to editor_. A `select` outside the list, such as -1 for an empty one, leaves no
// row selected.
void frmScheduleItem::RefreshList(int32_t select) {
  lstSequences.Clear();
  for (const auto& t : editor_.Titles()) lstSequences.AddItem(t);
  if (select >= 0 && select < lstSequences.ListCount()) lstSequences.set_ListIndex(select);
}

std::optional<std::string> frmScheduleItem::Browse() {
  FileDialogRequest req;
  req.filter = kFilter;
  req.initial_dir = host_.open_location;
  auto chosen = Dialogs().ShowOpen(req);
  if (!chosen || chosen->empty()) return std::nullopt;
  return chosen;
}

void frmScheduleItem::cmdAddSequence_Click() {
  const auto p = Browse();
  if (!p) return;
  // A file that cannot be read is reported by name and the list is left undrawn, so the form stays
  // usable for another choice.
  try {
    editor_.Add(*p);
  } catch (const std::exception& e) {
    Dialogs().MsgBox("The sequence '" + *p + "' could not be read: " + e.what(),
                              vbOKOnly, kTitle);
    return;
  }
  RefreshList(static_cast<int32_t>(editor_.Paths().size()) - 1);
}

void frmScheduleItem::cmdSave_Click() {
  // Validate and Save look at the model alone, so the controls have to be collected first.
  TakeModel();
  if (auto message = editor_.Validate()) {
    Dialogs().MsgBox(*message, vbOKOnly, kTitle);
    return;
  }
  // Blocks input to the form while the save and its media checks run. Both handlers below only
  // record the problem, so control reaches the line that enables the form again before a message
  // is shown.
  widget()->setEnabled(false);
  if (host_.set_status) host_.set_status("Saving Schedule Item");
  // A missing or unplayable entry, or a write that fails, is told and the editor stays open
  // with the user's edit: nothing was written.
  std::optional<std::string> problem;
  try {
    problem = editor_.Save([this](const std::string& p) {
      if (host_.check_media) host_.check_media(p);
    });
  } catch (const VelkinError& e) {
    problem = "The schedule item could not be saved: " + e.description();
  } catch (const std::exception& e) {
    problem = std::string("The schedule item could not be saved: ") + e.what();
  }
  widget()->setEnabled(true);
  if (host_.clear_status) host_.clear_status();
  if (problem) {
    Dialogs().MsgBox(*problem, vbOKOnly | vbExclamation, kTitle);
    // When the problem belongs to one playlist entry, that row is selected so the user can see
    // which one to replace or remove.
    if (const auto entry = editor_.FailedEntry()) {
      lstSequences.set_ListIndex(static_cast<int32_t>(*entry));
    }
    return;
  }
  // Set before Unload, so that a caller waiting on the modal form finds Changed() true when it
  // returns.
  changed_ = true;
  Unload();
}

void frmScheduleItem::cmdRemoveItem_Click() {
  if (Dialogs().MsgBox("Are you sure you want to delete this sequence?", vbYesNo, kTitle) !=
      vbYes) {
    return;
  }
  // If Remove throws, changed_ stays false and the form stays open, as the two lines after it are
  // not reached.
  editor_.Remove();
  changed_ = true;
  Unload();
}

}  // namespace velkin::scheduler
