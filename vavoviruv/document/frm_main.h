#pragma once

// The editor's main window. One class, its members defined in files by concern:
//   frm_main.cpp         construction: the design layout of the controls
//   frm_main_menus.cpp   the menu bar and the pop-up menus
//   frm_main_load.cpp    load, layout, close, unload and reset
//   frm_main_file.cpp    the current document and its events
// Other subsystems mount here with a file of their own (frm_main_<concern>.cpp) and the few
// declarations they need, added at the end of the matching section.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data_model/file.h"
#include "importers/shared/importer_host.h"
#include "platform/forms/control_array.h"
#include "platform/forms/form.h"
#include "platform/forms/frame.h"
#include "platform/forms/label.h"
#include "platform/forms/menu_item.h"
#include "platform/forms/picture_box.h"
#include "platform/forms/timer.h"
#include "vavoviruv/common/host_window.h"
#include "vavoviruv/controls/button.h"
#include "vavoviruv/controls/progress_bar.h"
#include "vavoviruv/document/document_files.h"
#include "vavoviruv/document/media_window.h"
#include "vavoviruv/document/main_layout.h"
#include "vavoviruv/editing/editor_seams.h"
#include "vavoviruv/editing/editor_state.h"
#include "vavoviruv/playback/preview_pages.h"
#include "vavoviruv/media/audio_view_host.h"
#include "vavoviruv/media/c_font_preview.h"
#include "vavoviruv/media/viewer_host.h"
#include "vavoviruv/grid_view/grid_view_host.h"
#include "vavoviruv/grid_view/light_objects.h"

class clsBackbufferDIB;
class QCursor;
namespace velkin::process {
class StopSignal;
}
namespace velkin::forms {
class CommandButton;
}
namespace vavoviruv {
class LightDrawingTool;
class frmArch;
class frmImageBrightness;
}
namespace modCOMPorts {
class ComPorts;
}
namespace vavoviruv {
class frmPlaybackPreferences;
}
namespace vavoviruv {
class Viewer;
}  // namespace vavoviruv
class FrmMainEditing;
class FrmMainEvents;
namespace vavoviruv::channels {
class frmChannelOptions;
}
class frmVideo;

namespace vavoviruv {
class EditorLoop;
class GridToolMachines;
class MenuCommands;
class PointerFeedback;
class HistorySlots;
class AudioStripHost;
class VideoFrames;
}  // namespace vavoviruv

namespace modPlayback {
class PlaybackEngine;
class PlaybackHost;
}  // namespace modPlayback

namespace vavoviruv::document {

// The serial-port controls oSerialCOM(0..32), mounted by the network set-up.
class SerialPortControls {
 public:
  virtual ~SerialPortControls() = default;
  virtual bool Exists(int32_t index) const = 0;
  virtual bool IsOpen(int32_t index) const = 0;
  virtual void SetOpen(int32_t index, bool open) = 0;
};

// The undo stack, mounted by the event editing.
class UndoStack {
 public:
  virtual ~UndoStack() = default;
  virtual int32_t Count() const = 0;
  virtual void Undo() = 0;
  // Both stacks emptied: the document was replaced.
  virtual void Clear() = 0;
};

}  // namespace vavoviruv::document

class frmMain : public velkin::forms::Form, public vavoviruv::HostWindow {
 public:
  // What the program hands the window when it shows it.
  struct Startup {
    std::string command_line;              // the arguments joined by single blanks
    std::filesystem::path program_folder;  // settings, backups and caches live here
    // Pictures of the splash window's icon store by number (null: none).
    std::function<velkin::gdi::PicturePtr(int32_t)> icon;
    // The splash window's effect swatches, which the grid copies into its cells.
    std::function<vavoviruv::EffectSwatches()> swatches;
  };

  explicit frmMain(Startup startup);
  ~frmMain() override;

  // ---- HostWindow ---------------------------------------------------------------------------
  // Asked for inside an operation, the reset runs from the event loop once that has unwound;
  // requests made meanwhile collapse into one.
  void ResetApp() override;
  void SetSubStatus(std::string_view text) override;
  bool SerialPortExists(int32_t index) const override;
  bool SerialPortOpen(int32_t index) const override;
  void SetSerialPortOpen(int32_t index, bool open) override;
  void SetDocumentAutoRefresh(bool on) override;
  int32_t UndoCount() const override;
  void Undo() override;

  // ---- The document -------------------------------------------------------------------------
  // The open sequence; never empty once the window has loaded.
  const std::shared_ptr<VelkinData3::File>& CurrentFile() const { return current_file_; }
  // Makes `file` current and the one whose events the window handles (oVelkinData).
  void SetCurrentFile(std::shared_ptr<VelkinData3::File> file);
  void oVelkinData_StatusChange(const std::string& status_text);
  void oVelkinData_Progress(double percent);
  // A sequence save found events it cannot store (frm_main_unplayable.cpp): warns, the save goes on.
  void oVelkinData_UnplayableEventsFound(int32_t events, int32_t channels);

