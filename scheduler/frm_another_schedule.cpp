/*
 * Lists the other schedule items and copies the chosen one's loop list into the editor. Form_Load
 * fills the list box and entries_ in the same order, so a row's index also finds its key.
 */
#include "scheduler/frm_another_schedule.h"

namespace velkin::scheduler {

// The list box is built on the frame's widget, so fraSchedules must stay declared before
// lstSchedules.
frmAnotherSchedule::frmAnotherSchedule(const ScheduleStore& store, ScheduleItemEditor& editor,
                                       std::function<void()> changed)
    : fraSchedules(widget()),
      lstSchedules(fraSchedules.widget()),
      cmdDone(widget(), "Done"),
      store_(store),
      editor_(editor),
      changed_(std::move(changed)) {
  set_Caption("Select Schedule");
  set_BorderStyle(forms::vbFixedDialog);
  Move(0, 0, 4725, 4215);
  fraSchedules.Move(120, 60, 4365, 3030);
  lstSchedules.Move(120, 240, 4125, 2640);
  cmdDone.Move(3285, 3240, 1200, 405);
  cmdDone.Click.Connect([this] { cmdDone_Click(); });
}

void frmAnotherSchedule::Form_Load() {
  entries_ = OtherScheduleEntries(store_);
  lstSchedules.Clear();
  for (const auto& e : entries_) lstSchedules.AddItem(e.text);
}

void frmAnotherSchedule::cmdDone_Click() {
  const int32_t i = lstSchedules.ListIndex();
  if (i < 0 || static_cast<size_t>(i) >= entries_.size()) return;
  // The callback may be empty, and runs only after a copy that reports success.
  if (editor_.CopyListFrom(entries_[static_cast<size_t>(i)].key) && changed_) changed_();
}

}  // namespace velkin::scheduler
