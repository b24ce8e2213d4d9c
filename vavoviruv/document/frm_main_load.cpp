// frmMain: load, layout, close, unload and the deferred reset.

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

#include "platform/base/velkin_error.h"
#include "platform/forms/message_pump.h"
#include "platform/forms/units.h"
#include "platform/forms/window_helpers.h"
#include "vavoviruv/common/mod_error_handler.h"
#include "vavoviruv/common/mod_parameters.h"
#include "vavoviruv/document/frm_main.h"
#include "vavoviruv/document/frm_startup_wizard.h"
#include "vavoviruv/document/window_rules.h"
#include "vavoviruv/playback/playback_state.h"

namespace forms = velkin::forms;
using namespace vavoviruv::document;

namespace {

struct ToolRow {
  const char* caption;
  int32_t id;
  const char* key;
  int32_t icon;
};

// The palette in the order it is built; rows start after "Show More Channels" and "Draw Lights"
// leave a gap of 90 twips.
constexpr ToolRow kTools[] = {
    {"Pan Work Area", 3, "p", 6},       {"Zoom", 5, "z", 5},
    {"Show Less Channels", 7, "-", 15}, {"Show More Channels", 8, "+", 16},
    {"Selection", 9, "y", 18},          {"Event Markers", 2, "v", 8},
    {"Event Information", 31, "n", 17}, {"Remove Event", 32, "x", 10},
    {"Set Intensity", 33, "i", 11},     {"Ramp Intensity", 34, "r", 12},
    {"Set Shimmer", 37, "h", 13},       {"Set Twinkle", 36, "t", 14},
    {"Waveform to Event Copy", 16, "w", 33}, {"Grabber", 15, "g", 32},
    {"RGB", 38, "c", 44},               {"Draw Lights", 14, "d", 31},
};

bool CommandLineHas(const std::string& command_line, const char* option) {
  return command_line.find(option) != std::string::npos;
}

}  // namespace

void frmMain::ConnectHandlers() {
  tmrStartupWizard.Tick.Connect([this] { tmrStartupWizard_Timer(); });
  tmrRedraw.Tick.Connect([this] { tmrRedraw_Timer(); });
  tmrResetApp.Tick.Connect([this] { tmrResetApp_Timer(); });
  tmrRefreshGrid.Tick.Connect([this] {
    tmrRefreshGrid.set_Enabled(false);
    if (!State.FileBusy && !State.InDrawingMode) RefreshGrid(-1, false);
  });
  mnuExit->Click.Connect([this] { Unload(); });
  ConnectDocumentMenus();
  ConnectEditing();
  ConnectEvents();
}