  // The editor's state, passed by reference to the editing, grid and document code.
  vavoviruv::EditorState State;

  // Subsystems mounted at run time (null until they are).
  vavoviruv::document::SerialPortControls* serial_ports = nullptr;
  vavoviruv::document::UndoStack* undo = nullptr;

  const Startup& startup() const { return startup_; }
  const std::filesystem::path& ProgramFolder() const { return startup_.program_folder; }

  // ---- Window state -------------------------------------------------------------------------
  int32_t ToolTop = 0;
  int32_t HistoryTop = 0;
  // The importer list: one "ProgID,caption,mask" line per importer.
  std::string ImporterList;
  // The importers of the importer menu by element index (oImporters, oImporterMasks).
  std::map<int32_t, std::string> oImporters;
  std::map<int32_t, std::string> oImporterMasks;
  // Times the load ran (the first load and every reset) and the wizard was opened.
  int32_t LoadCount() const { return load_count_; }
  int32_t WizardCount() const { return wizard_count_; }
  // The licence was refused while the settings were read: the program ends.
  bool LicenceDeclined() const { return licence_declined_; }
  // Raised when the window has unloaded; the program ends.
  velkin::object::Event<> Unloaded;
  // A picture of the splash window's icon store (null when there is none).
  velkin::gdi::PicturePtr Icon(int32_t index) const;
  // The picture scaled down to fit inside the box's border, when it is larger.
  static velkin::gdi::PicturePtr FittedPicture(const velkin::gdi::PicturePtr& picture,
                                               const velkin::forms::PictureBox& box);

  // ---- Controls (design positions in twips) -------------------------------------------------
  // The client area below the menu bar; every control lies on it.
  QWidget* Client() const { return client_; }
  std::unique_ptr<velkin::forms::PictureBox> EDITOR_TIMELINE;
  std::unique_ptr<velkin::forms::PictureBox> EDITOR_TIMELINE_BACKBUFFER;
  // The audio strip: a black picture until the audio view mounts its control here.
  std::unique_ptr<velkin::forms::Control> WAVSpy;
  std::unique_ptr<velkin::forms::PictureBox> EDITOR_WAVEFORM;
  std::unique_ptr<velkin::forms::PictureBox> EDITOR_CHANNELBUTTONS;
  std::unique_ptr<velkin::forms::PictureBox> EDITOR_CHANNELBUTTONS_BACKBUFFER;
  std::unique_ptr<velkin::forms::PictureBox> EDITOR_DISPLAY;
  std::unique_ptr<velkin::forms::PictureBox> EDITOR_DISPLAY_BACKBUFFER;
  std::unique_ptr<velkin::forms::PictureBox> pbxPreviewAnimationBackbuffer;
  std::unique_ptr<velkin::forms::Frame> frmStatus;
  std::unique_ptr<velkin::forms::Label> lblStatus;
  std::unique_ptr<velkin::forms::Label> lblSubStatus;
  std::unique_ptr<vavoviruv::ProgressBar> pbrStatus;
  std::unique_ptr<velkin::forms::PictureBox> cmdPlay;
  std::unique_ptr<velkin::forms::PictureBox> cmdStop;
  std::unique_ptr<velkin::forms::PictureBox> cmdLights;
  std::unique_ptr<velkin::forms::PictureBox> cmdMonitor;
  std::unique_ptr<velkin::forms::Label> lblPlaybackTitle;
  std::unique_ptr<velkin::forms::Label> lblTimeIndex;
  std::unique_ptr<velkin::forms::Label> lblVisualizerMode;
  std::unique_ptr<velkin::forms::Label> lblHistory;
  velkin::forms::ControlArray<velkin::forms::PictureBox> cmdTool;
  velkin::forms::ControlArray<vavoviruv::Button> cmdHistory;

  // The current placement of the work areas as one record.
  vavoviruv::document::MainLayout CurrentLayout() const;

