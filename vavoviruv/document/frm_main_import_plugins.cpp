// frmMain: the host of the importer plug-ins, which turn other programs' sequences into a new
// document.

#include <algorithm>
#include <cmath>
#include <variant>

#include "importers/shared/importer.h"
#include "platform/base/number_text.h"
#include "platform/base/velkin_error.h"
#include "platform/forms/message_pump.h"
#include "platform/forms/units.h"
#include "platform/forms/window_helpers.h"
#include "platform/object/prog_id_registry.h"
#include "vavoviruv/common/mod_error_handler.h"
#include "vavoviruv/common/mod_parameters.h"
#include "vavoviruv/common/mod_types.h"
#include "vavoviruv/document/frm_main.h"
#include "vavoviruv/document/mod_importers.h"
#include "vavoviruv/document/window_rules.h"

namespace forms = velkin::forms;
namespace doc = vavoviruv::document;
using velkin::importers::ImporterValue;

namespace {

constexpr int32_t kHourglass = 11;
constexpr int32_t kImportViewSpan = 705600;

// The window as the plug-in sees it: messages reach ImporterMessage, and the plug-in's own
// pumping lets the status frame repaint.
class PluginHost : public velkin::importers::ImporterHost {
 public:
  explicit PluginHost(frmMain& window) : window_(window) {}
  void ImporterMessage(const std::string& method, const ImporterValue& value) override {
    window_.ImporterMessage(method, value);
  }
  void PumpEvents() override { forms::DoEvents(); }

 private:
  frmMain& window_;
};

std::string ValueText(const ImporterValue& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  if (const auto* whole = std::get_if<int16_t>(&value)) return std::to_string(*whole);
  return velkin::text::FormatDouble(std::get<double>(value));
}

bool ValueNumber(const ImporterValue& value, double& out) {
  if (const auto* whole = std::get_if<int16_t>(&value)) {
    out = *whole;
    return true;
  }
  if (const auto* d = std::get_if<double>(&value)) {
    out = *d;
    return true;
  }
  return velkin::text::ParseDouble(std::get<std::string>(value), out);
}

}  // namespace

void frmMain::ImporterMessage(const std::string& method, const ImporterValue& value) {
  if (method == "Status") {
    lblSubStatus->set_Caption(ValueText(value));
  } else if (method == "Progress") {
    pbrStatus->set_Max(100);
    pbrStatus->set_Min(0);
    double v = 0;
    // nearbyint rounds halves to even under the default rounding mode.
    if (ValueNumber(value, v) && v > -1 && v < 101) {
      pbrStatus->set_Value(static_cast<int32_t>(std::nearbyint(v)));
    }
  } else if (method == "ImportError") {
    ImportFailed = true;
    forms::MsgBox(ValueText(value), forms::vbOKOnly);
  } else if (method == "ImportWarning") {
    // Shown after the import, not in the middle of it; every warning of the import.
    if (!import_warning_.empty()) import_warning_ += "\r\n\r\n";
    import_warning_ += ValueText(value);
  }
}

void frmMain::EndPluginImport(int32_t pointer) {
  song_told_.clear();
  State.FileBusy = false;
  State.RedrawBlocked = false;
  State.lGeneratingFrames = false;
  State.BackupSuppressed = false;
  State.RedrawSuppressed = false;
  frmStatus->set_Visible(false);
  set_MousePointer(pointer);
}

void frmMain::mnuImporterPlugins_Click(int32_t index) {
  // The plug-in pumps messages: a second import must not start inside the first, nor any
  // import inside a load or save.
  if (plugin_import_running_ || State.FileBusy) return;
  plugin_import_running_ = true;
  modErrorHandler::Guarded("Import Sequence", "frmMain.mnuImporterPlugins_Click",
                           [&] { RunPluginImport(index); });
  plugin_import_running_ = false;
}