void frmMain::Form_Load() {
  modErrorHandler::TraceEnter();
  modErrorHandler::TraceStep("frmMain Loaded");
  try {
    ++load_count_;
    mnuUseD2XX->set_Checked(State.UseD2XXEngine != 0);
    mnuUseVCP->set_Checked(State.UseD2XXEngine == 0);
    SetCurrentFile(std::make_shared<VelkinData3::File>());

    if (!CommandLineHas(startup_.command_line, "-nohook") && !hook_installed_) {
      // The program becoming active stands for the activation message of the window.
      QObject::connect(qApp, &QGuiApplication::applicationStateChanged, client_,
                       [this](Qt::ApplicationState s) {
                         if (s == Qt::ApplicationActive) OnApplicationActivated();
                       });
      hook_installed_ = true;
    }
    State.VavoviruVeady = false;
    State.OutputMode = modPlayback::kGridPreview;
    // A reset loads the window again: the label follows the mode, as the monitor button does.
    lblVisualizerMode->set_Caption("Preview: Grid");
    BuildImporterMenu();

    ApplyLayout(WithAudioStripHeight(CurrentLayout(), 90, forms::TwipsPerPixelX()));

    modParameters::SetDialogs(&forms::Dialogs());
    if (modParameters::LoadParameters() == modParameters::LoadResult::kLicenceDeclined) {
      // "Do Not Agree": the program ends, no settings are written.
      licence_declined_ = true;
      QApplication::exit(0);
      modErrorHandler::TraceLeave();
      return;
    }
    LoadVideoWindow();
    frmStatus->set_Visible(false);
    State.InputEnabled = true;
    State.RedrawBlocked = true;

    velkin::forms::PictureBox* transport[] = {cmdPlay.get(), cmdStop.get(), cmdLights.get(),
                                              cmdMonitor.get()};
    const int32_t transport_icons[] = {19, 20, 21, 29};
    for (int i = 0; i < 4; ++i) {
      if (auto pic = Icon(transport_icons[i])) {
        transport[i]->set_Picture(FittedPicture(pic, *transport[i]));
      }
    }
    State.CurrentTool = 0;

    if (!geometry_set_) {
      // Half the screen at (300, 300) to come back to, then maximised.
      geometry_set_ = true;
      widget()->showNormal();
      Move(300, 300, forms::ScreenWidth() / 2, forms::ScreenHeight() / 2);
      // Without a window manager a maximised state changes nothing: take the screen as well.
      if (QScreen* screen = QGuiApplication::primaryScreen()) {
        widget()->setGeometry(screen->availableGeometry());
      }
      widget()->setWindowState(Qt::WindowMaximized);
    }

    InitializeMousePointers();
    ToolTop = -690;
    for (const ToolRow& t : kTools) {
      AddTool(t.caption, t.id, Icon(t.icon), false, t.key);
      if (t.id == 8 || t.id == 14) ToolTop += 90;
    }
    HistoryTop = cmdTool(cmdTool.Count()).Top() + 300;
    lblHistory->set_Top(HistoryTop + 300);
    State.CurrentCommand = {};
    BuildHistoryButtons();

    // The five-minute backup counts from the first load; a reset does not restart it.
    tmrWorkspaceBackup.set_Enabled(true);
    forms::DoEvents();
    tmrStartupWizard.set_Enabled(true);
  } catch (const velkin::VelkinError& e) {
    modErrorHandler::ReportError(e.number(), "frmMain.Form_Load", e.description());
  } catch (const std::exception& e) {
    modErrorHandler::ReportError(5, "frmMain.Form_Load", e.what());
  }
  modErrorHandler::TraceLeave();
}

void frmMain::BuildImporterMenu() {
  ClearImporterMenu();
  int32_t index = 0;
  for (const ImporterEntry& e : ImporterMenuEntries(ImporterList)) {
    ++index;
    forms::MenuItem& item = mnuImport->Add(e.caption);
    item.set_Enabled(true);
    item.set_Visible(true);
    item.Click.Connect([this, index] { mnuImporterPlugins_Click(index); });
    mnuImporterPlugins[index] = &item;
    oImporters[index] = e.prog_id;
    oImporterMasks[index] = e.mask;
  }
}

void frmMain::BuildHistoryButtons() {
  for (int32_t j = 1; j <= 12; ++j) {
    vavoviruv::Button& b = cmdHistory.Load(j);
    b.set_Top(b.Height() * j + HistoryTop);
    b.set_Left(100);
    b.set_Visible(false);
    b.set_Picture(nullptr);
    b.set_Shortcut(j <= 9 ? "Key " + std::to_string(j) : j == 10 ? "Key 0" : "");
    b.set_Setting("");
  }
}

void frmMain::Form_Resize() {
  LayoutClient();
  modErrorHandler::TraceEnter();
  modErrorHandler::TraceStep("frmMain Resize");
  if (State.WindowSizeLocked) {
    const int32_t w = State.LockedWindowWidth, h = State.LockedWindowHeight;
    if (w != OuterWidth() || h != OuterHeight()) {
      widget()->setWindowState(Qt::WindowNoState);
      const int fw = widget()->frameGeometry().width() - widget()->width();
      const int fh = widget()->frameGeometry().height() - widget()->height();
      widget()->resize(forms::TwipsToPixels(w) - fw, forms::TwipsToPixels(h) - fh);
    }
    modErrorHandler::TraceLeave();
    return;
  }
  ApplyLayout(LayoutForSize(CurrentLayout(), OuterWidth(), OuterHeight()));
  tmrRedraw.set_Enabled(true);
  modErrorHandler::TraceLeave();
}

