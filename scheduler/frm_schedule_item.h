#pragma once

#include <array>
#include <functional>
#include <memory>

#include "platform/forms/check_box.h"
#include "platform/forms/combo_box.h"
#include "platform/forms/command_button.h"
#include "platform/forms/form.h"
#include "platform/forms/label.h"
#include "platform/forms/list_box.h"
#include "platform/forms/text_box.h"
#include "scheduler/schedule_item_editor.h"

namespace velkin::scheduler {

// The modal schedule item editor over ScheduleItemEditor.
class frmScheduleItem : public forms::Form {
 public:
  struct Host {
    ScheduleStore* store;
    std::string open_location;  // where the file dialog starts
    std::function<void(const std::string&)> check_media;  // the media check before a save
    std::function<void(const std::string&)> set_status;   // the main window's status
    std::function<void()> clear_status;  // clears both of the main window's status labels
    // Runs a command that may open a window, now or once the main window lets it (a show's
    // set-up would be held by the window); dropped if the QObject goes first.
    std::function<void(QObject*, std::function<void()>)> open_window;
  };
  explicit frmScheduleItem(Host host);

  // Prepares a new item for `day`, or an existing one; then Show(vbModal).
  void InitializeNew(Day day);
  bool InitializeExisting(const std::string& key);
  // True when the store changed.
  bool Changed() const { return changed_; }

  forms::Label lblShowName, lblStartDate, lblEndDate, lblDows, lblStartTime, lblEndTime, lblOpener,
      lblLoop, lblCloser;
  forms::TextBox txtShowName, dtStartDate, dtEndDate;
  std::array<std::unique_ptr<forms::CheckBox>, 7> chkDows;
  forms::ComboBox cboStartTime, cboEndTime;
  forms::TextBox txtOpener, txtCloser;
  forms::CommandButton cmdBrowseOpener, cmdBrowseCloser;
  forms::ListBox lstSequences;
  forms::CommandButton cmdAddSequence, cmdDeleteSequence, cmdMoveUp, cmdMoveDown;
  forms::CheckBox chkSeamless;
  forms::CommandButton cmdRemoveItem, cmdCancel, cmdSave;
  // "Load from another schedule": kept hidden, its enabled state kept up to date.
  forms::CommandButton frmOtherSchedule;

  void cmdSave_Click();
  void cmdRemoveItem_Click();
  void cmdAddSequence_Click();
  void frmOtherSchedule_Click();

 private:
  void ShowModel();
  void TakeModel();
  void RefreshList(int32_t select);
  std::optional<std::string> Browse();
  // A click handler that goes through the host's open_window.
  std::function<void()> Opens(std::function<void()> command);

  Host host_;
  ScheduleItemEditor editor_;
  bool changed_ = false;
};

// The title a sequence file lists under (its header Title, or empty).
std::string ReadSequenceTitle(const std::string& path);

}  // namespace velkin::scheduler
