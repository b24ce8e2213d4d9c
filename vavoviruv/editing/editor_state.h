#pragma once

// The one record of the editor's state: the view, the tool state, the selections, the pointer,
// the input snapshot, the edit counter and the window-wide flags. The main window owns it and
// passes it by reference to the editing, grid and document code; nothing else keeps editor state
// in globals. Names are the ones the rest of the editor uses, so a reader can follow a field from
// one subsystem to the next. Defaults are those of a loaded editor with no dialog open.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data_model/event_record.h"
#include "vavoviruv/common/draw_object_record.h"

namespace vavoviruv {

// A pointer position in twips relative to the grid picture, with whether it lies over it.
struct TwipsPoint {
  int32_t X = 0;
  int32_t Y = 0;
  bool Inside = false;

  bool operator==(const TwipsPoint&) const = default;
};

// A block of grid cells. The block runs from StartSample to the end of the cell that starts at
// EndSample, over the rows FirstRow to LastRow; the anchor is where a drag began.
struct GridSelectionRecord {
  int32_t StartSample = 0;
  int32_t FirstRow = 0;
  int32_t EndSample = 0;
  int32_t LastRow = 0;
  bool Active = false;
  int32_t AnchorSample = 0;
  int32_t AnchorRow = 0;

  bool operator==(const GridSelectionRecord&) const = default;
};

// A time range chosen on the audio strip; Play plays it while Active.
struct PlayRangeRecord {
  bool Active = false;
  int32_t StartSample = 0;
  int32_t EndSample = 0;

  bool operator==(const PlayRangeRecord&) const = default;
};

// A rectangle in twips of the grid picture, edges as given (Right and Bottom are not sizes).
struct TwipsRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;

  bool operator==(const TwipsRect&) const = default;
};

// Where the fitted preview picture lies in the grid picture, as fractions of its size.
struct PreviewArea {
  double Top = 0;
  double Left = 0;
  double Height = 0;
  double Width = 0;
};

// Tool ids the editing code tests by number.
namespace tool {
inline constexpr int32_t kNone = 0;
inline constexpr int32_t kEventMarkers = 2;
inline constexpr int32_t kPan = 3;
inline constexpr int32_t kZoom = 5;
inline constexpr int32_t kShowLessChannels = 7;
inline constexpr int32_t kShowMoreChannels = 8;
inline constexpr int32_t kSelection = 9;
inline constexpr int32_t kDrawLights = 14;
inline constexpr int32_t kGrabber = 15;
inline constexpr int32_t kWaveformCopy = 16;
inline constexpr int32_t kEventInformation = 31;
inline constexpr int32_t kRemoveEvent = 32;
inline constexpr int32_t kSetIntensity = 33;
inline constexpr int32_t kRampIntensity = 34;
inline constexpr int32_t kSetTwinkle = 36;
inline constexpr int32_t kSetShimmer = 37;
inline constexpr int32_t kRgb = 38;
}  // namespace tool

// Light-drawing edit states kept in DrawingStyle beside the drawing styles.
namespace drawing {
inline constexpr int32_t kHandleDragged = 995;
inline constexpr int32_t kShapeChosen = 997;
inline constexpr int32_t kResizeMove = 998;
inline constexpr int32_t kDelete = 999;
}  // namespace drawing

struct EditorState {
  static constexpr int32_t kDefaultViewSpan = 705600;  // eight seconds
  static constexpr int32_t kDefaultChannelsShown = 32;

  // --- View ---------------------------------------------------------------------------------
  int32_t ViewStart = 0;                         // first sample shown; may go negative
  int32_t ViewSpan = kDefaultViewSpan;           // samples across the grid
  int32_t FirstChannel = 1;                      // channel of the top row
  int32_t ChannelsShown = kDefaultChannelsShown;  // rows on the grid
  // Snap-point indexes the last grid redraw showed: at or left of ViewStart, and the last one at
  // or left of ViewStart + ViewSpan.
  int32_t FirstVisibleSnap = 0;
  int32_t LastVisibleSnap = 0;

  // --- Tools --------------------------------------------------------------------------------
  int32_t CurrentTool = tool::kNone;
  VelkinData3::EventRecord CurrentCommand{};  // what the painting tools write
  std::array<VelkinData3::EventRecord, 256> CommandDefaults{};  // by tool id
  std::array<int32_t, 256> KeyToTool{};        // by upper-case character code; 0 = no tool
  std::array<int32_t, 256> ToolOfButton{};     // tool id of cmdTool(i)
  std::array<int16_t, 256> ButtonOfTool{};     // cmdTool index of a tool id; 0 = none
  int32_t LastTool = 0;                        // last tool other than 7, 8 and 14
  std::array<int32_t, 256> ToolCycle{};        // the Tab cycle, first ToolCycleCount entries
  int32_t ToolCycleCount = 0;
  // 0 idle, 1 pressed or waiting, 2 done until the button is released, 3 an option dialog open.
  int32_t ToolMode = 0;

