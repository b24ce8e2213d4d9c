#pragma once

// What the grid view reads and writes of the main window: its view and drawing state, its
// pictures, and the few services of other subsystems it calls (audio view, media, snap points,
// message box, error handler). The main window implements the host; tests fake it.

#include <cstdint>
#include <string>
#include <string_view>

#include "data_model/file.h"
#include "platform/gdi/surface.h"

namespace vavoviruv {

struct GridSelectionRange {
  int32_t StartSample = 0;
  int32_t FirstRow = 0;
  int32_t EndSample = 0;  // the highlight runs on to the snap point after it
  int32_t LastRow = 0;
  bool Active = false;
};

struct PlayRangeState {
  bool Active = false;
  int32_t StartSample = 0;
  int32_t EndSample = 0;
};

struct CellRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
  bool operator==(const CellRect&) const = default;
};

// The main window's state the grid view uses, under the editor's names.
struct GridViewState {
  // The view: first sample shown, samples across the grid, first channel row, rows shown.
  int32_t ViewStart = 0;
  int32_t ViewSpan = 0;
  int32_t FirstChannel = 0;
  int32_t ChannelsShown = 0;

  bool RedrawSuppressed = false;  // the model is being rebuilt: no refresh at all
  bool RedrawBlocked = false;     // the grid must not be drawn (start-up, drawing mode, import)
  bool GridRefreshBusy = false;

  // Snap points whose lines the last refresh drew; the pointer's snap search scans them.
  int32_t FirstVisibleSnap = 0;
  int32_t LastVisibleSnap = 0;
  // The rectangle the active-cell timer placed last; zeroed so that it places it again.
  CellRect ActiveCellRect;

  GridSelectionRange GridSelection;
  PlayRangeState PlayRange;
  int32_t PlayStartMarker = 0;

  int32_t AudioDisplayMode = 0;  // 0 amplitude, 1 spectrogram, 2 music note
  std::string CurrentMusicNote;  // five characters, blank padded

  int32_t PointerRow = 0;  // channel row under the pointer
  int32_t DragTarget = 0;  // channel row a dragged channel would land on; 0 when none
};

// The pictures of the main window the grid view draws on, each with its hidden back buffer.
struct GridPictures {
  velkin::gdi::Surface& EditorDisplay;
  velkin::gdi::Surface& EditorDisplayBackbuffer;
  velkin::gdi::Surface& EditorTimeline;
  velkin::gdi::Surface& EditorTimelineBackbuffer;
  velkin::gdi::Surface& EditorChannelButtons;
  velkin::gdi::Surface& EditorChannelButtonsBackbuffer;
  velkin::gdi::Surface& EditorWaveform;
  // Pixel-scale scratch of at least 500 x 20 pixels for two-colour cells.
  velkin::gdi::Surface& EventNegative;
};

// The splash window's 500 x 20 white-on-black effect strips and its black one.
struct EffectSwatches {
  const velkin::gdi::Surface* Solid = nullptr;
  const velkin::gdi::Surface* Shimmer = nullptr;
  const velkin::gdi::Surface* Twinkle = nullptr;
  const velkin::gdi::Surface* RandomShimmer = nullptr;
  const velkin::gdi::Surface* RandomTwinkle = nullptr;
  const velkin::gdi::Surface* Empty = nullptr;
};

class GridViewHost {
 public:
  virtual ~GridViewHost() = default;

  // The current document; null before the first one exists.
  virtual VelkinData3::File* CurrentFile() = 0;
  virtual EffectSwatches Swatches() = 0;

  // The audio view: redraws the song for a view, and its drawing picture (twips) with the
  // control's outer size in twips. No drawing picture means there is no audio strip.
  virtual void ShowWaveform(int32_t view_start, int32_t view_span) = 0;
  virtual velkin::gdi::Surface* AudioDrawing() = 0;
  virtual int32_t AudioViewWidth() = 0;
  virtual int32_t AudioViewHeight() = 0;

  // True while the media plays (the media state asked with a 500 ms wait is "running").
  virtual bool MediaRunning() = 0;

  // The snap point at or left of a sample, or with `snap_right` the one after it.
  virtual int32_t SnapX(int32_t sample, bool snap_right) = 0;

  // A message box with an OK button.
  virtual void MsgBox(std::string_view prompt) = 0;
  // The program's error handler.
  virtual void ReportError(int32_t number, std::string_view source,
                           std::string_view description) = 0;
};

}  // namespace vavoviruv
