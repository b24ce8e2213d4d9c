// frmMain: the current document and the events of its File.

#include "platform/forms/message_pump.h"
#include "vavoviruv/document/frm_main.h"
#include "vavoviruv/document/media_window.h"
#include "vavoviruv/document/window_rules.h"

void frmMain::SetCurrentFile(std::shared_ptr<VelkinData3::File> file) {
  const bool replaced = file != current_file_;
  current_file_ = std::move(file);
  // Snapshots of another document must never be written into this one.
  if (undo) undo->Clear();
  // The recent tools are the document's own: another one starts with none (a load then brings
  // back those it stored).
  if (replaced && current_file_) ClearRecentTools();
  // So are the selection and the play range: cells and times of another document, on which a
  // command would act though the user never chose them in this one.
  if (replaced && current_file_) {
    State.GridSelection = {};
    State.DrawnSelection = {};
    State.PlayRange = {};
    // Nothing of the last document stays on screen: its cell highlight, or the preview of its
    // video over a document that has none (a loaded video shows its own).
    State.ActiveCellRect = {};
    if (shpActiveCell) {
      shpActiveCell->Move(-400, shpActiveCell->Top(), 100, shpActiveCell->Height());
    }
    if (!vavoviruv::document::IsVideoName(current_file_->AVFile)) HideVideoPreview();
    // A grid run leaves its last page as the grid's and the ruler's picture, which each clear
    // of the box shows again: the reset's cleared window came up with the old events on it.
    for (velkin::forms::PictureBox* box : {EDITOR_DISPLAY.get(), EDITOR_TIMELINE.get()}) {
      if (box && box->Picture()) box->set_Picture(nullptr);
    }
  }
  // The last run's time belongs to the document it played.
  if (current_file_ && lblTimeIndex) lblTimeIndex->set_Caption("0:00.00");
  BindFileEvents(current_file_);
}

void frmMain::BindFileEvents(const std::shared_ptr<VelkinData3::File>& file) {
  // Events of a replaced File must reach no handler: disconnect before binding the new one.
  if (events_file_) {
    events_file_->StatusChange.Disconnect(status_id_);
    events_file_->Progress.Disconnect(progress_id_);
    events_file_->ComposeComplete.Disconnect(compose_id_);
    events_file_->UnplayableEventsFound.Disconnect(unplayable_id_);
    events_file_->ToolInitialize.Disconnect(tool_init_id_);
    events_file_->HistoryInitialize.Disconnect(history_init_id_);
  }
  events_file_ = file;
  status_id_ = progress_id_ = compose_id_ = unplayable_id_ = tool_init_id_ = history_init_id_ = 0;
  if (!events_file_) return;
  status_id_ =
      events_file_->StatusChange.Connect([this](std::string& text) { oVelkinData_StatusChange(text); });
  progress_id_ = events_file_->Progress.Connect([this](double& p) { oVelkinData_Progress(p); });
  compose_id_ = events_file_->ComposeComplete.Connect([this] { oVelkinData_ComposeComplete(); });
  unplayable_id_ = events_file_->UnplayableEventsFound.Connect(
      [this](int32_t events, int32_t channels) { oVelkinData_UnplayableEventsFound(events, channels); });
  tool_init_id_ = events_file_->ToolInitialize.Connect(
      [this](int32_t& id, int32_t& start, int32_t& end, std::vector<int32_t>& parameters) {
        oVelkinData_ToolInitialize(id, start, end, parameters);
      });
  history_init_id_ = events_file_->HistoryInitialize.Connect(
      [this](int32_t& id, int32_t& start, int32_t& end, std::vector<int32_t>& parameters) {
        oVelkinData_HistoryInitialize(id, start, end, parameters);
      });
}

void frmMain::oVelkinData_StatusChange(const std::string& status_text) {
  lblSubStatus->set_Caption(status_text);
  velkin::forms::DoEvents();
}

void frmMain::oVelkinData_Progress(double percent) {
  pbrStatus->set_Min(0);
  pbrStatus->set_Max(100);
  pbrStatus->set_Value(vavoviruv::document::ProgressValue(percent));
  velkin::forms::DoEvents();
}