  // ---- Menus --------------------------------------------------------------------------------
  velkin::forms::MenuItem mnuFileTop{"&File"};
  velkin::forms::MenuItem* mnuNew = nullptr;
  velkin::forms::MenuItem* mnuOpen = nullptr;
  velkin::forms::MenuItem* mnuSave = nullptr;
  velkin::forms::MenuItem* mnuSaveAs = nullptr;
  velkin::forms::MenuItem* mnuImport = nullptr;
  velkin::forms::MenuItem* mnuImportChannels = nullptr;
  velkin::forms::MenuItem* mnuExportSEQ = nullptr;
  velkin::forms::MenuItem* mnuProperties = nullptr;
  velkin::forms::MenuItem* mnuExit = nullptr;
  // Importer items by element index; element 0 is the hidden template.
  std::map<int32_t, velkin::forms::MenuItem*> mnuImporterPlugins;
  velkin::forms::MenuItem mnuEditTop{"&Edit"};
  velkin::forms::MenuItem* mnuUndo = nullptr;
  velkin::forms::MenuItem* mnuRedo = nullptr;
  velkin::forms::MenuItem* mnuCopy = nullptr;
  velkin::forms::MenuItem* mnuCut = nullptr;
  velkin::forms::MenuItem* mnuPaste = nullptr;
  velkin::forms::MenuItem* mnuRefresh = nullptr;
  velkin::forms::MenuItem* mnuShiftTiming = nullptr;
  velkin::forms::MenuItem mnuViewTop{"&View"};
  velkin::forms::MenuItem* mnuViewAmplitude = nullptr;
  velkin::forms::MenuItem* mnuViewSpectrogram = nullptr;
  velkin::forms::MenuItem* mnuViewOctave = nullptr;
  velkin::forms::MenuItem* mnuViewMusicNote = nullptr;
  velkin::forms::MenuItem* mnuVideoPreview = nullptr;
  velkin::forms::MenuItem mnuSettingsTop{"&Settings"};
  velkin::forms::MenuItem* mnuNetworkConfiguration = nullptr;
  velkin::forms::MenuItem* mnuConfigurePlayback = nullptr;
  velkin::forms::MenuItem* mnuVideoPlaybackSettings = nullptr;
  velkin::forms::MenuItem* mnuMemorySettings = nullptr;
  velkin::forms::MenuItem* mnuQuellport = nullptr;
  velkin::forms::MenuItem* mnuD2XXRampRate = nullptr;
  velkin::forms::MenuItem* mnuUseD2XX = nullptr;
  velkin::forms::MenuItem* mnuUseVCP = nullptr;
  velkin::forms::MenuItem mnuAddIns{"Add-Ins"};
  velkin::forms::MenuItem* mnuKestroHardwareUtility = nullptr;
  velkin::forms::MenuItem* mnuAddInsDash = nullptr;
  velkin::forms::MenuItem mnuHelpTop{"&Help"};
  velkin::forms::MenuItem* mnuHelpIndex = nullptr;
  velkin::forms::MenuItem* mnuAbout = nullptr;
  // Pop-ups: the channel bar's and the grid's.
  velkin::forms::MenuItem mnuChannelContext{"Channel Context"};
  velkin::forms::MenuItem mnuGridContext{"Grid Context"};

  // ---- Timers -------------------------------------------------------------------------------
  velkin::forms::Timer tmrStartupWizard{10, false};
  velkin::forms::Timer tmrRedraw{10, false};
  velkin::forms::Timer tmrRefreshGrid{200, false};
  velkin::forms::Timer tmrResetApp{100, false};
  velkin::forms::Timer tmrRedrawPreview{100, false};

  // ---- Handlers -----------------------------------------------------------------------------
  void tmrStartupWizard_Timer();
  void tmrRedraw_Timer();
  void tmrResetApp_Timer();
  // The program became active: one grid redraw soon.
  void OnApplicationActivated();

  // ---- Document operations ------------------------------------------------------------------
  // Asks to save a changed document; false when the caller must stop (Cancel, or a Yes whose
  // save did not happen).
  bool PromptSave(bool offer_cancel);
  // True when the document holds changes not yet saved, the light-drawing mode's among them.
  bool UnsavedChanges();
  void mnuOpen_Click();
  // Opens a sequence (file_type 0), or the workspace backup (2); `no_prompt` skips the summary.
  // A failure shows the coded message and resets.
  void LoadFile(const std::string& file_name, bool no_prompt, int32_t file_type);
  // Takes the bound File's compiled data, as its compile or load wrote it, into
  // State.ComposedEvents.
  void oVelkinData_ComposeComplete();
  void mnuSave_Click();
  void mnuSaveAs_Click();
  // True when the file was written.
  bool SaveSequence(const std::string& file_name, bool prompt_overwrite, bool silent);
  // Writes "workspace.bak" when the document has a channel and backups are not suppressed;
  // true when it was written.
  bool BackupWorkspace();
  void tmrWorkspaceBackup_Timer();
  void mnuNew_Click();
  void mnuNew_Process(bool show_properties);
  // Once the media has given a new document its length, takes away what New put at its
  // placeholder length: that snap point and the channels' closing events there.
  void DropPlaceholderLength();
  void mnuProperties_Click();
  // The window caption for the current document.
  void ShowDocumentCaption();
  // The open properties dialog while it is shown (null otherwise).
  class frmFileProperties* PropertiesDialog() const { return properties_dialog_; }
  // Empty procedures other code calls.
  void Decompose() {}
  void ReIndexChannels() {}

