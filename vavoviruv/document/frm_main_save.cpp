// frmMain: Save, Save As and the workspace backup.

#include <filesystem>
#include <optional>

#include "data_model/sequence_format.h"
#include "platform/base/velkin_error.h"
#include "platform/forms/message_pump.h"
#include "platform/forms/window_helpers.h"
#include "vavoviruv/common/mod_error_handler.h"
#include "vavoviruv/common/mod_parameters.h"
#include "vavoviruv/common/mod_types.h"
#include "vavoviruv/document/frm_main.h"
#include "vavoviruv/document/window_rules.h"

namespace forms = velkin::forms;
namespace sf = VelkinData3::modSequenceFile;
using vavoviruv::document::HistoryEntry;
using vavoviruv::document::PathOf;

namespace {

constexpr int32_t kHourglass = 11;
constexpr char kBackupFile[] = "workspace.bak";

bool HasExtension(const std::string& path) {
  const std::filesystem::path p(path);
  return p.has_extension() && p.stem() != "";
}

}  // namespace

void frmMain::mnuSave_Click() {
  if (current_file_->Name.empty()) {
    mnuSaveAs_Click();
    return;
  }
  State.VavoviruVeady = false;
  SaveSequence(current_file_->Name, false, false);
  State.VavoviruVeady = true;
}

void frmMain::mnuSaveAs_Click() {
  auto& params = modParameters::Params();
  forms::FileDialogRequest request;
  request.filter = "Velkin Show Sequences (*.qvs) |*.qvs";
  request.title = "Save Sequence As";
  request.file_name = params.SaveLocation + "*.qvs";
  request.initial_dir = params.SaveLocation;
  request.confirm_overwrite = false;  // SaveSequence asks
  auto chosen = forms::Dialogs().ShowSave(request);
  if (!chosen || chosen->empty()) {
    forms::MsgBox("Filename not specified... show was not saved!", forms::vbOKOnly);
    return;
  }
  // A bare name gets the sequence extension, as the dialog would add it.
  if (!HasExtension(*chosen)) *chosen += ".qvs";
  const std::string folder = PathOf(*chosen);
  if (folder != params.SaveLocation) {
    params.SaveLocation = folder;
    try {
      modParameters::SaveParameters();
    } catch (const velkin::VelkinError& e) {
      vavoviruv::document::LogQuietly("Settings not saved: " + e.description());
    }
  }
  State.VavoviruVeady = false;
  SaveSequence(modTypes::CutPathAfter(*chosen, ".qvs"), true, false);
  State.VavoviruVeady = true;
}

std::vector<HistoryEntry> frmMain::HistoryEntries() const {
  std::vector<HistoryEntry> out;
  if (cmdHistory.Count() == 0) return out;
  // Every index from the template to the highest, read without touching CurrentCommand.
  for (int32_t i = 0; i <= cmdHistory.UBound(); ++i) {
    if (!cmdHistory.Exists(i)) {
      out.push_back({});
      continue;
    }
    const vavoviruv::Button& b = cmdHistory(i);
    out.push_back({b.Record(), b.Setting()});
  }
  return out;
}

