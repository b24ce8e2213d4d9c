#pragma once

// What the editor loop, the pointer feedback and the menu commands call outside the editing
// folder. The main window implements each seam with the real subsystem; tests script them.
// All calls run on the window's thread.

#include <cstdint>
#include <string_view>

namespace VelkinData3 {
class File;
}

namespace vavoviruv {

// The open sequence; the main window replaces it on New, Open, imports and resets.
class CurrentDocument {
 public:
  virtual ~CurrentDocument() = default;
  virtual VelkinData3::File& CurrentFile() = 0;
};

// Keyboard, mouse buttons and the blocking waits of the window's thread.
class InputSource {
 public:
  virtual ~InputSource() = default;
  // Bit 15 (negative) while held; non-zero when held or pressed since the last query of `code`.
  virtual int16_t GetAsyncKeyState(int32_t code) = 0;
  // Shift was down when `code` was last pressed.
  virtual bool PressedWithShift(int32_t /*code*/) { return false; }
  // The main window has the input: it is the active window and no menu, pop-up or modal window
  // of the program is open.
  virtual bool IsForeground() = 0;
  // A blocking sleep of the window's thread.
  virtual void Sleep(int32_t ms) = 0;
  // Pumps messages until no key (Shift too when `include_shift`) is held.
  virtual void WaitKeysReleased(bool include_shift) = 0;
  // Every key and button pressed so far counts as taken: no latch is left, and none but Shift,
  // Ctrl and Alt reads as held until it is pressed again.
  virtual void DiscardInput() = 0;
  // Pumps window messages once.
  virtual void DoEvents() = 0;
};

// Where the grid picture is: the pointer's screen position and the picture's screen rectangle
// in pixels, its size in twips and the screen's twips per pixel.
class GridGeometry {
 public:
  virtual ~GridGeometry() = default;
  struct PixelPoint {
    int32_t x = 0;
    int32_t y = 0;
  };
  virtual PixelPoint CursorPos() = 0;
  virtual PixelPoint GridScreenOrigin() = 0;  // top-left of EDITOR_DISPLAY on the screen
  virtual int32_t GridWidth() = 0;            // twips
  virtual int32_t GridHeight() = 0;           // twips
  virtual int32_t TwipsPerPixelX() = 0;
  virtual int32_t TwipsPerPixelY() = 0;
  // Keyboard focus to the grid picture.
  virtual void FocusGrid() = 0;
};

// The grid view's drawing.
class GridPainter {
 public:
  virtual ~GridPainter() = default;
  // GenerateX -1 shows the result; 0 or more first becomes ViewStart.
  virtual void RefreshGrid(int32_t GenerateX, bool NoRefreshWAV) = 0;
  virtual void RefreshChannelButtons(bool BackBufferOnly) = 0;
  // Row height and top of a channel row on the grid picture, in twips.
  virtual int32_t ChannelRowHeight() = 0;
  virtual int32_t ChannelRowTop(int32_t Row) = 0;
};

// The snap-point grid: the start (cell_end false) or end (true) of the cell holding `sample`.
class SnapGrid {
 public:
  virtual ~SnapGrid() = default;
  virtual int32_t SnapX(int32_t sample, bool cell_end) = 0;
};

// The tool machines and the palette.
class ToolMachines {
 public:
  virtual ~ToolMachines() = default;
  // One step of CurrentTool's machine. True when the step ended the pass itself, so no
  // pointer cursor is drawn after it.
  virtual bool RunToolStep() = 0;
  // Selects a tool; with `open_options` also opens its options dialog.
  virtual void ToolSelect(int32_t tool, bool open_options) = 0;
  // Recent-tool buttons 1 to 12.
  virtual bool HistoryButtonVisible(int32_t index) = 0;
  virtual void HistoryClick(int32_t index) = 0;
};

// The transport buttons and the media graph.
class TransportControls {
 public:
  virtual ~TransportControls() = default;
  // The media graph's state after waiting up to `timeout_ms`: 2 while it runs.
  virtual int32_t MediaState(int32_t timeout_ms) = 0;
  // cmdPlay shows the loop picture.
  virtual void ShowLoopPicture() = 0;
  virtual void PlayClick() = 0;
  virtual void LightsClick() = 0;
  virtual void MonitorClick() = 0;
};

// Entering and leaving the light-drawing mode.
class LightDrawingMode {
 public:
  virtual ~LightDrawingMode() = default;
  // The mode is on (the Done button shows, the "Recent" label does not).
  virtual bool Active() = 0;
  virtual void Enter() = 0;  // for ContextChannel
  virtual void Leave() = 0;
};

// Windows the editing code opens.
class EditorWindows {
 public:
  virtual ~EditorWindows() = default;
  // The audio view options, modal.
  virtual void ShowAudioView() = 0;
  // The five-letter name of the note the audio view last rendered.
  virtual std::string_view RenderedNoteName() = 0;
};

}  // namespace vavoviruv
