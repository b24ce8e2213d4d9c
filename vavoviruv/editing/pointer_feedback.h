#pragma once

// The pointer over the event grid: its sample and row, the cursor drawn for it (a time line over
// the audio strip and the grid for Event Markers, else the top and bottom edges of the cell), the
// active-cell rectangle, the snap point near the pointer, and the grid picture's mouse events.
// The cursor is erased by block copies from the back buffers, never by a grid redraw.

#include <cstdint>
#include <functional>

#include "platform/gdi/surface.h"
#include "vavoviruv/editing/editor_seams.h"
#include "vavoviruv/editing/editor_state.h"

namespace vavoviruv {

// The pictures the cursor is drawn on and restored from, and the active-cell shape.
class PointerSurfaces {
 public:
  virtual ~PointerSurfaces() = default;
  virtual velkin::gdi::Surface& Display() = 0;            // the grid picture
  virtual velkin::gdi::Surface& DisplayBackBuffer() = 0;  // the grid as last drawn
  virtual velkin::gdi::Surface& Strip() = 0;              // the audio strip's drawing
  virtual velkin::gdi::Surface& StripCopy() = 0;          // the strip as last drawn

  struct ShapeRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    bool operator==(const ShapeRect&) const = default;
  };
  virtual ShapeRect ActiveCell() = 0;  // twips
  virtual void SetActiveCell(const ShapeRect& r) = 0;
  virtual void SetActiveCellTimer(bool enabled) = 0;
};

class PointerFeedback {
 public:
  struct Seams {
    GridGeometry& geometry;
    GridPainter& grid;
    SnapGrid& snap;
    CurrentDocument& document;
    TransportControls& transport;
    PointerSurfaces& surfaces;
    InputSource& input;
  };
  PointerFeedback(EditorState& state, Seams seams) : s_(state), x_(seams) {}

  // Sets PointerSample (only over the grid), PointerRow, PointerInside and PointerTwips.
  TwipsPoint TrackPointer();
  // The pointer relative to a window's top-left corner (screen pixels), or to the screen when
  // none is given; Inside is false.
  TwipsPoint GetCursorTwips(const GridGeometry::PixelPoint* window_origin);

  void DrawPointerCursor();
  void RestoreRowHighlight();
  void ClearPositionFromWaveform();

  // Index of the first visible snap point less than `tolerance` twips from PointerSample, or -1.
  int32_t FindSnapPointNearPointer(int32_t tolerance);

  void HideActiveCell();
  void tmrActiveCell_Timer();

  // The grid picture's mouse events. `run_pass` runs one editor-loop pass at once.
  void EDITOR_DISPLAY_MouseDown(int32_t button, const std::function<void()>& run_pass);
  void EDITOR_DISPLAY_MouseUp(int32_t button, const std::function<void()>& run_pass);
  void EDITOR_DISPLAY_MouseMove();

 private:
  // Whether the row holds a channel: below the last one there is no cell to mark.
  bool RowHasChannel(int32_t row);
  int32_t SampleX(int32_t sample);
  void RunDrawingPasses(int32_t button, const std::function<void()>& run_pass);

  EditorState& s_;
  Seams x_;
};

}  // namespace vavoviruv
