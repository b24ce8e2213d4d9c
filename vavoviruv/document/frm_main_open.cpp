// frmMain: Open, LoadFile, the save prompt and the compiled-data reader.

#include <cmath>
#include <filesystem>
#include <system_error>

#include "data_model/sequence_format.h"
#include "platform/base/velkin_error.h"
#include "platform/forms/message_pump.h"
#include "platform/forms/window_helpers.h"
#include "vavoviruv/common/mod_error_handler.h"
#include "vavoviruv/common/mod_parameters.h"
#include "vavoviruv/common/mod_types.h"
#include "vavoviruv/document/frm_main.h"
#include "vavoviruv/document/window_rules.h"
#include "vavoviruv/playback/playback_state.h"

namespace forms = velkin::forms;
namespace sf = VelkinData3::modSequenceFile;
using vavoviruv::document::PathOf;

namespace {

constexpr int32_t kHourglass = 11;
constexpr int32_t kSamplesPerSecond = 88200;
constexpr int32_t kDefaultViewSpan = 705600;

// The newest version this editor reads, compared as (major, minor).
bool NewerThanSupported(double version) {
  int32_t major = 0, minor = 0;
  try {
    sf::SplitVersion(version, major, minor);
  } catch (const velkin::VelkinError&) {
    return true;
  }
  return major > 1 || (major == 1 && minor > 1);
}

bool IsFolder(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_directory(path, ec);
}

}  // namespace

bool frmMain::PromptSave(bool offer_cancel) {
  // Only Yes or No answers it (Esc and the close leave it standing), so no key meant to back out
  // throws the changes away.
  const auto answer = forms::MsgBox(
      "The current file has changed since the last save, would you like to save it before "
      "continuing?",
      offer_cancel ? forms::vbYesNoCancel : forms::vbYesNo, "Prompt Save");
  if (answer == forms::vbCancel) return false;
  // A question ended by a stop signal was answered by nobody: the changes stay for the backup.
  if (ending_on_signal_) return false;
  if (answer == forms::vbYes) {
    mnuSave_Click();
    // A Yes whose save did not happen: the caller must not discard the document.
    if (State.EditCounter > current_file_->EditCount) return false;
  }
  return true;
}

bool frmMain::UnsavedChanges() {
  CountDrawingEdits();
  return State.EditCounter > current_file_->EditCount;
}

void frmMain::mnuOpen_Click() {
  EndRun("File > Open");
  State.InputEnabled = false;
  if (UnsavedChanges() && !PromptSave(false)) {
    State.InputEnabled = true;
    return;
  }
  auto& params = modParameters::Params();
  forms::FileDialogRequest request;
  request.filter = "Velkin Show Sequences (*.qvs) |*.qvs";
  request.title = "Open Sequence";
  request.file_name = OpenFolder() + "*.qvs";
  request.initial_dir = OpenFolder();
  const auto chosen = forms::Dialogs().ShowOpen(request);
  if (!chosen || chosen->empty()) {
    forms::MsgBox("Filename not specified... open failed!", forms::vbOKOnly);
  } else {
    const std::string folder = PathOf(*chosen);
    if (folder != params.OpenLocation) {
      params.OpenLocation = folder;
      try {
        modParameters::SaveParameters();
      } catch (const velkin::VelkinError& e) {
        vavoviruv::document::LogQuietly("Settings not saved: " + e.description());
      }
    }
    State.VavoviruVeady = false;
    LoadFile(modTypes::CutPathAfter(*chosen, ".qvs"), false, 0);
    State.VavoviruVeady = true;
  }
  State.InputEnabled = true;
}

void frmMain::EndDocumentOperation() {
  frmStatus->set_Visible(false);
  set_MousePointer(0);
  State.FileBusy = false;
  // A save during a run leaves the workspace backup waiting for the run's end, as Play set it.
  State.BackupSuppressed = State.PlayState >= 2;
  State.RedrawSuppressed = false;
}