void frmMain::RunPluginImport(int32_t index) {
  const auto prog = oImporters.find(index);
  const auto item = mnuImporterPlugins.find(index);
  if (prog == oImporters.end() || item == mnuImporterPlugins.end()) return;
  EndRun("File > Import");
  // Replacing a changed document unasked would lose the user's work.
  if (UnsavedChanges() && !PromptSave(false)) return;
  ImportFailed = false;
  import_warning_.clear();
  const std::string prog_id = prog->second;
  const std::string mask = oImporterMasks[index];
  const auto chosen =
      modImporters::AskImportFile(item->second->Caption() + " (" + mask + ") | " + mask, mask);
  if (!chosen) return;

  const int32_t pointer = MousePointer();
  // Whatever way the import ends, the flags, the pointer and the status frame come back.
  struct Ending {
    frmMain& w;
    int32_t pointer;
    ~Ending() { w.EndPluginImport(pointer); }
  } ending{*this, pointer};
  // Plug-ins pump messages: Open, New, Save or Exit run from there would be replaced by the
  // import's result.
  State.FileBusy = true;
  set_MousePointer(kHourglass);
  const PreviewAside aside(*this);
  lblStatus->set_Caption("Importing Sequence");
  lblSubStatus->set_Caption("");
  frmStatus->set_Visible(true);
  frmStatus->widget()->raise();
  const std::string path = modTypes::CutPathAfter(*chosen, "");
  State.RedrawBlocked = true;
  State.lGeneratingFrames = true;
  State.BackupSuppressed = true;
  State.RedrawSuppressed = true;

  std::shared_ptr<VelkinData3::File> file;
  try {
    auto importer = velkin::object::ProgIdRegistry::Global().Create<velkin::importers::Importer>(
        prog_id);
    importer->SetHost(std::make_shared<PluginHost>(*this));
    file = importer->Process(path);
    if (!file) {
      forms::MsgBox("The importer returned no sequence for " + path + ".", forms::vbOKOnly);
      ImportFailed = true;
    }
  } catch (const std::exception& e) {
    // A plug-in that is gone or fails is one more failed import, not a crash.
    const auto* ve = dynamic_cast<const velkin::VelkinError*>(&e);
    const std::string description = ve ? ve->description() : e.what();
    doc::LogQuietly("Import of " + path + " through " + prog_id + " failed: " + description);
    forms::MsgBox("The sequence could not be imported.  " + description, forms::vbOKOnly);
    ImportFailed = true;
  }
  set_MousePointer(pointer);
  // The imported sequence is taken only once it is whole: until then the open document, its
  // undo data and its recent tools stay as they are.
  if (!ImportFailed && !modImporters::MediaAccepted(file->AVFile)) {
    forms::MsgBox(
        "The media file for your sequence could not be located or is not in the proper "
        "format.  Please select the location of the audio/video media file \"" +
            file->Title + "\".",
        forms::vbOKOnly);
    forms::FileDialogRequest media;
    media.filter = modImporters::MediaDialogFilter();
    media.title = "Locate Media File";
    media.initial_dir = modParameters::Params().AudioLocation;
    const auto located = forms::Dialogs().ShowOpen(media);
    if (!located || located->empty()) {
      forms::MsgBox(
          "You did not specify an audio file location; your sequencecannot be imported "
          "without an audio file.",
          forms::vbOKOnly);
      ImportFailed = true;
    } else {
      file->AVFile = modTypes::CutPathAfter(*located, "");
    }
  }
  if (ImportFailed) {
    ImportFailed = false;
    // A window with nothing open goes back to the wizard, as a refused Open does.
    if (NothingToKeep()) {
      ResetApp();
    } else {
      tmrRefreshGrid.set_Enabled(true);
    }
    return;
  }

  SetCurrentFile(file);
  // The sequence keeps its own length when its events run past the media's end; a song that
  // cannot be used gives none, and is told once, not again when the properties are accepted.
  const int32_t imported_length = file->Length;
  if (!InitWAV()) song_told_ = file->AVFile;
  file->Length = std::max(imported_length, file->Length);

  const auto display_height = static_cast<int32_t>(std::nearbyint(EDITOR_DISPLAY->Height()));
  const auto row = static_cast<int32_t>(std::nearbyint(16.0 * forms::TwipsPerPixelY()));
  State.ChannelsShown = row > 0 ? display_height / row : 0;
  State.ViewSpan = kImportViewSpan;
  State.FirstChannel = 1;
  State.ViewStart = 0;
  file->ImageBrightness = 100;

  // The properties asked for are the import's: the grid, the channel bar and the caption show
  // it before the box opens over them.
  State.RedrawBlocked = false;
  State.lGeneratingFrames = false;
  State.RedrawSuppressed = false;
  RefreshGrid(-1, false);
  State.EditCounter = 0;
  set_Caption("Velkin Vavoviruv - " + file->Title + "; " + file->Author + "( Not Saved )");

  lblSubStatus->set_Caption("Requesting File Properties");
  forms::DoEvents();
  mnuProperties_Click();
  // Accepting the properties loads the media again, which would cut the show at its end.
  if (current_file_ == file) {
    file->Length = std::max(file->Length, imported_length);
    // Shown as a saved and reopened copy would be: length and last snap point agree, and every
    // channel runs from its -1 event to that point. Without this the grid drew each channel's
    // last event as a sliver until the sequence was reopened.
    auto& marks = *file->Timeline();
    const int32_t last = marks.GetBounds() < 0 ? 0 : marks.SampleNumber(marks.GetBounds());
    if (file->Length < last) file->Length = last;
    if (last < file->Length) marks.Add(file->Length);
    CheckFixChannels();
    RefreshGrid(-1, false);
  }
  set_Caption("Velkin Vavoviruv - " + current_file_->Title + "; " + current_file_->Author +
              "( Not Saved )");
  EndPluginImport(pointer);
  State.VavoviruVeady = true;
  if (!import_warning_.empty()) {
    forms::MsgBox(import_warning_, forms::vbOKOnly + forms::vbExclamation);
    import_warning_.clear();
  }
}
