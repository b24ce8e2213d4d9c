// frmMain: New, the File Properties command and the wiring of the document menus.

#include <cmath>

#include "platform/base/velkin_error.h"
#include "platform/forms/units.h"
#include "vavoviruv/common/mod_error_handler.h"
#include "vavoviruv/document/frm_file_properties.h"
#include "vavoviruv/document/frm_main.h"
#include "vavoviruv/editing/bulk_change.h"

namespace forms = velkin::forms;
using vavoviruv::document::kNoSongLength;

namespace {

// Replaces the open document with an empty one, runs the properties dialog and trims the
// placeholder end once a real length is known. A new file starts with kNoSongLength as its length,
// and DropPlaceholderLength later looks for a snap point and events at exactly that sample. The
// handlers work through current_file_ and State, so the new file has to be made current before the
// grid and channels are refreshed.
constexpr int32_t kNewViewWidth = 705600;

// In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int32_t Whole(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

}  // namespace

void frmMain::ConnectDocumentMenus() {
  mnuNew->Click.Connect([this] { mnuNew_Click(); });
  mnuOpen->Click.Connect([this] { mnuOpen_Click(); });
  mnuSave->Click.Connect([this] { mnuSave_Click(); });
  mnuSaveAs->Click.Connect([this] { mnuSaveAs_Click(); });
  mnuProperties->Click.Connect([this] { mnuProperties_Click(); });
  mnuImportChannels->Click.Connect([this] { mnuImportChannels_Click(); });
  mnuRefresh->Click.Connect([this] {
    // current_file_ is looked up at click time, so the handler follows whichever document is open
    // then.
    current_file_->Bookmark()->Refresh(*current_file_->Channels(), *current_file_->Events());
    RefreshGrid(-1, false);
  });
  tmrWorkspaceBackup.Tick.Connect([this] { tmrWorkspaceBackup_Timer(); });
  ConnectChannelBar();
}

void frmMain::mnuNew_Click() {
  mnuNew_Process(true);
  State.VavoviruVeady = true;
}

void frmMain::mnuNew_Process(bool show_properties) {
  modErrorHandler::TraceEnter();
  modErrorHandler::TraceStep("New");
  try {
    EndRun("File > New");
    // PromptSave also returns false when a chosen save did not happen; leaving here keeps the old
    // document, with nothing reset yet.
    if (UnsavedChanges() && !PromptSave(false)) {
      modErrorHandler::TraceLeave();
      return;
    }
    // Also over the properties box: the video it chooses shows when the box is done.
    const PreviewAside aside(*this);
    frmStatus->set_Visible(true);
    frmStatus->widget()->raise();
    lblStatus->set_Caption("Creating New File");
    lblSubStatus->set_Caption("");
    State.VavoviruVeady = false;

    auto file = std::make_shared<VelkinData3::File>();
    SetCurrentFile(file);
    file->Name = "";
    set_Caption("Velkin Vavoviruv - File Not Saved");

    const int32_t display_height = EDITOR_DISPLAY->Height();
    // One above the EditCount of 0 set below, so UnsavedChanges sees the new document as unsaved.
    State.EditCounter = 1;
    // Twips become pixels, then rows of 16: a height of 7200 at 15 twips per pixel is 480 pixels,
    // or 30 channels.
    State.ChannelsShown = Whole(display_height / double(forms::TwipsPerPixelY()) / 16.0);
    State.ViewSpan = 0;
    State.FirstChannel = 1;
    State.ViewStart = 0;

    const double text_height = EDITOR_DISPLAY->surface().TextHeight("Test");
    file->EditCount = 0;
    // A text height of zero would divide by zero, so Height becomes 0 instead.
    file->Height = text_height > 0 ? Whole(display_height / text_height * 0.8) : 0;
    file->Width = kNewViewWidth;
    file->Length = kNoSongLength;
    file->Author = "";
    file->AVFile = "";
    file->Left = 0;
    file->Top = 0;
    file->Name = "";
    file->Title = "";
    file->Version = 1.1;
    file->ImageBrightness = 100;

    ClearAudioView();
    CheckFixChannels();
    RefreshGrid(-1, false);
    frmStatus->set_Visible(false);

    if (show_properties) {
      frmFileProperties dialog(*this);
      dialog.close_box_disabled = true;
      // Points at a local object, so it must be null again before the dialog goes out of scope.
      properties_dialog_ = &dialog;
      dialog.Show(forms::vbModal, this);
      properties_dialog_ = nullptr;
    }
  } catch (const velkin::VelkinError& e) {
    // Unwinding has already destroyed the dialog, so the pointer is dropped before the error is
    // reported.
    properties_dialog_ = nullptr;
    modErrorHandler::ReportError(e.number(), "frmMain.mnuNew_Process", e.description());
  } catch (const std::exception& e) {
    properties_dialog_ = nullptr;
    modErrorHandler::ReportError(5, "frmMain.mnuNew_Process", e.what());
  }
  modErrorHandler::TraceLeave();
}

void frmMain::DropPlaceholderLength() {
  VelkinData3::File& file = *current_file_;
  if (file.Length >= kNoSongLength) return;  // no media length yet: the placeholder is the end
  auto& marks = *file.Timeline();
  const int32_t at = marks.FindLeft(kNoSongLength);
  // Only a snap point at exactly kNoSongLength counts; without one there is nothing to trim.
  if (at < 0 || marks.SampleNumber(at) != kNoSongLength) return;
  {
    vavoviruv::editing_detail::BulkChange bulk(file);
    auto& events = *file.Events();
    // Counting down keeps the indexes still to be visited valid after a removal.
    for (int32_t i = events.GetBounds(); i >= 0; --i) {
      if (events.SampleNumber(i) == kNoSongLength) events.Remove(i);
    }
    marks.Remove(at);
  }
  // A snap point the user put past the song keeps the sequence that long.
  const int32_t last = marks.GetBounds() < 0 ? 0 : marks.SampleNumber(marks.GetBounds());
  // With a Length of 1000 and a last snap point at 1200, Length becomes 1200; a last point at 800
  // leaves it at 1000.
  if (file.Length < last) file.Length = last;
  // Every channel closes at the real end instead.
  CheckFixChannels();
}

void frmMain::mnuProperties_Click() {
  EndRun("File > Properties");  // the properties change the media the run plays
  frmFileProperties dialog(*this);
  properties_dialog_ = &dialog;
  dialog.Show(forms::vbModal, this);
  properties_dialog_ = nullptr;
}