void frmMain::Form_QueryUnload(int16_t& cancel, int16_t unload_mode) {
  // The show ends with the window, not at the song's end behind it. The log tells the window
  // manager's close (Alt+F4, the title bar) from File > Exit.
  EndRun(unload_mode == forms::vbFormControlMenu ? "closing the window" : "File > Exit");
  bool proceed = true;
  const bool unsaved = current_file_ && UnsavedChanges();
  // Ending on a stop signal nobody may be there to answer: the changes go to the backup only.
  if (!ending_on_signal_ && unsaved) proceed = PromptSave(true);
  if (proceed) {
    tmrStartupWizard.set_Enabled(false);
    State.BackupSuppressed = false;
    frmStatus->set_Visible(true);
    bool backed_up = false;
    const bool skipped = ending_on_signal_ && State.FileBusy;
    try {
      if (skipped) {
        // Its open, save or import did not finish in time: a backup would be half a document.
        vavoviruv::document::LogQuietly("Workspace backup skipped: a file operation was under way");
      } else {
        backed_up = BackupWorkspace();
      }
    } catch (...) {
      // A failed backup does not keep the program open; BackupWorkspace showed it.
    }
    if (ending_on_signal_) LogSignalEnd(unsaved, backed_up, skipped);
    CloseStartupWizard();
  } else {
    cancel = 1;
  }
  for (int32_t i = 0; i <= HostWindow::kLastSerialPort; ++i) {
    if (SerialPortExists(i) && SerialPortOpen(i)) SetSerialPortOpen(i, false);
  }
}

void frmMain::Form_Unload(int16_t& cancel) {
  (void)cancel;
  for (int32_t j = 12; j >= 1; --j) {
    if (cmdHistory.Exists(j)) cmdHistory.Unload(j);
  }
  tmrStartupWizard.set_Enabled(false);
  tmrRedraw.set_Enabled(false);
  tmrRefreshGrid.set_Enabled(false);
  tmrResetApp.set_Enabled(false);
  Unloaded.Raise();
}

void frmMain::ResetApp() {
  // Deferred: the operation that asked may still be on the stack, holding the old document.
  // Arming the one-shot timer again before it fired still gives one reset.
  tmrResetApp.set_Enabled(true);
}

void frmMain::tmrResetApp_Timer() {
  tmrResetApp.set_Enabled(false);
  if (resetting_) {
    // Asked from inside the reset's own wizard: run once that wizard has closed.
    reset_again_ = true;
    return;
  }
  resetting_ = true;
  RunReset();
  resetting_ = false;
  if (reset_again_) {
    reset_again_ = false;
    tmrResetApp.set_Enabled(true);
  }
}

void frmMain::RunReset() {
  EndRun("a reset");
  if (State.InDrawingMode) {
    // A reset from inside the light-drawing mode must leave it: the load below does not, and
    // the transport stayed hidden and the grid never redrew again. Leaving is no edit here,
    // but a drawing not yet counted is: the backup below must hold it.
    CountDrawingEdits();
    const int32_t edits = State.EditCounter;
    cmdDoneLines_Click();
    State.EditCounter = edits;
  }
  lblStatus->set_Caption("");
  lblSubStatus->set_Caption("");
  frmStatus->set_Visible(false);
  State.FileBusy = false;
  State.BackupSuppressed = false;
  State.RedrawSuppressed = false;
  State.PlayState = 0;  // a run the error broke off is over
  // The reset replaces the document: a changed one goes to the workspace backup first, so that
  // "Use Backup Workspace" brings back the latest edit rather than the last load, with the
  // recent tools it had (so before their buttons go).
  if (current_file_ && State.EditCounter > current_file_->EditCount) BackupWorkspace();
  for (int32_t j = 1; j <= 12; ++j) {
    if (cmdHistory.Exists(j)) cmdHistory.Unload(j);
  }
  for (int32_t j = 1; j <= 255; ++j) {
    if (cmdTool.Exists(j)) cmdTool.Unload(j);
  }
  ClearImporterMenu();
  Form_Load();
  if (licence_declined_) return;
  // The fresh document draws nothing until one is opened: clear the old one's pictures, or its
  // grid, song and snap lines stay behind the wizard.
  ClearAudioView();
  for (const auto* picture : {&EDITOR_DISPLAY, &EDITOR_DISPLAY_BACKBUFFER, &EDITOR_CHANNELBUTTONS,
                              &EDITOR_CHANNELBUTTONS_BACKBUFFER, &EDITOR_TIMELINE,
                              &EDITOR_TIMELINE_BACKBUFFER, &EDITOR_WAVEFORM}) {
    if (!*picture) continue;
    (*picture)->Cls();
    (*picture)->Refresh();
  }
  ShowStartupWizard();
}

