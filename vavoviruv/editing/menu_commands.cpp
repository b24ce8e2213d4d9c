/*
 * Turns menu clicks, label changes and converter reports into calls on the seams or changes to the
 * shared editor state. Most handlers pass their body to Guard, which reports exceptions, or to
 * DocumentGuard, which first drops the click while FileBusy is set. The choice between the two
 * decides whether a command still works during a document operation. Where a handler both changes
 * state and redraws, opens a window or saves, the state changes first, because the later step may
 * depend on it.
 */
#include "vavoviruv/editing/menu_commands.h"

#include <unistd.h>

#include <cctype>
#include <cmath>
#include <exception>
#include <limits>
#include <system_error>

#include "data_model/file.h"
#include "platform/base/velkin_error.h"
#include "transport/adapter_assignment_file.h"
#include "vavoviruv/common/mod_error_handler.h"

namespace vavoviruv {

bool HardwareUtilityUsable(const std::string& path) {
  // A path from the user's registry file: only an absolute path to an executable file runs,
  // never a name looked up elsewhere.
  if (path.empty()) return false;
  const std::filesystem::path p(path);
  if (!p.is_absolute()) return false;
  std::error_code ec;
  // The error_code form makes a missing or unreadable path give false instead of throwing. This
  // test is needed besides the access test because a directory can carry execute permission too.
  if (!std::filesystem::is_regular_file(p, ec)) return false;
  return ::access(p.c_str(), X_OK) == 0;
}

// Only the last three characters are compared, without asking for a dot: "Show.MPG" passes, while
// "clip.mpeg" ends in "peg" and does not.
bool IsVideoPreviewFile(const std::string& av_file) {
  if (av_file.size() < 3) return false;
  std::string ext = av_file.substr(av_file.size() - 3);
  // tolower is defined only for unsigned char values and EOF, so a negative char has to be
  // converted first.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == "avi" || ext == "mpg" || ext == "wmv";
}

int32_t ConversionPercentOf(double done, double total) {
  if (total == 0) return 0;
  const double percent = std::floor(done / total * 100);
  // The checks from here on must precede the cast, since converting an out-of-range double to
  // int32_t is undefined. The result is not held to 100: 1 of 3 gives 33, and 3 of 2 gives 150.
  if (!std::isfinite(percent)) return 0;
  if (percent > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (percent < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(percent);
}

// A VelkinError is reported with its own number and source; other standard exceptions get number 5
// and the handler's name. Anything not derived from either passes through to the caller.
void MenuCommands::Guard(const char* source, const std::function<void()>& body) {
  try {
    body();
  } catch (const velkin::VelkinError& e) {
    modErrorHandler::ReportError(e.number(), e.source(), e.description());
  } catch (const std::exception& e) {
    modErrorHandler::ReportError(5, source, e.what());
  }
}

void MenuCommands::DocumentGuard(const char* source, const std::function<void()>& body) {
  // A dropped click is neither queued nor announced. The flag is only read here, so the operation
  // that the body starts has to see to it that FileBusy is raised while it runs.
  if (s_.FileBusy) return;
  Guard(source, body);
}

// --- File -----------------------------------------------------------------------------------

void MenuCommands::mnuNew_Click() {
  DocumentGuard("frmMain.mnuNew_Click", [&] { x_.document.New(); });
}
void MenuCommands::mnuOpen_Click() {
  DocumentGuard("frmMain.mnuOpen_Click", [&] { x_.document.Open(); });
}
void MenuCommands::mnuSave_Click() {
  DocumentGuard("frmMain.mnuSave_Click", [&] { x_.document.Save(); });
}
void MenuCommands::mnuSaveAs_Click() {
  DocumentGuard("frmMain.mnuSaveAs_Click", [&] { x_.document.SaveAs(); });
}
void MenuCommands::mnuImporterPlugins_Click(int32_t index) {
  DocumentGuard("frmMain.mnuImporterPlugins_Click", [&] { x_.document.RunImporter(index); });
}
void MenuCommands::mnuImportChannels_Click() {
  DocumentGuard("frmMain.mnuImportChannels_Click", [&] { x_.document.ImportChannels(); });
}
void MenuCommands::mnuProperties_Click() {
  DocumentGuard("frmMain.mnuProperties_Click", [&] { x_.document.Properties(); });
}
void MenuCommands::mnuExit_Click() {
  // Exit is dropped as well while FileBusy is set, so this item cannot close the window under a
  // running load or save.
  DocumentGuard("frmMain.mnuExit_Click", [&] { x_.document.Close(); });
}

// --- Edit -----------------------------------------------------------------------------------

void MenuCommands::mnuUndo_Click() {
  DocumentGuard("frmMain.mnuUndo_Click", [&] {
    // Ctrl+Z still held would reach the editor loop as a key once the undo has redrawn.
    x_.input.WaitKeysReleased(true);
    x_.edits.Undo();
  });
}
void MenuCommands::mnuRedo_Click() {
  DocumentGuard("frmMain.mnuRedo_Click", [&] { x_.edits.Redo(); });
}
void MenuCommands::mnuCopy_Click() {
  // Plain Guard: unlike Cut and Paste, Copy also runs while FileBusy is set.
  Guard("frmMain.mnuCopy_Click", [&] { x_.edits.CopySelection(); });
}
void MenuCommands::mnuCut_Click() {
  DocumentGuard("frmMain.mnuCut_Click", [&] { x_.edits.CutSelection(); });
}
void MenuCommands::mnuPaste_Click() {
  DocumentGuard("frmMain.mnuPaste_Click", [&] {
    x_.edits.ShowPaste();
    // The paste window is modal, so this runs after it has closed and lets waiting messages
    // through before the handler ends.
    x_.input.DoEvents();
  });
}
void MenuCommands::mnuRefresh_Click() {
  DocumentGuard("frmMain.mnuRefresh_Click", [&] {
    auto& file = x_.current.CurrentFile();
    // The bookmark is brought up to date ahead of the redraw, so the grid is not painted while it
    // is still stale.
    file.Bookmark()->Refresh(*file.Channels(), *file.Events());
    x_.grid.RefreshGrid(-1, false);
  });
}
void MenuCommands::mnuShiftTiming_Click() {
  DocumentGuard("frmMain.mnuShiftTiming_Click", [&] { x_.edits.ShowShiftTiming(); });
}

// --- View -----------------------------------------------------------------------------------

void MenuCommands::mnuViewAmplitude_Click() {
  Guard("frmMain.mnuViewAmplitude_Click", [&] {
    // The mode has to be set before the redraw, which would otherwise still paint the previous
    // view.
    s_.AudioDisplayMode = 0;
    x_.grid.RefreshGrid(-1, false);
  });
}
void MenuCommands::mnuViewSpectrogram_Click() {
  Guard("frmMain.mnuViewSpectrogram_Click", [&] {
    s_.AudioDisplayMode = 1;
    x_.grid.RefreshGrid(-1, false);
  });
}
void MenuCommands::mnuViewMusicNote_Click() {
  Guard("frmMain.mnuViewMusicNote_Click", [&] {
    // Set before the window opens, so the flag is already in place when it comes up.
    s_.bSelectNotes = true;
    x_.windows.ShowAudioView();
  });
}
void MenuCommands::mnuVideoPreview_Click() {
  Guard("frmMain.mnuVideoPreview_Click", [&] {
    // For other media files the click does nothing and shows no message.
    if (IsVideoPreviewFile(x_.current.CurrentFile().AVFile)) x_.windows.ShowVideoPreview();
  });
}

// --- Settings -------------------------------------------------------------------------------

void MenuCommands::mnuNetworkConfiguration_Click() {
  Guard("frmMain.mnuNetworkConfiguration_Click", [&] {
    // Any non-zero value selects the D2XX side; mnuUseD2XX_Click stores -1, the Visual Basic True.
    if (s_.UseD2XXEngine != 0) {
      x_.windows.ShowAdapterNetworks();
    } else {
      x_.windows.ShowComNetworks();
    }
  });
}
void MenuCommands::mnuConfigurePlayback_Click() {
  Guard("frmMain.mnuConfigurePlayback_Click", [&] { x_.windows.ShowPlaybackOptions(); });
}
void MenuCommands::mnuVideoPlaybackSettings_Click() {
  Guard("frmMain.mnuVideoPlaybackSettings_Click", [&] { x_.windows.ShowMonitorAssignment(); });
}
void MenuCommands::mnuMemorySettings_Click() {
  Guard("frmMain.mnuMemorySettings_Click", [&] { x_.windows.ShowMemorySettings(); });
}
void MenuCommands::mnuQuellport_Click() {
  Guard("frmMain.mnuQuellport_Click", [&] {
    // The stopper is a console program here: its one line of news comes back as a box.
    DialogService* dialogs = &x_.dialogs;
    // The callback runs after this handler has returned, so it holds the pointer by value rather
    // than a reference to the local. The dialog service must therefore outlive the stopper. A
    // non-zero exit code shows nothing.
    x_.programs.StartStopper({}, [dialogs](int32_t exit_code) {
      if (exit_code == 0) dialogs->MsgBox(kStopperMessage, vbOKOnly, "");
    });
  });
}
void MenuCommands::mnuD2XXRampRate_Click() {
  Guard("frmMain.mnuD2XXRampRate_Click", [&] { x_.windows.ShowD2XXRamp(); });
}
void MenuCommands::mnuUseD2XX_Click() {
  Guard("frmMain.mnuUseD2XX_Click", [&] {
    // Check marks and flag change before the file is written. If the write throws, Guard reports
    // it, the new choice stays in memory and the message box is skipped.
    x_.engine.SetEngineChecks(true);
    s_.UseD2XXEngine = -1;
    SaveEngineFlag();
    x_.dialogs.MsgBox(kD2xxEngineMessage, vbOKOnly, "");
  });
}
void MenuCommands::mnuUseVCP_Click() {
  Guard("frmMain.mnuUseVCP_Click", [&] {
    // The servers hold the adapters; the stopper frees them before the COM engine opens ports.
    x_.programs.StartStopper({"-silent"}, nullptr);
    x_.engine.SetEngineChecks(false);
    s_.UseD2XXEngine = 0;
    SaveEngineFlag();
    x_.dialogs.MsgBox(kVcpEngineMessage, vbOKOnly, "");
  });
}
// Writes the flag as it stands in the editor state, so callers have to set UseD2XXEngine first.
void MenuCommands::SaveEngineFlag() {
  velkin::transport::AdapterAssignmentFile::WriteEngineFlag(program_folder_ / kEngineFlagFile,
                                                           s_.UseD2XXEngine);
}

// --- Add-Ins and Help -----------------------------------------------------------------------

void MenuCommands::mnuKestroHardwareUtility_Click() {
  // Every failure is ignored: a utility that will not start shows nothing.
  try {
    if (HardwareUtilityUsable(s_.HardwareUtilityPath)) x_.programs.StartProgram(s_.HardwareUtilityPath);
  } catch (...) {
  }
}
void MenuCommands::mnuHelpIndex_Click() {
  Guard("frmMain.mnuHelpIndex_Click", [&] { x_.programs.OpenHelp(); });
}
void MenuCommands::mnuAbout_Click() {
  Guard("frmMain.mnuAbout_Click", [&] { x_.windows.ShowAbout(); });
}

// --- Grid context ---------------------------------------------------------------------------

void MenuCommands::mnuDeleteSelection_Click() {
  DocumentGuard("frmMain.mnuDeleteSelection_Click", [&] {
    // Without an active selection nothing reaches DeleteSelection, so no empty edit is made for
    // Undo.
    if (s_.GridSelection.Active) x_.edits.DeleteSelection();
  });
}
void MenuCommands::mnuSplitCells_Click() {
  DocumentGuard("frmMain.mnuSplitCells_Click", [&] { x_.edits.ShowSplitCells(); });
}

// --- Labels and the converter ---------------------------------------------------------------

void MenuCommands::lblStatus_Change() { x_.input.DoEvents(); }
// Neither status label handler uses Guard, so an exception out of DoEvents reaches whoever changed
// the label.
void MenuCommands::lblSubStatus_Change() { x_.input.DoEvents(); }
void MenuCommands::lblPlaybackTitle_DblClick() {
  Guard("frmMain.lblPlaybackTitle_DblClick", [&] { x_.windows.ShowDataSpy(); });
}
// Nothing in this class lowers the flag again, so code that waits on it has to clear it before the
// next conversion.
void MenuCommands::oFormatConverter_Finished() { s_.ConversionFinished = true; }
void MenuCommands::oFormatConverter_Progress(double done, double total) {
  s_.ConversionPercent = ConversionPercentOf(done, total);
}

}  // namespace vavoviruv