bool frmMain::NothingToKeep() const {
  return !current_file_ ||
         (current_file_->Name.empty() && current_file_->Channels()->GetBounds() < 1 &&
          State.EditCounter <= current_file_->EditCount);
}

void frmMain::LoadFile(const std::string& file_name, bool no_prompt, int32_t file_type) {
  modErrorHandler::TraceEnter();
  modErrorHandler::TraceStep("Load File");
  EndRun("opening a file");
  const PreviewAside aside(*this);
  set_MousePointer(kHourglass);
  State.FileBusy = true;
  State.BackupSuppressed = true;
  // The file is read and checked in a File of its own: one that cannot be opened leaves the
  // open document, its undo data and the tool defaults as they were.
  bool taken = false;
  const auto tool_defaults = State.CommandDefaults;
  const auto keep_open_document = [&] {
    BindFileEvents(current_file_);
    State.CommandDefaults = tool_defaults;
    RestoreLoadedHistory(false);
  };
  // A document with nothing in it is replaced by the reset, which offers the wizard again.
  const auto refuse = [&](const std::string& message) {
    const bool reset = NothingToKeep() || taken;
    forms::MsgBox(message + (reset ? "  Velkin will reset." : "  The open sequence is kept."),
                  forms::vbOKOnly);
    if (reset) ResetApp();
  };
  try {
    pbrStatus->set_Min(0);
    pbrStatus->set_Max(5);
    pbrStatus->set_Value(0);
    lblStatus->set_Caption("Opening File");
    lblSubStatus->set_Caption("Opening File");
    frmStatus->set_Visible(true);
    frmStatus->widget()->raise();
    forms::DoEvents();

    auto file = std::make_shared<VelkinData3::File>();
    RestoreLoadedHistory(false);  // nothing of an earlier, failed load
    BindFileEvents(file);
    // Too new a file is refused before anything is written: the caches, "composed.tmp" among
    // them, stay the open document's.
    bool newer = false;
    file->Load(file_name, static_cast<VelkinData3::FileType>(file_type), nullptr,
               [&newer](double version) { return !(newer = NewerThanSupported(version)); });
    if (newer) {
      keep_open_document();
      EndDocumentOperation();
      const bool reset = NothingToKeep();
      forms::MsgBox(
          "The file you are opening was created with a newer version of Velkin than you are "
          "running.  You need to upgrade your version of Velkin before you can read this file.",
          forms::vbOKOnly);
      if (reset) ResetApp();
      modErrorHandler::TraceLeave();
      return;
    }
    SetCurrentFile(file);
    taken = true;
    // The recent tools come back only into a document the window keeps.
    RestoreLoadedHistory(true);

    bool media_present = modTypes::FileExists(file->AVFile);
    // A song chosen here in place of the stored one is a change the file does not hold yet.
    bool located = false;
    if (!media_present) {
      forms::MsgBox(IsFolder(file->AVFile)
                        ? "The audio/video file " + file->AVFile +
                              " named in the sequence file is a folder, not a song.  Please "
                              "select a new media file location."
                        : std::string("The audio/video file specified in the sequence file does "
                                      "not exist on this computer.  Please select a new media "
                                      "file location."),
                    forms::vbOKOnly);
      auto& params = modParameters::Params();
      forms::FileDialogRequest request;
      for (const char* ext : {"wav", "mpg", "avi", "wmv", "asf", "wma", "mp3"}) {
        modTypes::AddDialogFilter(request.filter, ext);
      }
      request.title = "Select Media File";
      request.file_name = params.AudioLocation + "*.wav";
      request.initial_dir = params.AudioLocation;
      const auto chosen = forms::Dialogs().ShowOpen(request);
      const std::string song = chosen ? modTypes::CutPathAfter(*chosen, "") : std::string();
      if (!song.empty() && IsFolder(song)) {
        // Not taken: the stored name stays, as when no file is chosen.
        forms::MsgBox("The audio/video file " + song +
                          " is a folder, not a song.  Your sequence will not be playable until "
                          "you select a file under File/Properties.",
                      forms::vbOKOnly);
      } else if (!song.empty()) {
        const std::string folder = PathOf(*chosen);
        if (folder != params.AudioLocation) {
          params.AudioLocation = folder;
          modParameters::SaveParameters();
        }
        file->AVFile = song;
        located = true;
        media_present = modTypes::FileExists(file->AVFile);
      } else {
        forms::MsgBox(
            "Filename not specified!  Your sequence will not be playable until you select a "
            "file under File/Properties.",
            forms::vbOKOnly);
      }
    }
    forms::WaitKeysReleased(true);

    // A missing media file is neither cached nor loaded; the stored path stays. So does one
    // that cannot be decoded: the user is told, and the sequence opens with its stored length.
    if (media_present) {
      pbrStatus->set_Value(4);
      lblSubStatus->set_Caption("Reading Audio File");
      forms::DoEvents();
      InitWAV();
    } else {
      ClearAudioView();  // not the song of the document before
    }
    frmStatus->set_Visible(false);
    forms::DoEvents();
    ReloadPicture();

    State.RedrawSuppressed = false;
    RefreshGrid(-1, false);
    State.VavoviruVeady = true;
    set_MousePointer(0);
    ShowDocumentCaption();

    State.EditCounter = file->EditCount;
    // The last run's time belongs to the document it played.
    lblTimeIndex->set_Caption("0:00.00");
    CheckFixChannels();
    if (State.CurrentTool == 14) cmdDoneLines_Click();

    // Loading counts as no edit, whatever the check and the drawing mode counted. A restored
    // backup holds work that may never have been saved, and a located song is not in the file:
    // either counts as changed until it is saved.
    const bool unsaved = file_type == VelkinData3::FileTypeBAK || located;
    State.EditCounter = file->EditCount + (unsaved ? 1 : 0);
    State.ChannelsShown = file->Height;
    State.ViewSpan = file->Width < kSamplesPerSecond ? kDefaultViewSpan : file->Width;
    State.FirstChannel = file->Top;
    State.ViewStart = file->Left;
    RefreshGrid(-1, false);

    // Told even without the summary: the names differ from the file's.
    if (const int32_t renamed = file->RenamedChannels(); renamed > 0) {
      forms::MsgBox(vavoviruv::document::RenamedChannelsNotice(renamed), forms::vbOKOnly,
                    "Channels Renamed");
    }
    if (!no_prompt) {
      forms::MsgBox("Opened " + std::to_string(file->Events()->GetBounds() + 1) + " events; " +
                        std::to_string(file->Timeline()->GetBounds() + 1) + " snap points; " +
                        std::to_string(file->Channels()->GetBounds()) + " channels.",
                    forms::vbOKOnly);
    }
    forms::WaitKeysReleased(true);
    State.FileBusy = false;
    State.BackupSuppressed = false;
    BackupWorkspace();
  } catch (const velkin::VelkinError& e) {
    if (!taken) keep_open_document();
    EndDocumentOperation();
    State.VavoviruVeady = true;
    vavoviruv::document::LogQuietly("Load of " + file_name + " failed: " + e.description());
    refuse("Error: The file could not be opened.  (code " + std::to_string(e.number()) + ")");
  } catch (const std::exception& e) {
    if (!taken) keep_open_document();
    EndDocumentOperation();
    State.VavoviruVeady = true;
    vavoviruv::document::LogQuietly("Load of " + file_name + " failed: " + e.what());
    refuse("Error: The file could not be opened.  (code 5)");
  }
  EndDocumentOperation();
  modErrorHandler::TraceLeave();
}

void frmMain::ShowDocumentCaption() {
  const auto& f = *current_file_;
  set_Caption("Velkin Vavoviruv - " + f.Title + "; " + f.Author + "(" + f.Name + ")");
}

void frmMain::oVelkinData_ComposeComplete() {
  // The bytes this compile made, not the file: a scheduler sharing the program folder may have
  // written its own show there since.
  State.ComposedEvents = modPlayback::MakeComposedShow(
      vavoviruv::document::ComposedRecords(events_file_->ComposedData()));
}