  // ---- Channel import from a sequence file ------------------------------------------------
  void mnuImportChannels_Click();
  void ImportChannels(const std::string& file_name);
  int32_t ImportChannelsOption = 1;

  // ---- Channel bar and channel commands -----------------------------------------------------
  void EDITOR_CHANNELBUTTONS_MouseDown(int16_t button, int16_t shift, float x, float y);
  void EDITOR_CHANNELBUTTONS_MouseMove(int16_t button, int16_t shift, float x, float y);
  void EDITOR_CHANNELBUTTONS_MouseUp(int16_t button, int16_t shift, float x, float y);
  void MoveChannel(int32_t src_index, int32_t dest_index);
  void DeleteChannel(int32_t index, bool confirm);
  void CheckFixChannels();
  void mnuNewChannel_Click();
  void mnuEraseChannel_Click();
  void mnuChannelSettings_Click();
  // Sets State.PointerRow from a height on the channel bar.
  void TrackChannelBarRow(float y);
  velkin::forms::MenuItem* mnuNewChannel = nullptr;
  velkin::forms::MenuItem* mnuAddController = nullptr;
  velkin::forms::MenuItem* mnuMoveChannel = nullptr;
  velkin::forms::MenuItem* mnuDeleteChannel = nullptr;
  velkin::forms::MenuItem* mnuEraseChannel = nullptr;
  velkin::forms::MenuItem* mnuDrawLightsForChannel = nullptr;
  velkin::forms::MenuItem* mnuChannelContextImport = nullptr;
  velkin::forms::MenuItem* mnuBulkChannelEditor = nullptr;
  velkin::forms::MenuItem* mnuChannelSettings = nullptr;
  // Shows the channel bar's pop-up at the pointer (tests replace it to pick an item).
  std::function<void(velkin::forms::MenuItem&)> popup_menu;

  velkin::forms::Timer tmrWorkspaceBackup{60000, false};

  // ---- Mounted by other subsystems (stand-ins in frm_main_hooks.cpp) ------------------------
  // Grid view (frm_main_grid.cpp): redraws the grid, the ruler and the audio overlay (generate_x
  // -1: show it); the channel bar; the marks over the audio strip; row geometry in twips.
  void RefreshGrid(int32_t generate_x, bool no_refresh_wav);
  void RefreshChannelButtons(bool back_buffer_only);
  void AudioOverlay();
  int32_t ChannelRowHeight();
  int32_t ChannelRowTop(int32_t row);
  vavoviruv::GridPainter& Grid();
  // Light-layout drawing mode (frm_main_drawing.cpp): the layout of a channel into the grid back
  // buffer, and with RefreshDrawing onto the grid picture; the drawing tool (tool 14); the
  // sixteen drawing buttons in palette order.
  void DrawChannelPreview(int32_t channel, bool show_channel_data);
  void RefreshDrawing();
  void cmdClearLines_Click();
  void DrawingButton_Click(int32_t index);
  vavoviruv::LightDrawingTool& LightTool();
  velkin::forms::CommandButton& DrawingButton(int32_t index);
  // Shows the arch dialog (tests replace it to script the dialog).
  std::function<void(vavoviruv::frmArch&)> arch_dialog;
  std::function<void(vavoviruv::frmImageBrightness&)> brightness_dialog;
  void ReloadPicture();
  // Leaves the light-drawing mode.
  void cmdDoneLines_Click();
  // In the light-drawing mode: a drawing changed since it was last counted counts as an edit,
  // as leaving the mode would count it.
  void CountDrawingEdits();
  // Light-drawing mode: the channel picked on the bar is drawn with its data.
  void PickDrawingChannel(int32_t channel);
  // Audio view and media cache: caches and loads the document's media, sets its Length (never
  // shorter than it was, unless `new_song`: see document::InitWAV). A song that cannot be used
  // is SongNotUsed; false then.
  bool InitWAV(bool new_song = false);
  // Decodes (caches) `media` as a load of it would, touching nothing of the document. The
  // decode is given up (the conversion cancelled, nothing of it kept) once `abandon()` holds,
  // checked as the decode pumps messages, or the program ends on a stop signal.
  vavoviruv::document::SongLoad PrepareSong(const std::string& media,
                                            std::function<bool()> abandon = {});
  // True while a decode under way is to be given up: a stop signal came, or its caller's
  // abandon() holds. The media cache asks it as it converts.
  bool DecodeAbandoned() const;
  // The document's song cannot be used: the user is told why, the audio view shows no song,
  // and the document keeps its path and its stored length. A decode given up is only logged.
  void SongNotUsed(const vavoviruv::document::SongLoad& load);
  // Empties the audio view (LoadWAVFile with no file).
  void ClearAudioView();
  // ---- Audio view (frm_main_audio.cpp) ----
  // The Viewer mounted as WAVSpy (null before the window's controls exist).
  vavoviruv::Viewer* AudioView() const { return audio_view_; }
  // Loads a 44.1 kHz 16-bit stereo WAV into the audio strip; other media empty it. A song that
  // cannot be analysed is logged and shown on the status label; the strip is left empty.
  void LoadAudioView(const std::string& path);
  // The audio view options, modal, then a grid redraw.
  void ShowAudioViewAndRefresh();
  // Tool palette.
  void AddTool(const std::string& caption, int32_t tool_id, velkin::gdi::PicturePtr picture,
               bool in_tool_cycle, const std::string& key);
  // Editing tools: a snap point at `sample`, the grid redrawn when asked.
  void InsertEventLine(int32_t sample, bool redraw);
  // Editor loop: its timer on or off.
  void EnableEditorLoop(bool on);
  // Undo stack: a snapshot before a change.
  void SaveUndo(bool whole_document);
  // Channel configuration: the options dialog for State.ChannelOptionsIndex (or the row under
  // the pointer), the add-controller dialog and the bulk editor.
  void ShowChannelOptions(bool modal);
  void mnuAddController_Click();
  void mnuBulkChannelEditor_Click();
  void mnuDrawLightsForChannel_Click();
  // Channel configuration: the import options dialog sets ImportChannelsOption (1 by name,
  // 2 by address, 3 by name then address).
  void ShowImportChannelOptions();
  // The row the bulk channel editor opens scrolled to (0: none).
  int32_t BCESpecific = 0;
  // The options dialog "Add &New Channel" left open, modeless (null when none is loaded).
  vavoviruv::channels::frmChannelOptions* ChannelOptionsDialog() const;
  // Runs a channel dialog modally over the window (tests replace it to script the dialog).
  std::function<void(velkin::forms::Form&)> channel_dialog;
  // Imports.
  void mnuImporterPlugins_Click(int32_t index);

