// frmMain: the built-in import of Light-O-Rama version 1 sequences (".lms"). No menu item leads
// here; the command starts a new document and reads the file into it.

#include <algorithm>
#include <system_error>

#include "platform/app/file_io.h"
#include "platform/base/velkin_error.h"
#include "platform/forms/message_pump.h"
#include "vavoviruv/common/mod_error_handler.h"
#include "vavoviruv/common/mod_parameters.h"
#include "vavoviruv/common/mod_types.h"
#include "vavoviruv/document/frm_main.h"
#include "vavoviruv/document/lms_import.h"
#include "vavoviruv/document/mod_importers.h"
#include "vavoviruv/document/window_rules.h"

namespace forms = velkin::forms;
namespace doc = vavoviruv::document;

void frmMain::mnuImportLMS_Click() {
  const auto before = current_file_;
  mnuNew_Process(false);
  if (current_file_ == before) return;  // the open sequence was kept (a save that failed)
  const auto chosen =
      modImporters::AskImportFile("Light-O-Rama Sequences (*.lms) | *.lms", "*.lms");
  if (!chosen) return;
  State.RedrawBlocked = true;
  State.lGeneratingFrames = true;
  ImportLMS(modTypes::CutPathAfter(*chosen, ""));
  State.RedrawBlocked = false;
  State.lGeneratingFrames = false;
  State.VavoviruVeady = true;
  tmrRefreshGrid.set_Enabled(true);
}

void frmMain::ImportLMS(const std::string& path) {
  modErrorHandler::TraceEnter();
  modErrorHandler::TraceStep("Import LMS");
  // The imported sequence's video shows once the import is done, not over its progress.
  const PreviewAside aside(*this);
  frmStatus->set_Visible(true);
  frmStatus->widget()->raise();
  lblStatus->set_Caption("Importing .LMS Sequence File");
  lblSubStatus->set_Caption("Reading LMS file");

  // The whole file is read and checked before the empty sequence is given up.
  modImportLMS::LmsContent content;
  try {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (!ec && size > modImportLMS::kMaxFileBytes) {
      throw modImportLMS::LmsFormatError("it is larger than any sequence file");
    }
    const velkin::app::FileBytes bytes = velkin::app::ReadWholeFile(path);
    content = modImportLMS::ParseFile(
        std::string_view(reinterpret_cast<const char*>(bytes.data.get()), bytes.size));
  } catch (const std::exception& e) {
    const auto* ve = dynamic_cast<const velkin::VelkinError*>(&e);
    const std::string why = ve ? ve->description() : e.what();
    doc::LogQuietly("LMS import of " + path + " refused: " + why);
    frmStatus->set_Visible(false);
    forms::MsgBox("The file " + path + " cannot be imported: " + why + ".",
                  forms::vbOKOnly + forms::vbExclamation);
    modErrorHandler::TraceLeave();
    return;
  }

  lblSubStatus->set_Caption("Getting media file location from LMS file");
  std::string media = content.media;
  if (!modImporters::MediaAccepted(media)) {
    forms::MsgBox(
        "The media file for your sequence could not be located or is not in the proper format.  "
        "Please select the location of the audio/video media file.",
        forms::vbOKOnly);
    forms::FileDialogRequest request;
    request.filter = modImporters::MediaDialogFilter();
    request.title = "Locate Media File";
    request.initial_dir = modParameters::Params().AudioLocation;
    const auto located = forms::Dialogs().ShowOpen(request);
    if (!located || located->empty()) {
      current_file_->AVFile = "";
      frmStatus->set_Visible(false);
      forms::MsgBox(
          "You did not specify a media file location; your sequence can not be imported without "
          "a media file.",
          forms::vbOKOnly);
      modErrorHandler::TraceLeave();
      return;
    }
    media = modTypes::CutPathAfter(*located, "");
  }

  try {
    auto file = std::make_shared<VelkinData3::File>();
    file->Version = 1.1;
    file->AVFile = media;
    file->AutoRefresh = false;
    SetCurrentFile(file);
    lblSubStatus->set_Caption("Converting LMS events into QVS events");
    const std::vector<int32_t> times = modImportLMS::BuildSequence(*file, content);
    lblSubStatus->set_Caption("Initializing Media");
    // The song's length, none when it cannot be used: the events and snap points give the rest.
    file->Length = 0;
    InitWAV();

    lblStatus->set_Caption("Importing LMS File");
    lblSubStatus->set_Caption("Creating Snap Points");
    // Snap points before the channel check, so every channel closes on the last of them; an
    // event past the media's end lengthens the sequence as a new snap point does.
    auto& timeline = *file->Timeline();
    for (int32_t t : times) {
      timeline.Add(t);
      file->Length = std::max(file->Length, t);
    }
    timeline.Add(file->Length);
    lblSubStatus->set_Caption("Creating Indexes");
    CheckFixChannels();
    file->AutoRefresh = true;
    file->Bookmark()->Refresh(*file->Channels(), *file->Events());
  } catch (const velkin::VelkinError& e) {
    frmStatus->set_Visible(false);
    modErrorHandler::ReportError(e.number(), "frmMain.ImportLMS", e.description());
    modErrorHandler::TraceLeave();
    return;
  } catch (const std::exception& e) {
    frmStatus->set_Visible(false);
    modErrorHandler::ReportError(5, "frmMain.ImportLMS", e.what());
    modErrorHandler::TraceLeave();
    return;
  }
  frmStatus->set_Visible(false);
  modErrorHandler::TraceLeave();
}