bool frmMain::SaveSequence(const std::string& file_name, bool prompt_overwrite, bool silent) {
  modErrorHandler::TraceEnter();
  modErrorHandler::TraceStep("Save");
  auto file = current_file_;
  if (file->Channels()->GetBounds() < 1) {
    if (!silent) {
      forms::MsgBox(
          "The file doesn't contain any channels.  The file must have at least one channel in "
          "order to save.  The file was not saved.",
          forms::vbOKOnly);
    }
    modErrorHandler::TraceLeave();
    return false;
  }
  if (prompt_overwrite && modTypes::FileExists(file_name)) {
    // No is the default: a Return or Space meant for something else keeps the other file.
    if (forms::MsgBox("File already exists.  Overwrite?", forms::vbYesNo + forms::vbDefaultButton2,
                      "File Already Exists") != forms::vbYes) {
      modErrorHandler::TraceLeave();
      return false;
    }
  }
  bool saved = false;
  // The header keeps its old values when the save fails, so the document is as it was.
  const std::string old_name = file->Name;
  const int32_t old_edit_count = file->EditCount;
  const int32_t old_height = file->Height, old_width = file->Width;
  const int32_t old_top = file->Top, old_left = file->Left;
  const double old_version = file->Version;
  try {
    if (!silent) set_MousePointer(kHourglass);
    forms::DoEvents();
    forms::WaitKeysReleased(true);
    std::optional<PreviewAside> aside;
    aside.emplace(*this);
    frmStatus->set_Visible(true);
    frmStatus->widget()->raise();
    lblStatus->set_Caption("Saving File");
    lblSubStatus->set_Caption("");
    State.RedrawSuppressed = true;
    State.BackupSuppressed = true;
    State.FileBusy = true;

    vavoviruv::document::WriteToolTables(State.CommandDefaults, HistoryEntries());

    file->Name = file_name;
    CountDrawingEdits();  // the drawing saved is no longer a change
    file->EditCount = State.EditCounter;
    file->Height = State.ChannelsShown;
    file->Width = State.ViewSpan;
    file->Version = 1.1;
    file->Top = State.FirstChannel;
    file->Left = State.ViewStart;
    file->Save(file_name, VelkinData3::FileTypeQVS);
    saved = true;

    for (const char* cache : {sf::kEventCache, sf::kDataCache, sf::kChannelCache,
                              sf::kVectorCache}) {
      modParameters::DeleteFileQuiet(sf::CachePath(cache));
    }
    ShowDocumentCaption();
    set_MousePointer(0);
    frmStatus->set_Visible(false);
    aside.reset();  // the preview is back before the saved file is told
    if (!silent) {
      // Events the file cannot hold were left out, and the user was told so before.
      forms::MsgBox("File Saved: " + std::to_string(vavoviruv::document::SavedEventCount(*file)) +
                        " events; " + std::to_string(file->Timeline()->GetBounds() + 1) +
                        " snap points; " + std::to_string(file->Channels()->GetBounds()) +
                        " channels.",
                    forms::vbOKOnly);
    }
    forms::WaitKeysReleased(true);
  } catch (const std::exception& e) {
    if (!saved) {
      file->Name = old_name;
      file->EditCount = old_edit_count;
      file->Height = old_height;
      file->Width = old_width;
      file->Top = old_top;
      file->Left = old_left;
      file->Version = old_version;
    }
    EndDocumentOperation();
    // A failed save never resets: the document and the old file stay, the error is shown.
    const auto* ve = dynamic_cast<const velkin::VelkinError*>(&e);
    const int32_t number = ve ? ve->number() : 5;
    const std::string description = ve ? ve->description() : e.what();
    vavoviruv::document::LogQuietly("Save of " + file_name + " failed (" + std::to_string(number) +
                               "): " + description);
    forms::MsgBox("Error: The file was not saved.  (code " + std::to_string(number) + ")  " +
                      description,
                  forms::vbOKOnly + forms::vbExclamation);
  }
  EndDocumentOperation();
  modErrorHandler::TraceLeave();
  return saved;
}

bool frmMain::BackupWorkspace() {
  // Once the end on a stop signal has logged what the backup holds, it holds that: an operation
  // still unwinding below the unload writes none.
  if (State.BackupSuppressed || signal_backup_told_ || !current_file_ ||
      current_file_->Channels()->GetBounds() < 1) {
    return false;
  }
  bool written = false;
  modErrorHandler::TraceEnter();
  modErrorHandler::TraceStep("Backup Workspace");
  try {
    set_MousePointer(kHourglass);
    lblStatus->set_Caption("Backing up workspace");
    lblSubStatus->set_Caption("");
    forms::DoEvents();
    vavoviruv::document::WriteToolTables(State.CommandDefaults, HistoryEntries());
    current_file_->Save((ProgramFolder() / kBackupFile).string(), VelkinData3::FileTypeBAK);
    written = true;
  } catch (const std::exception& e) {
    // A failed backup is logged and shown; the document and the old backup stay.
    const auto* ve = dynamic_cast<const velkin::VelkinError*>(&e);
    const std::string description = ve ? ve->description() : e.what();
    vavoviruv::document::LogQuietly("Workspace backup failed: " + description);
    forms::MsgBox("Error: The workspace backup could not be written.  " + description,
                  forms::vbOKOnly + forms::vbExclamation);
  }
  set_MousePointer(0);
  modErrorHandler::TraceLeave();
  return written;
}

void frmMain::tmrWorkspaceBackup_Timer() {
  if (++backup_ticks_ < 5) return;
  backup_ticks_ = 0;
  BackupWorkspace();
}
