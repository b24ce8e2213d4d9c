/*
 * Feeds the editing code scripted input and records what it does in return. A test sets the public
 * fields for keys, cursor, file and media state, runs a command or a pass, then reads the log and
 * the fields the code wrote. Plain queries answer from the fields without a log entry, and the key
 * query also changes state, as it uses up a tap. Hooks such as on_do_events run inside the call,
 * after its entry is logged, so a test can start another pass in the middle of one.
 */
#pragma once

// Scriptable stand-ins for everything the editing code calls outside its folder. Each records
// what was called, in order, in one log, so a test can check both effects and their sequence.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "data_model/file.h"
#include "platform/gdi/surface.h"
#include "vavoviruv/editing/editor_seams.h"
#include "vavoviruv/editing/pointer_feedback.h"

namespace vavoviruv::testing {

// Adds channels 1 to n at addresses 1/1/i.
inline void AddChannels(VelkinData3::File& file, int n) {
  auto channels = file.Channels();
  // The position is one past the bound read in each round, so a second call carries on after the
  // channels already there, while its names and addresses start again at 1.
  for (int i = 1; i <= n; ++i)
    channels->Add(1, 1, i, "Channel " + std::to_string(i), channels->GetBounds() + 1);
}

class FakeEditor : public InputSource,
                   public GridGeometry,
                   public GridPainter,
                   public SnapGrid,
                   public ToolMachines,
                   public TransportControls,
                   public LightDrawingMode,
                   public EditorWindows,
                   public CurrentDocument,
                   public PointerSurfaces {
 public:
  std::vector<std::string> log;

  // --- keys: held keys read negative; a tap latches until the next query of its code.
  std::set<int32_t> held;
  std::set<int32_t> latched;
  bool foreground = true;
  std::vector<int32_t> sleeps;
  std::function<void()> on_do_events;
  // The top bit reports a held key and the lowest bit a press since the last query. erase returns
  // 1 only for a latched code, so the same line reports the tap and uses it up: a key both held
  // and latched gives 0x8001 first and 0x8000 next.
  int16_t GetAsyncKeyState(int32_t code) override {
    int16_t v = 0;
    if (held.count(code)) v = static_cast<int16_t>(0x8000);
    if (latched.erase(code)) v = static_cast<int16_t>(v | 1);
    return v;
  }
  std::set<int32_t> shifted;  // pressed while Shift was down
  bool PressedWithShift(int32_t code) override { return shifted.count(code) > 0; }
  bool IsForeground() override { return foreground; }
  void Sleep(int32_t ms) override {
    sleeps.push_back(ms);
    log.push_back("Sleep " + std::to_string(ms));
  }
  // Ends the wait at once by letting go of all keys, buttons and taps. include_shift shows only in
  // the log; Shift is released here either way.
  void WaitKeysReleased(bool include_shift) override {
    log.push_back(std::string("WaitKeysReleased ") + (include_shift ? "shift" : "no-shift"));
    held.clear();
    latched.clear();
  }
  // Drops the taps and also held letters and mouse buttons, but keeps Shift, Ctrl and Alt under
  // their general codes (16 to 18) and their left and right ones (160 to 165). Of {16, 1, 67} only
  // 16 stays.
  void DiscardInput() override {
    log.push_back("DiscardInput");
    latched.clear();
    std::erase_if(held, [](int32_t code) {
      return !(code >= 16 && code <= 18) && !(code >= 160 && code <= 165);
    });
  }
  void DoEvents() override {
    log.push_back("DoEvents");
    if (on_do_events) on_do_events();
  }

  // --- geometry: the grid at screen (100, 50), 100 x 40 pixels.
  PixelPoint cursor{150, 70};
  PixelPoint origin{100, 50};
  // At 15 twips to the pixel this is the 100 x 40 pixels of the surfaces below, so the sizes have
  // to change together.
  int32_t grid_width = 1500;  // twips
  int32_t grid_height = 600;
  PixelPoint CursorPos() override { return cursor; }
  PixelPoint GridScreenOrigin() override { return origin; }
  int32_t GridWidth() override { return grid_width; }
  int32_t GridHeight() override { return grid_height; }
  int32_t TwipsPerPixelX() override { return 15; }
  int32_t TwipsPerPixelY() override { return 15; }
  void FocusGrid() override { log.push_back("FocusGrid"); }

  // --- grid
  int32_t row_height = 150;  // twips
  int32_t* first_channel = nullptr;  // ChannelRowTop reads the state's FirstChannel
  void RefreshGrid(int32_t generate_x, bool no_wav) override {
    log.push_back("RefreshGrid " + std::to_string(generate_x) + (no_wav ? " nowav" : ""));
  }
  void RefreshChannelButtons(bool back_only) override {
    log.push_back(std::string("RefreshChannelButtons") + (back_only ? " back" : ""));
  }
  int32_t ChannelRowHeight() override { return row_height; }
  int32_t ChannelRowTop(int32_t row) override {
    return (row - (first_channel ? *first_channel : 1)) * row_height;
  }

  // --- snap points: cells of `cell` samples from 0.
  int32_t cell = 1000;
  // The division drops the part inside the cell: 2345 gives 2000, or 3000 for the cell's end. A
  // sample on a border belongs to the cell it starts, so 2000 also ends at 3000. cell must not be
  // 0.
  int32_t SnapX(int32_t sample, bool cell_end) override {
    const int32_t start = sample < 0 ? 0 : sample / cell * cell;
    return cell_end ? start + cell : start;
  }

  // --- tools
  bool step_ends_pass = false;
  std::function<void()> on_tool_step;
  std::set<int32_t> hidden_history;
  // step_ends_pass is read after the hook, so the hook can set the answer of the very step it runs
  // in.
  bool RunToolStep() override {
    log.push_back("ToolStep");
    if (on_tool_step) on_tool_step();
    return step_ends_pass;
  }
  std::function<void(int32_t)> on_tool_select;
  void ToolSelect(int32_t t, bool options) override {
    log.push_back("ToolSelect " + std::to_string(t) + (options ? " options" : ""));
    if (on_tool_select) on_tool_select(t);
  }
  bool HistoryButtonVisible(int32_t index) override { return !hidden_history.count(index); }
  void HistoryClick(int32_t index) override {
    log.push_back("HistoryClick " + std::to_string(index));
  }

  // --- transport
  int32_t media_state = 0;
  int32_t MediaState(int32_t) override { return media_state; }
  void ShowLoopPicture() override { log.push_back("ShowLoopPicture"); }
  std::function<void()> on_play;  // the run, played inside the call
  void PlayClick() override {
    log.push_back("Play");
    if (on_play) on_play();
  }
  void LightsClick() override { log.push_back("Lights"); }
  void MonitorClick() override { log.push_back("Monitor"); }

  // --- light drawing
  bool drawing_active = false;
  bool Active() override { return drawing_active; }
  void Enter() override { log.push_back("EnterDrawing"); }
  void Leave() override { log.push_back("LeaveDrawing"); }

  // --- windows
  std::string note_name = "     ";
  void ShowAudioView() override { log.push_back("AudioView"); }
  std::string_view RenderedNoteName() override { return note_name; }

  // --- document
  std::shared_ptr<VelkinData3::File> file = std::make_shared<VelkinData3::File>();
  // Looks through the pointer at each call, so a test can swap in another file between two
  // commands.
  VelkinData3::File& CurrentFile() override { return *file; }

  // --- surfaces: grid 100 x 40 px, strip 100 x 10 px.
  velkin::gdi::Surface display{100, 40};
  velkin::gdi::Surface display_back{100, 40};
  velkin::gdi::Surface strip{100, 10};
  velkin::gdi::Surface strip_copy{100, 10};
  ShapeRect active_cell{-400, 0, 100, 100};
  bool active_cell_timer = false;
  velkin::gdi::Surface& Display() override { return display; }
  velkin::gdi::Surface& DisplayBackBuffer() override { return display_back; }
  velkin::gdi::Surface& Strip() override { return strip; }
  velkin::gdi::Surface& StripCopy() override { return strip_copy; }
  ShapeRect ActiveCell() override { return active_cell; }
  void SetActiveCell(const ShapeRect& r) override { active_cell = r; }
  void SetActiveCellTimer(bool on) override { active_cell_timer = on; }

  // Compares whole entries: "RefreshGrid -1" does not match "RefreshGrid -1 nowav", so a check
  // that an entry is absent also passes when only the suffix differs.
  bool Logged(const std::string& entry) const {
    return std::find(log.begin(), log.end(), entry) != log.end();
  }
  int Count(const std::string& entry) const {
    return static_cast<int>(std::count(log.begin(), log.end(), entry));
  }
};

}  // namespace vavoviruv::testing