  // ---- Importer plug-ins (frm_main_import_plugins.cpp) --------------------------------------
  // A running plug-in's call-back: "Status", "Progress" and "ImportError"; others are ignored
  // ("ImportWarning" is kept and shown once the import has finished).
  void ImporterMessage(const std::string& method, const velkin::importers::ImporterValue& value);
  bool ImportFailed = false;

  // ---- Built-in .lms import (frm_main_import_lms.cpp); no menu item leads here --------------
  // A new document (save prompt first), the file dialog, then ImportLMS.
  void mnuImportLMS_Click();
  // Reads a version 1 sequence into a new current document. A file it cannot read is named in
  // one message and the caller's empty document stays.
  void ImportLMS(const std::string& path);

  // ---- Classic and record-set imports (frm_main_import_classic.cpp); no menu item leads here --
  void mnuWCQImport_Click();
  // Replaces the channels and drawings with those of a sequence-layout record set file.
  void ImportChannelsFromRecordset(const std::string& file_name);

  // ---- Editor loop, pointer feedback, menu commands and small timers (frm_main_loop.cpp) ------
  velkin::forms::Timer Timer1{10, true};
  velkin::forms::Timer tmrActiveCell{100, false};
  velkin::forms::Timer tmrResetToolMode{10, false};
  velkin::forms::Timer tmrIgnoreZKey{300, false};
  velkin::forms::Timer tmrHeartbeatTimer{500, false};
  // The rectangle on the cell under the pointer, inside EDITOR_DISPLAY.
  std::unique_ptr<velkin::forms::Control> shpActiveCell;
  velkin::forms::MenuItem* mnuDeleteSelection = nullptr;
  velkin::forms::MenuItem* mnuCopy2 = nullptr;
  velkin::forms::MenuItem* mnuCut2 = nullptr;
  velkin::forms::MenuItem* mnuPaste2 = nullptr;
  velkin::forms::MenuItem* mnuSplitCells = nullptr;
  // The editing procedures over State; live as long as the window.
  vavoviruv::EditorLoop& Loop();
  vavoviruv::GridToolMachines& PaletteTools();
  vavoviruv::PointerFeedback& Pointer();
  vavoviruv::MenuCommands& Commands();
  // ---- Playback (frm_main_playback.cpp) -----------------------------------------------------
  // The playback engine of the program and this window's host for its runs.
  modPlayback::PlaybackEngine& Playback();
  modPlayback::PlaybackHost& PlaybackHostWindow();
  void cmdPlay_Click();
  void cmdStop_Click();
  // Ends a run being prepared or playing as Stop does, the all-off sent before it returns: for
  // a command from the run's pump that replaces or closes the document, or acts on the output.
  // `why` names the stop in the log.
  void EndRun(std::string_view why = {});
  void cmdLights_Click();
  void cmdMonitor_Click();
  // Set by the preview toggle on its way to the grid: the run shows the current page again.
  bool ForcePageRefresh = false;
  // The run's grid and ruler pages, made before each run (page stores in memory or on disk).
  void GeneratePreviewGrid();
  int32_t FramesFitInMemory(int32_t size_bytes);
  bool PagesReady() const;
  int32_t PageSpan() const;
  // Installed and free memory (tests give their own figures).
  std::function<modPlayback::MemoryFigures()> memory_figures;
  // x in twips of the time cursor on the grid picture; -1 when none is drawn.
  int32_t TimeCursorX() const;
  // The grid picture was drawn afresh: no time cursor is left on it.
  void ForgetTimeCursor();
  // Renders a media file into the playback's media graph.
  void RenderMedia(const std::filesystem::path& file);