void frmMain::tmrStartupWizard_Timer() {
  tmrStartupWizard.set_Enabled(false);
  ShowStartupWizard();
  RefreshGrid(-1, false);
  State.RedrawBlocked = false;
  tmrRedraw.set_Enabled(true);
}

void frmMain::tmrRedraw_Timer() {
  tmrRedraw.set_Enabled(false);
  RefreshGrid(-1, false);
}

void frmMain::OnApplicationActivated() { tmrRefreshGrid.set_Enabled(true); }

void frmMain::ShowStartupWizard() {
  if (wizard_open_) return;
  wizard_open_ = true;
  ++wizard_count_;
  try {
    if (show_wizard) {
      show_wizard(*this);
    } else {
      frmStartupWizard wizard(*this);
      wizard_ = &wizard;
      wizard.Show(forms::vbModal, this);
      wizard_ = nullptr;
      wizard.Unload();
    }
  } catch (const std::exception& e) {
    // A wizard that failed to show still releases the window.
    wizard_ = nullptr;
    LogQuietly(std::string("Start-up wizard: ") + e.what());
  }
  wizard_open_ = false;
}

void frmMain::CloseStartupWizard() {
  if (wizard_) wizard_->Unload();
}

std::string frmMain::OpenFolder() const {
  std::string folder = modParameters::Params().OpenLocation;
  std::error_code ec;
  if (folder.empty() || !std::filesystem::is_directory(folder, ec)) {
    const auto sequences = ProgramFolder() / "Sequences";
    std::filesystem::create_directories(sequences, ec);
    folder = sequences.string() + "/";
  }
  return folder;
}

// ---- HostWindow ------------------------------------------------------------------------------

void frmMain::SetSubStatus(std::string_view text) {
  lblSubStatus->set_Caption(std::string(text));
}

bool frmMain::SerialPortExists(int32_t index) const {
  return serial_ports && serial_ports->Exists(index);
}
bool frmMain::SerialPortOpen(int32_t index) const {
  return serial_ports && serial_ports->IsOpen(index);
}
void frmMain::SetSerialPortOpen(int32_t index, bool open) {
  if (serial_ports) serial_ports->SetOpen(index, open);
}

void frmMain::SetDocumentAutoRefresh(bool on) {
  if (current_file_) current_file_->AutoRefresh = on;
}

int32_t frmMain::UndoCount() const { return undo ? undo->Count() : 0; }
void frmMain::Undo() {
  if (undo) undo->Undo();
}

velkin::gdi::PicturePtr frmMain::FittedPicture(const velkin::gdi::PicturePtr& picture,
                                               const forms::PictureBox& box) {
  // The inside of the box: its size less the border on both sides.
  const int inset = box.BorderStyle() == 1 ? 2 * forms::PictureBox::kBorderPixels : 0;
  const int w = forms::TwipsToPixels(box.Width()) - inset;
  const int h = forms::TwipsToPixels(box.Height()) - inset;
  if (w <= 0 || h <= 0 || (picture->Width() <= w && picture->Height() <= h)) return picture;
  return velkin::gdi::Picture::FromImage(
      picture->image().scaled(w, h, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

velkin::gdi::PicturePtr frmMain::Icon(int32_t index) const {
  return startup_.icon ? startup_.icon(index) : nullptr;
}
