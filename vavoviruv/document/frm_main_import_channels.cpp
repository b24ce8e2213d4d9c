// frmMain: the channel import from another sequence file.

#include "platform/base/velkin_error.h"
#include "platform/forms/message_pump.h"
#include "platform/forms/window_helpers.h"
#include "vavoviruv/common/mod_error_handler.h"
#include "vavoviruv/common/mod_parameters.h"
#include "vavoviruv/common/mod_types.h"
#include "vavoviruv/document/channel_import.h"
#include "vavoviruv/document/frm_main.h"
#include "vavoviruv/document/window_rules.h"

namespace forms = velkin::forms;
namespace doc = vavoviruv::document;

namespace {
constexpr int32_t kHourglass = 11;
}  // namespace

// The run is ended before anything else, so the channels do not change under a playing sequence. A
// cancelled dialog and an empty name both end here with the same message, and the settings stay as
// they were.
void frmMain::mnuImportChannels_Click() {
  EndRun("Import Channels");
  auto& params = modParameters::Params();
  forms::FileDialogRequest request;
  request.filter = "Velkin Show Sequences (*.qvs) |*.qvs";
  request.title = "Import Channels From";
  request.file_name = OpenFolder() + "*.qvs";
  request.initial_dir = OpenFolder();
  const auto chosen = forms::Dialogs().ShowOpen(request);
  if (!chosen || chosen->empty()) {
    forms::MsgBox("Filename not specified... open failed!", forms::vbOKOnly);
    return;
  }
  const std::string folder = doc::PathOf(*chosen);
  if (folder != params.OpenLocation) {
    params.OpenLocation = folder;
    try {
      modParameters::SaveParameters();
    } catch (const std::exception& e) {
      // Failing to store the folder is no reason to give up the import, so it is just logged. The
      // new folder still applies in memory.
      doc::LogQuietly(std::string("Settings not saved: ") + e.what());
    }
  }
  ImportChannels(modTypes::CutPathAfter(*chosen, ""));
}

void frmMain::ImportChannels(const std::string& file_name) {
  modErrorHandler::TraceEnter();
  modErrorHandler::TraceStep("Import Channels");
  // Preset before the options dialog opens, so 1 stands if the dialog does not change it.
  ImportChannelsOption = 1;
  ShowImportChannelOptions();
  frmStatus->set_Visible(true);
  frmStatus->widget()->raise();
  pbrStatus->set_Max(100);
  pbrStatus->set_Min(0);
  pbrStatus->set_Value(0);
  lblStatus->set_Caption("Importing Channels From File");
  lblSubStatus->set_Caption("Opening File");
  // Kept for EndImport, which both ways out call to bring back the shape the window had before.
  const int32_t pointer = MousePointer();
  set_MousePointer(kHourglass);
  State.FileBusy = true;
  State.BackupSuppressed = true;
  doc::ImportResult result;
  try {
    // The source is read whole before the open sequence changes at all.
    VelkinData3::File source;
    source.Load(file_name, VelkinData3::FileTypeQVS);
    doc::ImportProgress progress;
    progress.status = [this](const std::string& text) { lblSubStatus->set_Caption(text); };
    progress.percent = [this](int32_t value) {
      pbrStatus->set_Value(value);
      // Lets the window handle its messages while the import holds the thread, so the bar can
      // repaint. FileBusy is already set by then, as other handlers may run in here.
      forms::DoEvents();
    };
    // Keeps the cast to ImportMatch within 1 to 3. An option of 0 or 4, for example, is treated as
    // 1.
    const int32_t mode = ImportChannelsOption >= 1 && ImportChannelsOption <= 3
                             ? ImportChannelsOption
                             : 1;
    result = doc::ImportChannelSetup(*current_file_, source,
                                     static_cast<doc::ImportMatch>(mode), progress);
    CheckFixChannels();
    ++State.EditCounter;  // a changed channel set-up is worth saving
  } catch (const std::exception& e) {
    // Shown without a reset, which would throw the open sequence away; what changed stays.
    const auto* ve = dynamic_cast<const velkin::VelkinError*>(&e);
    // An error that is not a VelkinError has no number of its own and is reported as 5.
    const int32_t number = ve ? ve->number() : 5;
    const std::string description = ve ? ve->description() : e.what();
    doc::LogQuietly("Channel import from " + file_name + " failed (" + std::to_string(number) +
                    "): " + description);
    // Comes before the message, so that the status panel and the hourglass are gone while the user
    // reads it.
    EndImport(pointer);
    forms::MsgBox("Error: The channels could not be imported.  (code " + std::to_string(number) +
                      ")  " + description,
                  forms::vbOKOnly + forms::vbExclamation);
    modErrorHandler::TraceLeave();
    return;
  }
  EndImport(pointer);
  if (!result.not_placed.empty()) {
    std::string names;
    // The separator is put before every name but the first: A and B give "A, B".
    for (const std::string& n : result.not_placed) names += (names.empty() ? "" : ", ") + n;
    forms::MsgBox("No free address was left on networks 1 to 32 for: " + names + ".",
                  forms::vbOKOnly + forms::vbExclamation);
  }
  forms::WaitKeysReleased(true);
  RefreshChannelButtons(false);
  forms::DoEvents();
  RefreshGrid(-1, false);
  // The grid has just been drawn directly; this asks for a further pass from the timer once the
  // handler is done.
  tmrRefreshGrid.set_Enabled(true);
  modErrorHandler::TraceLeave();
}

// Undoes what ImportChannels set up before its try block. A flag or control added there has to be
// reset here as well, since the failure and the success path both rely on it.
void frmMain::EndImport(int32_t pointer) {
  frmStatus->set_Visible(false);
  set_MousePointer(pointer);
  State.FileBusy = false;
  State.BackupSuppressed = false;
}