  // ---- Display picture, media and visualizer frames (frm_main_preview.cpp) -------------------
  // The display picture fitted to the grid picture's size; State.PreviewPictureArea says where.
  void ResizePreviewPicture();
  // The loaded display picture and the fitted one (null before the first ReloadPicture).
  velkin::gdi::PicturePtr PreviewPicture() const;
  velkin::gdi::PicturePtr FittedPreviewPicture() const;
  // The program folder's "default.jpg", copied from the installation when it is missing.
  std::filesystem::path DefaultPicture() const;
  // Fits the display picture to the visualizer size for a run; then one frame per call into
  // pbxPreviewAnimationBackbuffer.
  void SetupPreviewBuffers();
  void RenderPreviewFrame(int32_t sample);
  modGraphics::PreviewTransform VisualizerTransform() const;
  // The media cache and the video window (tests give fakes; made on first use).
  std::shared_ptr<vavoviruv::document::MediaCacheAccess> media_cache;
  std::shared_ptr<vavoviruv::document::VideoWindow> video_window;
  vavoviruv::document::MediaCacheAccess& MediaCache();
  vavoviruv::document::VideoWindow& Video();

  // ---- The video window and the media cache (frm_main_video.cpp) ----------------------------
  // The video window, which holds the program's one media player.
  frmVideo& VideoForm();
  // Loads the window hidden at the stored position and opens the cache index.
  void LoadVideoWindow();
  void ShowVideoPreview();
  void HideVideoPreview();
  void ShowMonitorAssignment();

  // Snap points and the selection through the editing tools (frm_main_loop.cpp).
  int32_t SnapX(int32_t sample, bool snap_right);
  bool EventLineExists(int32_t sample);
  void DeleteHighlighted(bool insert_off_event, bool rgb_only);

  // ---- Tool pointers and recent-tool history (frm_main_tools.cpp) ----------------------------
  // Keeps the icons the grid shows as its pointer (PointerIcons); the load calls it.
  void InitializeMousePointers();
  // The pointer made from icon `index`, or null when it is not one of them.
  const QCursor* PointerIcon(int32_t index);
  // Puts State.CurrentCommand in front of the recent-tool buttons.
  void AddToHistory();
  // Paints State.CurrentCommand into a recent-tool button's picture.
  void RenderHistoryPicture(velkin::forms::PictureBox& picture, double start_percent,
                            double end_percent, int32_t command);
  // The current File's tool tables as it loads: a tool default is restored at once; history rows
  // are kept until the load has ended.
  void oVelkinData_ToolInitialize(int32_t tool_id, int32_t start, int32_t end,
                                  const std::vector<int32_t>& parameters);
  void oVelkinData_HistoryInitialize(int32_t tool_id, int32_t start, int32_t end,
                                     const std::vector<int32_t>& parameters);
  // Pushes the history rows of the finished load, oldest first (or drops them).
  void RestoreLoadedHistory(bool keep);
  // Hides and empties every recent-tool button.
  void ClearRecentTools();

  // ---- Audio strip (frm_main_strip.cpp) -----------------------------------------------------
  // The note readout beside the pointer on the strip, armed by the strip's mouse.
  velkin::forms::Timer tmrUpdateNoteData{10, false};
  // The video preview the strip scrubs; mounted by the video window (null until then).
  vavoviruv::VideoFrames* video_frames = nullptr;