  // --- Selections ---------------------------------------------------------------------------
  GridSelectionRecord GridSelection{};
  GridSelectionRecord DrawnSelection{};  // the block at the last redraw of a drag
  bool PendingEventEdit = false;         // Event Information waits to write its dialog back
  int32_t MarkerDragIndex = 0;           // snap point dragged by Event Markers
  int32_t MarkerDragOrigin = 0;

  // --- Pointer ------------------------------------------------------------------------------
  int32_t PointerSample = 0;  // kept while the pointer is off the grid
  int32_t PointerRow = 0;     // updated also off the grid
  bool PointerInside = false;
  TwipsPoint PointerTwips{};
  int32_t DrawnPointerSample = 0;  // where the drawn cursor stands
  int32_t DrawnPointerRow = 0;
  int32_t CursorTool = 0;  // 2: the time line was drawn; else the tool of the cell highlight
  TwipsRect ActiveCellRect{};

  // --- Input snapshot (filled by PollInput at every pass) ------------------------------------
  int32_t PressedKey = 0;   // lowest virtual key held or tapped, Shift and Alt left out
  bool PressedKeyAnew = false;  // PressedKey was pressed since the last pass, not only held
  bool ShiftDown = false;
  bool AltDown = false;
  // Lowest of 1 left, 2 right, 3 Cancel, 4 middle held now or pressed since the last pass.
  int32_t MouseButton = 0;
  bool bIgnoreZKey = false;

  // --- Document -----------------------------------------------------------------------------
  // Edits made to the document; above File.EditCount while there are unsaved changes.
  int32_t EditCounter = 0;
  // The document's last compile; shared with a run that plays it, so a new compile replaces it
  // here without touching what the run reads.
  std::shared_ptr<const std::vector<VelkinData3::EventRecord>> ComposedEvents;

  // --- Window-wide flags --------------------------------------------------------------------
  bool FileBusy = false;          // a load, save or import runs
  bool VavoviruVeady = false;     // a sequence is loaded and no file command runs
  bool RedrawSuppressed = false;  // RefreshGrid draws nothing
  bool RedrawBlocked = false;     // the grid and channel bar draw nothing new
  bool InputEnabled = true;       // the editor loop reads keys and buttons
  bool BackupSuppressed = false;  // the workspace backup does nothing
  bool GridRefreshing = false;    // a grid redraw runs
  bool lGeneratingFrames = false;  // preview frames are rendered
  bool InDrawingMode = false;     // the light-drawing mode is on
  bool bSelectNotes = false;      // the audio view options open on the note choice
  bool WindowSizeLocked = false;  // set by the first playback
  int32_t LockedWindowWidth = 0;  // twips
  int32_t LockedWindowHeight = 0;

  // --- Playback and audio strip -------------------------------------------------------------
  PlayRangeRecord PlayRange{};
  int32_t PlayStartMarker = 0;  // 0: none
  int32_t AudioDisplayMode = 0;  // 0 amplitude, 1 spectrogram, 2 musical notes
  std::string CurrentMusicNote = "     ";  // note or band of the music-note view, five characters
  bool NoteOverlay = false;
  bool AudioOptionsClicked = false;
  int32_t LoopPlayback = 0;
  int32_t PlayState = 0;    // 0 while no playback runs
  int32_t OutputMode = 3;   // 2 picture, 3 grid, 4 grid and lights, 5 picture and lights

  // --- Channel bar --------------------------------------------------------------------------
  int32_t ContextChannel = 0;       // channel of the context menu and the light drawing
  int32_t ChannelOptionsIndex = 0;  // 0: the channel under the pointer
  int32_t ChannelBarHoverRow = 0;
  bool ChannelDragActive = false;
  int32_t ChannelDragSource = 0;
  int32_t ChannelDragTarget = 0;

  // --- Light drawing ------------------------------------------------------------------------
  int32_t DrawingStyle = 0;
  DrawObjectRecord EditedDrawObject{};
  int32_t SelectedHandle = 0;
  PreviewArea PreviewPictureArea{};
  int32_t ArchSegmentCount = 0;
  std::vector<int32_t> ArchChannels;  // 1-based: element 0 unused

  // --- Output engine and converter ----------------------------------------------------------
  int16_t UseD2XXEngine = -1;  // -1 adapters through the servers, 0 COM ports
  std::string HardwareUtilityPath;
  bool ConversionFinished = false;
  int32_t ConversionPercent = 0;
};

// True while the document has edits not yet saved.
inline bool DocumentChanged(const EditorState& state, int32_t file_edit_count) {
  return state.EditCounter > file_edit_count;
}

}  // namespace vavoviruv
