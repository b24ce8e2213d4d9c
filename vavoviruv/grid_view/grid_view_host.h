#pragma once

// What the grid view reaches of the main window besides the editor state: its pictures, and the
// few services of other subsystems it calls (audio view, media, snap points, message box, error
// handler). The main window implements the host; tests fake it.

#include <cstdint>
#include <string>
#include <string_view>

#include "data_model/file.h"
#include "platform/gdi/surface.h"
#include "vavoviruv/editing/editor_state.h"

namespace vavoviruv {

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
  // The grid picture was drawn afresh from its back buffer: nothing drawn on it remains.
  virtual void GridPictureRedrawn() {}
};

}  // namespace vavoviruv
