#pragma once

// What the main window's menu items, its status labels, the playback title and the media
// converter do. Most items open a window or run an operation that lives elsewhere; they reach it
// through the seams below. Commands that change or replace the document do nothing while a load,
// save or import runs: the status labels pump messages on every change, so a click could
// otherwise start a second document operation inside the first.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "vavoviruv/common/dialog_service.h"
#include "vavoviruv/editing/editor_seams.h"
#include "vavoviruv/editing/editor_state.h"

namespace vavoviruv {

// New, Open, Save and the other document operations of the main window.
class DocumentCommands {
 public:
  virtual ~DocumentCommands() = default;
  virtual void New() = 0;
  virtual void Open() = 0;
  virtual void Save() = 0;
  virtual void SaveAs() = 0;
  virtual void RunImporter(int32_t index) = 0;
  virtual void ImportChannels() = 0;
  virtual void Properties() = 0;
  // The window's normal close: the save question, the final backup, the ports closed.
  virtual void Close() = 0;
};

// Undo, the clipboard and the selection operations.
class EditCommands {
 public:
  virtual ~EditCommands() = default;
  virtual void Undo() = 0;
  virtual void Redo() = 0;
  virtual void CopySelection() = 0;
  virtual void CutSelection() = 0;
  virtual void ShowPaste() = 0;        // modal
  virtual void ShowShiftTiming() = 0;  // modal
  virtual void ShowSplitCells() = 0;   // modal
  // Clears the selected cells as one edit that Undo takes back alone.
  virtual void DeleteSelection() = 0;
};

// The other windows the menus open.
class MenuWindows {
 public:
  virtual ~MenuWindows() = default;
  virtual void ShowAdapterNetworks() = 0;  // adapters through the servers, modal
  virtual void ShowComNetworks() = 0;      // COM ports, modal
  virtual void ShowPlaybackOptions() = 0;  // modeless
  virtual void ShowMonitorAssignment() = 0;  // centred on the screen, modal
  virtual void ShowMemorySettings() = 0;
  virtual void ShowD2XXRamp() = 0;
  virtual void ShowAbout() = 0;
  virtual void ShowAudioView() = 0;
  virtual void ShowVideoPreview() = 0;  // shown modeless and refreshed at once
  virtual void ShowDataSpy() = 0;       // every event, modal
};

// Programs and pages outside the editor.
class OutsidePrograms {
 public:
  virtual ~OutsidePrograms() = default;
  // Starts the stopper from the install folder; `on_exit` (may be empty) gets its exit code on
  // the window's thread once it has ended. Never waits.
  virtual bool StartStopper(const std::vector<std::string>& args,
                            std::function<void(int32_t)> on_exit) = 0;
  // Starts a program by its absolute path, without arguments and without waiting.
  virtual bool StartProgram(const std::string& path) = 0;
  // Opens the help page shipped with the program.
  virtual bool OpenHelp() = 0;
};

// The two engine items' check marks.
class EngineChecks {
 public:
  virtual ~EngineChecks() = default;
  virtual void SetEngineChecks(bool d2xx) = 0;
};

// Texts shown by the menu commands.
inline constexpr char kD2xxEngineMessage[] =
    "Beta: Set to D2XX COM engine.  You may need to reconfigure your serial networks";
inline constexpr char kVcpEngineMessage[] =
    "Beta: Set to VCP COM engine.  You may need to reconfigure your serial networks";
inline constexpr char kStopperMessage[] = "KILL command sent to local COM services";
inline constexpr char kEngineFlagFile[] = "ftdinets.dat";
inline constexpr char kHelpIndexAddress[] = "help/index.html";  // inside the install folder

// True when the hardware utility can be offered: an absolute path naming an executable file.
bool HardwareUtilityUsable(const std::string& path);

// True when the media file is a video the preview window shows: avi, mpg or wmv in any case.
bool IsVideoPreviewFile(const std::string& av_file);

// floor(done / total * 100); 0 for a total of 0 or a value that is no number.
int32_t ConversionPercentOf(double done, double total);

class MenuCommands {
 public:
  struct Seams {
    DocumentCommands& document;
    EditCommands& edits;
    MenuWindows& windows;
    OutsidePrograms& programs;
    EngineChecks& engine;
    GridPainter& grid;
    InputSource& input;
    CurrentDocument& current;
    DialogService& dialogs;
  };
  // `program_folder` holds "ftdinets.dat".
  MenuCommands(EditorState& state, Seams seams, std::filesystem::path program_folder)
      : s_(state), x_(seams), program_folder_(std::move(program_folder)) {}

  // File
  void mnuNew_Click();
  void mnuOpen_Click();
  void mnuSave_Click();
  void mnuSaveAs_Click();
  void mnuImporterPlugins_Click(int32_t index);
  void mnuImportChannels_Click();
  void mnuProperties_Click();
  void mnuExit_Click();
  // Edit
  void mnuUndo_Click();
  void mnuRedo_Click();
  void mnuCopy_Click();
  void mnuCut_Click();
  void mnuPaste_Click();
  void mnuRefresh_Click();
  void mnuShiftTiming_Click();
  // View
  void mnuViewAmplitude_Click();
  void mnuViewSpectrogram_Click();
  void mnuViewMusicNote_Click();
  void mnuVideoPreview_Click();
  // Settings
  void mnuNetworkConfiguration_Click();
  void mnuConfigurePlayback_Click();
  void mnuVideoPlaybackSettings_Click();
  void mnuMemorySettings_Click();
  void mnuQuellport_Click();
  void mnuD2XXRampRate_Click();
  void mnuUseD2XX_Click();
  void mnuUseVCP_Click();
  // Writes the engine flag into the first two bytes of "ftdinets.dat", keeping the rest.
  void SaveEngineFlag();
  // Add-Ins and Help
  void mnuKestroHardwareUtility_Click();
  void mnuHelpIndex_Click();
  void mnuAbout_Click();
  // Grid context
  void mnuDeleteSelection_Click();
  void mnuSplitCells_Click();
  // Labels and the converter
  void lblStatus_Change();
  void lblSubStatus_Change();
  void lblPlaybackTitle_DblClick();
  void oFormatConverter_Finished();
  void oFormatConverter_Progress(double done, double total);

 private:
  // Runs a handler, passing any error to the error handler as the window's handlers do.
  void Guard(const char* source, const std::function<void()>& body);
  // As Guard, and only while no document operation runs.
  void DocumentGuard(const char* source, const std::function<void()>& body);

  EditorState& s_;
  Seams x_;
  std::filesystem::path program_folder_;
};

}  // namespace vavoviruv