  // ---- Event editing (frm_main_events.cpp) ----------------------------------------------------
  void EditUndo();
  void EditRedo();
  void EditCopy();
  void EditCut();
  void EditDeleteSelection();
  void ShowPasteOptions();
  void ShowShiftTiming();
  void ShowSplitCells();
  // The options dialog of tool 16, 33, 34, 36, 37 or 38 with the tool's defaults, modal; the
  // main window owns it when `owned`. False for a tool without options.
  bool ShowToolOptions(int32_t tool, bool owned);
  // The event or RGB options over CurrentCommand as the Event Information tool filled it, modal
  // without an owner; ToolMode is 0 again afterwards.
  void ShowEventOptions(bool rgb);

  // ---- Stop signal (frm_main_signal.cpp) ----------------------------------------------------
  // SIGTERM, SIGINT or SIGHUP: the run ends as Stop ends it, the menus, dialogs and boxes open
  // over the window close, and the window unloads without a question, unsaved changes kept in
  // the workspace backup. From then on no box is shown: what it would ask is logged and answered
  // as its close box would.
  void EndOnSignal(int signal_number);
  // The program's handler of those signals, which ends `window()` as above. `window()` may be
  // null, or not loaded yet: the program then ends it once its load returns (received()).
  static std::unique_ptr<velkin::process::StopSignal> InstallStopSignal(
      std::function<frmMain*()> window);

  // ---- Start-up wizard ----------------------------------------------------------------------
  // Shows the wizard modally; returns at once when one is already open.
  void ShowStartupWizard();
  bool WizardOpen() const { return wizard_open_; }
  // Unloads a wizard that is still loaded.
  void CloseStartupWizard();
  // The wizard while it is loaded (null otherwise).
  class frmStartupWizard* StartupWizard() const { return wizard_; }
  // Replaces the real wizard (tests of the window alone).
  std::function<void(frmMain&)> show_wizard;
  // The command line's sequence is opened once per run, not again by a reset's wizard.
  bool CommandLineFileTaken() const { return command_line_file_taken_; }
  void TakeCommandLineFile() { command_line_file_taken_ = true; }
  // The folder the wizard lists and Open starts in: OpenLocation, or the program folder's
  // "Sequences" (created) when that folder is missing.
  std::string OpenFolder() const;

  // ---- Shell and network dialogs (frm_main_shell_dialogs.cpp) -------------------------------
  // Playback settings, modeless; a second call brings the open one forward.
  void ShowPlaybackOptions();
  void ShowMemorySettings();
  void ShowAbout();
  // The data spy over every event of the document, modal.
  void ShowDataSpy();
  // The adapter set-up of the USB engine, modal; it stops and starts the output servers.
  void ShowAdapterNetworks();
  // The COM network set-up over the playback engine's port tables, modal; the heartbeat timer,
  // when given, pauses while it is open.
  void ShowComNetworks(modCOMPorts::ComPorts& ports, velkin::forms::Timer* heartbeat);
  void ShowD2XXRamp();
  // The program-wide ramp rate: 88200 at start, never stored.
  int32_t D2XXRampRate = 88200;

 protected:
  void Form_Load() override;
  void Form_Resize() override;
  void Form_QueryUnload(int16_t& cancel, int16_t unload_mode) override;
  void Form_Unload(int16_t& cancel) override;

 private:
  void CreateControls();
  // The playback mount (frm_main_playback.cpp).
  // The video window mount (frm_main_video.cpp), made before the playback and gone after it.
  void MountVideo();
  class MainVideo;
  std::shared_ptr<MainVideo> video_;
  // The video preview floats over the whole window, the status frame too. While a document
  // operation shows the progress the user waits on, a preview over the frame steps aside, and a
  // media load that would show one waits. At the end the document's video shows again: the one
  // it showed, or a new document's if its load asked for it. An inner one leaves it all to the
  // outer.
  class PreviewAside {
   public:
    explicit PreviewAside(frmMain& w);
    ~PreviewAside();
    PreviewAside(const PreviewAside&) = delete;
    PreviewAside& operator=(const PreviewAside&) = delete;

