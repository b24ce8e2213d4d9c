#pragma once

// "Select Schedule": takes the loop list of another schedule item into the item editor.

#include <functional>
#include <vector>

#include "platform/forms/command_button.h"
#include "platform/forms/form.h"
#include "platform/forms/frame.h"
#include "platform/forms/list_box.h"
#include "scheduler/schedule_item_editor.h"

namespace velkin::scheduler {

class frmAnotherSchedule : public forms::Form {
 public:
  // `changed` runs after Done has replaced the editor's list.
  frmAnotherSchedule(const ScheduleStore& store, ScheduleItemEditor& editor,
                     std::function<void()> changed);

  forms::Frame fraSchedules;
  forms::ListBox lstSchedules;
  forms::CommandButton cmdDone;

  // Replaces the editor's loop list with the selected item's; nothing selected, or an item
  // without a list file, changes nothing. The dialog stays open.
  void cmdDone_Click();

 protected:
  void Form_Load() override;

 private:
  const ScheduleStore& store_;
  ScheduleItemEditor& editor_;
  std::function<void()> changed_;
  std::vector<OtherScheduleEntry> entries_;
};

}  // namespace velkin::scheduler
