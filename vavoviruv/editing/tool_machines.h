#pragma once

#include <optional>

// The mouse machines of the grid tools: one step per editor-loop pass, driven by ToolMode and
// the sampled mouse button. Block tools select cells by dragging and write on release; Event
// Markers adds, drags and removes snap points; Pan, Zoom, Grabber and Event Information act on
// a press. The palette's ToolSelect lives here too, since the machines call it.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "vavoviruv/editing/editor_seams.h"
#include "vavoviruv/editing/editor_state.h"
#include "vavoviruv/editing/event_lines.h"
#include "vavoviruv/editing/pointer_feedback.h"
#include "vavoviruv/editing/selection_fill.h"

namespace vavoviruv {

// What the machines reach on the window besides the grid.
class ToolHost {
 public:
  virtual ~ToolHost() = default;
  // The grid's mouse pointer: a shape code, or 99 with a palette picture.
  virtual void SetGridPointer(int32_t shape, int32_t icon) = 0;
  // An undo snapshot of the whole document, before an edit.
  virtual void SaveUndo() = 0;
  // The current command becomes the first recent-tool button.
  virtual void AddToHistory() = 0;
  // The grid's pop-up menu at the pointer; returns after the choice.
  virtual void ShowGridContextMenu() = 0;
  // The option dialog of the current command, modal (the colour one for command 38).
  virtual void ShowEventOptions(bool rgb) = 0;
  // The options dialog of a tool opened with Shift (ToolMode is 3 meanwhile).
  virtual void ShowToolOptions(int32_t tool) = 0;
  // The palette shows `tool` as selected.
  virtual void ShowSelectedTool(int32_t tool) = 0;
  // Starts tmrResetToolMode.
  virtual void ArmResetToolMode() = 0;
  // Enters the light-drawing mode (tool 14) and runs its machine.
  virtual void EnterLightDrawing() = 0;
  virtual bool RunLightDrawingStep() = 0;
  // Waits until the mouse buttons are up, pumping messages (the Grabber's wait).
  virtual void WaitButtonsReleased() = 0;
  // The song under the audio strip: the intensity (1 to 240) of a window of it, of one band
  // (`note` 0 to 84) or of the waveform (-1); the band of a note name, 0 when none.
  virtual int32_t AmplitudeAt(int32_t start, int32_t length, int32_t render_style,
                              int32_t note) = 0;
  virtual int32_t NoteNumber(std::string_view name) = 0;
  virtual std::string_view RenderedNoteName() = 0;
  // The copy settings: events per second (5 to 60) and 0 peak or 1 average.
  virtual int32_t WavCopyFPS() = 0;
  virtual int32_t WavCopyRenderStyle() = 0;
  // The status frame of a long operation: shown with its texts, its progress, hidden.
  virtual void ShowStatus(std::string_view status, std::string_view sub_status) = 0;
  virtual int32_t Progress() = 0;
  virtual void SetProgress(int32_t percent) = 0;
  virtual void HideStatus() = 0;
  virtual void DoEvents() = 0;
  // Starts the one-shot grid refresh timer.
  virtual void ArmRefreshGrid() = 0;
  // The recent-tool buttons 1 to 12.
  virtual bool HistoryButtonVisible(int32_t index) = 0;
  virtual void HistoryClick(int32_t index) = 0;
};

class GridToolMachines final : public ToolMachines {
 public:
  struct Seams {
    CurrentDocument& document;
    GridPainter& grid;
    GridGeometry& geometry;
    PointerFeedback& pointer;
    EventLines& lines;
    SelectionFill& fill;
    ToolHost& host;
  };
  GridToolMachines(EditorState& state, Seams seams) : s_(state), x_(seams) {}

  bool RunToolStep() override;
  void ToolSelect(int32_t tool, bool open_options) override;
  bool HistoryButtonVisible(int32_t index) override { return x_.host.HistoryButtonVisible(index); }
  void HistoryClick(int32_t index) override { x_.host.HistoryClick(index); }

 private:
  bool SelectionStep();
  bool PaintStep();
  bool RemoveStep();
  bool WaveformCopyStep();
  void CopyWaveform();
  bool MarkersStep();
  void PanStep();
  void ZoomStep();
  void GrabberStep();
  void EventInformationStep();
  // Writes the Event Information dialog's answer into the event it was opened for.
  void WriteBackEventEdit();

  // Press and drag, shared by the block tools: the step's result, or nothing when the button
  // came up over a block and the caller writes it.
  std::optional<bool> BlockGesture(int32_t icon);
  void BlockPress();
  // One drag step; always ends the pass.
  void BlockDrag();
  // False when the block starts below the last channel: nothing is written and the selection
  // goes. Otherwise a press's deferred edit is counted now.
  bool BlockWritable();
  // BlockWritable, and the rows past the last channel cut off.
  bool BlockClamp();
  void EditPress();
  void SelectCellUnderPointer();
  // A selection holds channel rows only: the rows past the last channel are cut off, and one
  // with none left is no selection.
  void KeepSelectionOnChannels();
  int32_t LeftEventIndex();

  EditorState& s_;
  Seams x_;
  // The press of the block being dragged took no snapshot yet (it was below the channels).
  bool edit_deferred_ = false;
};

}  // namespace vavoviruv