   private:
    friend class frmMain;
    frmMain& w_;
    std::shared_ptr<VelkinData3::File> document_;
    bool outer_ = false;
    bool hidden_ = false;
    bool asked_ = false;  // a load asked to show the preview meanwhile
  };
  PreviewAside* preview_aside_ = nullptr;
  // True when the preview must not show now; the aside shows it at its end instead.
  bool HoldPreviewAside();
  void MountPlayback();
  std::shared_ptr<class MainPlayback> playback_;
  void MountAudioView();
  void CreateMenus();
  void ConnectHandlers();
  void ConnectDocumentMenus();
  void ConnectChannelBar();
  void ConnectEditing();
  // The history buttons as the tool tables store them.
  std::vector<vavoviruv::document::HistoryEntry> HistoryEntries() const;
  // Restores the status frame, the pointer and the busy flags of a document operation.
  void EndDocumentOperation();
  // Makes `file` the one whose status, progress and tool events reach the window.
  void BindFileEvents(const std::shared_ptr<VelkinData3::File>& file);
  // True when the open document holds nothing a reset would lose.
  bool NothingToKeep() const;
  void EndImport(int32_t pointer);
  // Clears what an importer plug-in run set, on every way out of it.
  void EndPluginImport(int32_t pointer);
  void RunPluginImport(int32_t index);
  bool plugin_import_running_ = false;
  std::string import_warning_;
  // The song a running import has told it cannot use: SongNotUsed only logs it again.
  std::string song_told_;
  void RunReset();
  // The end on a stop signal: the unload once no file operation is under way (or it took too
  // long).
  void UnloadOnSignal();
  // The log's line on what the end on a signal did with the document's unsaved changes.
  void LogSignalEnd(bool unsaved, bool backed_up, bool skipped);
  bool ending_on_signal_ = false;
  bool signal_unloading_ = false;
  // The log has said what the workspace backup holds: no backup is written after that.
  bool signal_backup_told_ = false;
  // PrepareSong's abandon() while it decodes.
  std::function<bool()> abandon_decode_;
  std::chrono::steady_clock::time_point signal_deadline_{};
  std::unique_ptr<velkin::forms::Timer> signal_closer_;
  void BuildImporterMenu();
  void ClearImporterMenu();
  void BuildHistoryButtons();
  void ApplyLayout(const vavoviruv::document::MainLayout& layout);
  // The window's outer size in twips (frame and menu bar included).
  int32_t OuterWidth() const;
  int32_t OuterHeight() const;
  void LayoutClient();

  Startup startup_;
  QWidget* client_ = nullptr;
  std::shared_ptr<VelkinData3::File> current_file_;
  // oVelkinData: the File whose events reach the window, and its handler ids.
  std::shared_ptr<VelkinData3::File> events_file_;
  uint64_t status_id_ = 0;
  uint64_t progress_id_ = 0;
  uint64_t compose_id_ = 0;
  uint64_t unplayable_id_ = 0;
  int32_t load_count_ = 0;
  int32_t wizard_count_ = 0;
  bool hook_installed_ = false;
  bool geometry_set_ = false;
  bool licence_declined_ = false;
  int32_t backup_ticks_ = 0;
  class frmFileProperties* properties_dialog_ = nullptr;
  bool wizard_open_ = false;
  bool command_line_file_taken_ = false;
  class frmStartupWizard* wizard_ = nullptr;
  bool resetting_ = false;
  // EndRun ended the run this Play click prepares or plays.
  bool run_ended_ = false;
  bool reset_again_ = false;
  std::shared_ptr<vavoviruv::frmPlaybackPreferences> playback_preferences_;
  vavoviruv::Viewer* audio_view_ = nullptr;
  std::unique_ptr<vavoviruv::ViewerHost> audio_host_;
  std::unique_ptr<vavoviruv::AudioViewHost> audio_options_host_;
  std::unique_ptr<vavoviruv::CFontPreview> font_preview_;
  friend class ::FrmMainEditing;
  std::unique_ptr<FrmMainEditing, void (*)(FrmMainEditing*)> editing_{nullptr, nullptr};
  class GridMount;
  std::shared_ptr<GridMount> grid_mount_;  // made on first use
  friend class ::FrmMainEvents;
  void ConnectEvents();
  std::unique_ptr<FrmMainEvents, void (*)(FrmMainEvents*)> events_{nullptr, nullptr};
  class DrawingMount;
  std::shared_ptr<DrawingMount> drawing_mount_;  // made on first use
  DrawingMount& Drawing();
  class PreviewMount;
  std::shared_ptr<PreviewMount> preview_mount_;  // made on first use
  PreviewMount& PreviewPictures();
  class ToolsMount;
  std::shared_ptr<ToolsMount> tools_mount_;  // made on first use
  ToolsMount& Tools();
  vavoviruv::HistorySlots& HistoryButtons();
  uint64_t tool_init_id_ = 0;
  uint64_t history_init_id_ = 0;
  class StripMount;
  std::shared_ptr<StripMount> strip_mount_;  // made on first use
  vavoviruv::AudioStripHost& StripHost();
  class ChannelMount;
  std::shared_ptr<ChannelMount> channel_mount_;  // made on first use
  ChannelMount& Channels();
  void RunChannelDialog(velkin::forms::Form& dialog);
};
