// frmMain: the classic (".wcq") sequence import and the channel table of a record-set file. No
// menu item leads to either.

#include <algorithm>

#include "data_model/recordset.h"
#include "platform/base/velkin_error.h"
#include "platform/forms/message_pump.h"
#include "platform/forms/window_helpers.h"
#include "vavoviruv/common/mod_error_handler.h"
#include "vavoviruv/common/mod_parameters.h"
#include "vavoviruv/common/mod_types.h"
#include "vavoviruv/document/classic_import.h"
#include "vavoviruv/document/frm_main.h"
#include "vavoviruv/document/mod_importers.h"
#include "vavoviruv/document/window_rules.h"

namespace forms = velkin::forms;
namespace doc = vavoviruv::document;

namespace {
constexpr int32_t kHourglass = 11;
constexpr int32_t kViewSpan = 705600;

// The setting is a reference into the shared parameters, so it has to be assigned before they are
// saved. An unchanged folder costs no write, and a failed write is logged without stopping the
// import.
void SaveLocation(std::string& setting, const std::string& folder) {
  if (folder == setting) return;
  setting = folder;
  try {
    modParameters::SaveParameters();
  } catch (const std::exception& e) {
    doc::LogQuietly(std::string("Settings not saved: ") + e.what());
  }
}
}  // namespace

void frmMain::mnuWCQImport_Click() {
  // Holding the old File keeps its address from being reused, so the comparison after
  // mnuNew_Process reliably tells whether a new document took its place.
  const auto before = current_file_;
  mnuNew_Process(false);
  if (current_file_ == before) return;  // the open sequence was kept (a save that failed)
  auto& params = modParameters::Params();
  forms::FileDialogRequest request;
  request.filter = "Drovemark Classic Sequences (*.wcq) | *.wcq";
  request.title = "Import Sequence";
  request.file_name = params.ImportLocation + "*.wcq";
  request.initial_dir = params.ImportLocation;
  const auto chosen = forms::Dialogs().ShowOpen(request);
  // The dialog can hand back the proposed pattern itself, the import folder plus "*.wcq", which
  // names no file and counts as no choice. The new empty document stays open in that case.
  if (!chosen || chosen->empty() || *chosen == request.file_name) {
    forms::MsgBox("File Not Found!", forms::vbOKOnly);
    return;
  }
  // Whatever way the import ends, the flags and the pointer come back.
  struct Ending {
    frmMain& w;
    // Runs at each return below, including the one in the catch block. The returns above need no
    // such cleanup, as none of these flags has been set by then.
    ~Ending() {
      w.State.lGeneratingFrames = false;
      w.State.RedrawSuppressed = false;
      w.State.BackupSuppressed = false;
      w.State.FileBusy = false;
      w.frmStatus->set_Visible(false);
      w.set_MousePointer(0);
    }
  } ending{*this};
  State.lGeneratingFrames = true;
  SaveLocation(params.ImportLocation, doc::PathOf(*chosen));
  const std::string path = modTypes::CutPathAfter(*chosen, "");

  forms::FileDialogRequest media_request;
  media_request.filter = modImporters::MediaDialogFilter();
  media_request.title = "Audio/Video File For This Sequence";
  media_request.file_name = params.AudioLocation + "*.wav";
  media_request.initial_dir = params.AudioLocation;
  const auto located = forms::Dialogs().ShowOpen(media_request);
  // A cancelled choice is no media, not the folder's "*.wav".
  std::string media;
  if (located && !located->empty() && *located != media_request.file_name) {
    media = modTypes::CutPathAfter(*located, "");
    SaveLocation(params.AudioLocation, doc::PathOf(*located));
  }

  set_MousePointer(kHourglass);
  State.RedrawSuppressed = true;
  State.BackupSuppressed = true;
  State.FileBusy = true;
  try {
    // The song's length, none when it cannot be used: the events give the rest.
    current_file_->AVFile = media;
    // InitWAV works on the current document, here still the empty one from mnuNew_Process, so the
    // media name is set on it first. Length starts at 0 and is read back only if InitWAV succeeds;
    // otherwise media_length is 0.
    current_file_->Length = 0;
    const int32_t media_length = InitWAV() ? current_file_->Length : 0;
    VelkinData3::Recordset classic;
    classic.Open(path);  // persisted record sets are read as ADTG; anything else is refused
    auto file = std::make_shared<VelkinData3::File>();
    file->Version = 1.1;
    file->AVFile = media;
    // Built in a File of its own, which becomes the document only when complete. If reading or
    // building throws, SetCurrentFile is not reached and no half-built sequence is shown.
    doc::BuildClassicSequence(*file, classic, media_length);
    SetCurrentFile(file);
  } catch (const std::exception& e) {
    const auto* ve = dynamic_cast<const velkin::VelkinError*>(&e);
    const std::string why = ve ? ve->description() : e.what();
    doc::LogQuietly("Classic import of " + path + " refused: " + why);
    forms::MsgBox("The file " + path + " cannot be imported as a classic sequence: " + why + ".",
                  forms::vbOKOnly + forms::vbExclamation);
    return;
  }
  // Read after SetCurrentFile, so it counts the imported channels and not those of the empty
  // document.
  const int32_t count = current_file_->Channels()->GetBounds();
  State.ViewStart = 0;
  State.ViewSpan = kViewSpan;
  State.FirstChannel = 1;
  State.ChannelsShown = count;
  // Ending would reset these only when the function returns, but the redraw just below and the
  // optional channel import need them cleared now.
  State.RedrawSuppressed = false;
  State.BackupSuppressed = false;
  State.FileBusy = false;
  ReloadPicture();
  RefreshGrid(-1, false);
  set_MousePointer(0);

  if (forms::MsgBox("Classic files do not contain detailed channel information (colors, "
                    "descriptions, etc.)  Do you want to import the channel setup from another "
                    "file?",
                    forms::vbYesNo, "Import Channels?") == forms::vbYes) {
    // This runs the whole menu command with its own file dialog, and may end without importing
    // anything. The lines after it apply either way.
    mnuImportChannels_Click();
    // The number of channels may have changed, so it is read again and capped: 100 channels show
    // 64, while 20 show all 20.
    State.ChannelsShown = std::min(current_file_->Channels()->GetBounds(), 64);
    InsertEventLine(0, true);
  }
  // Must follow the channel import, which adds 1 to the counter when it succeeds.
  State.EditCounter = 0;
  forms::MsgBox(doc::ClassicSummary(*current_file_), forms::vbOKOnly);
  forms::WaitKeysReleased(true);
  set_Caption("Velkin Vavoviruv - " + current_file_->Title + "; " + current_file_->Author +
              "( File Not Saved )");
  // Set on the completed path alone; the early returns leave it as it was.
  State.VavoviruVeady = true;
}

// Changes the open document in place, and does not put a new File in its place as the classic
// import does. The table is opened first, so one that fails to open leaves the channels untouched.
void frmMain::ImportChannelsFromRecordset(const std::string& file_name) {
  modErrorHandler::Guarded("Import Channels", "frmMain.ImportChannelsFromRecordset", [&] {
    VelkinData3::Recordset layout;
    layout.Open(file_name);
    const int32_t renamed = doc::ImportChannelsFromRecordset(*current_file_, layout);
    ReloadPicture();
    RefreshGrid(-1, false);
    // The notice appears after the redraw, so the new names are already on the buttons behind it.
    // With 0 renamed there is no message.
    if (renamed > 0) {
      forms::MsgBox(doc::RenamedChannelsNotice(renamed), forms::vbOKOnly, "Channels Renamed");
    }
  });
}
