#include "vavoviruv/editing/editor_loop.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "data_model/file.h"
#include "platform/base/vb_math.h"
#include "platform/base/velkin_error.h"
#include "vavoviruv/common/mod_error_handler.h"
#include "vavoviruv/editing/view_zoom.h"

namespace vavoviruv {

using velkin::vb::CLng;

namespace key {
constexpr int32_t kTab = 9;
constexpr int32_t kShift = 16;
constexpr int32_t kAlt = 18;
constexpr int32_t kEscape = 27;
constexpr int32_t kSpace = 32;
constexpr int32_t kPageUp = 33;
constexpr int32_t kPageDown = 34;
constexpr int32_t kEnd = 35;
constexpr int32_t kHome = 36;
constexpr int32_t kLeft = 37;
constexpr int32_t kUp = 38;
constexpr int32_t kRight = 39;
constexpr int32_t kDown = 40;
constexpr int32_t kLShift = 160;
constexpr int32_t kRShift = 161;
constexpr int32_t kPlus = 187;
constexpr int32_t kMinus = 189;
}  // namespace key

namespace {

bool Held(int16_t state) { return state < -128; }

bool IsToolLetter(int32_t k) {
  switch (k) {
    case 'C': case 'G': case 'H': case 'I': case 'N': case 'P': case 'R':
    case 'T': case 'V': case 'W': case 'X': case 'Y': case 'Z':
      return true;
    default:
      return false;
  }
}

// Ends every way out of a pass, errors included, so a failed pass cannot block the next one.
class PassDepth {
 public:
  explicit PassDepth(int32_t& depth) : depth_(depth) { ++depth_; }
  ~PassDepth() { --depth_; }

 private:
  int32_t& depth_;
};

}  // namespace

void EditorLoop::Timer1_Timer() {
  // A tick inside a pass (a dialog, a menu or DoEvents in a mouse-handler pass) would start a
  // second edit inside the first. A run played meanwhile still counts: what was pressed during
  // it is dropped once it is over.
  if (depth_ > 0) {
    if (x_.transport.MediaState(0) == 2) discard_after_run_ = true;
    return;
  }
  PassDepth depth(depth_);
  Guarded([this] {
    // The timer is served before the input the window system has already delivered: a release
    // still waiting would read as held and the key act again, a tap would wait a tick. Taking
    // it first makes the poll see the keyboard as it is. An idle pass takes nothing.
    if (!s_.FileBusy && !s_.lGeneratingFrames && x_.input.IsForeground() &&
        x_.transport.MediaState(0) != 2)
      x_.input.DoEvents();
    Pass();
  });
}

void EditorLoop::RunPassNow() {
  PassDepth depth(depth_);
  Guarded([this] { Pass(); });
}

template <typename F>
void EditorLoop::Guarded(F&& pass) {
  try {
    pass();
  } catch (const velkin::VelkinError& e) {
    modErrorHandler::ReportError(e.number(), e.source(), e.description());
  } catch (const std::exception& e) {
    modErrorHandler::ReportError(5, "frmMain.Timer1_Timer", e.what());
  }
}

void EditorLoop::Pass() {
  modErrorHandler::TraceEnter();
  modErrorHandler::TraceStep("Main Processing Loop");
  struct Leave {
    ~Leave() { modErrorHandler::TraceLeave(); }
  } leave;

  if (x_.transport.MediaState(500) == 2) {
    // What is pressed while the song plays is the run's or nobody's; it is not acted on later.
    discard_after_run_ = true;
    return;
  }
  if (s_.FileBusy || s_.lGeneratingFrames) return;
  if (std::exchange(discard_after_run_, false)) x_.input.DiscardInput();
  // While a menu, a pop-up or another window has the input, the grid neither follows the pointer
  // nor runs a tool: the press that picks a menu item over the grid is the menu's.
  if (!x_.input.IsForeground()) return;
  x_.pointer.TrackPointer();
  if (!s_.InputEnabled) {
    x_.pointer.DrawPointerCursor();
    return;
  }
  if (s_.PointerRow != s_.ChannelBarHoverRow) {
    s_.ChannelBarHoverRow = s_.PointerRow;
    x_.grid.RefreshChannelButtons(false);
  }
  PollInput();
  if (s_.PressedKey > 0 && !s_.AltDown) {
    if (const auto pause = KeyCommand(s_.PressedKey)) {
      if (*pause > 0) x_.input.Sleep(*pause);
      return;
    }
  }
  if (!s_.PointerTwips.Inside) return;
  if (!x_.tools.RunToolStep()) x_.pointer.DrawPointerCursor();
}

void EditorLoop::PollInput() {
  s_.PressedKey = 0;
  s_.PressedKeyAnew = false;
  s_.ShiftDown = false;
  s_.MouseButton = 0;
  s_.AltDown = false;
  if (!x_.input.IsForeground()) return;
  // Every code is queried, so each tap latch is read once; the lowest code wins.
  for (int32_t code = 254; code >= 5; --code) {
    const int16_t state = x_.input.GetAsyncKeyState(code);
    if (state != 0 && code != key::kShift && code != key::kAlt && code != key::kLShift &&
        code != key::kRShift) {
      s_.PressedKey = code;
      s_.PressedKeyAnew = (state & 1) != 0;
    }
  }
  // A key pressed with Shift down has it, though both were let go before this pass (a quick
  // Shift+Space); a Shift tapped alone is not held.
  s_.ShiftDown = Held(x_.input.GetAsyncKeyState(key::kShift)) ||
                 (s_.PressedKeyAnew && x_.input.PressedWithShift(s_.PressedKey));
  s_.AltDown = Held(x_.input.GetAsyncKeyState(key::kAlt));
  // A button pressed since the last pass counts as held for this one, so a click whose press
  // and release both fall between two passes (a touchpad tap) still reaches the tool.
  for (int32_t code = 4; code >= 1; --code) {
    if (x_.input.GetAsyncKeyState(code) != 0) s_.MouseButton = code;
  }
}

bool EditorLoop::ViewCommand(int32_t k) {
  const auto& file = x_.document.CurrentFile();
  switch (k) {
    case key::kPageUp:
      if (s_.ViewSpan <= kZoomInLimit) return false;
      ZoomIn(s_);
      return true;
    case key::kPageDown:
      if (s_.ViewSpan >= kZoomOutLimit) return false;
      ZoomOut(s_);
      return true;
    case key::kEnd:
      // A sequence shorter than the view gives a negative start; the grid draws it as such.
      s_.ViewStart = CLng(static_cast<double>(file.Length) - s_.ViewSpan);
      return true;
    case key::kHome:
      s_.ViewStart = 0;
      return true;
    case key::kLeft:
      s_.ViewStart = std::max(CLng(s_.ViewStart - s_.ViewSpan / 10.0), 0);
      return true;
    case key::kRight: {
      s_.ViewStart = CLng(s_.ViewSpan / 10.0 + s_.ViewStart);
      const double last = static_cast<double>(file.Length) - s_.ViewSpan;
      if (s_.ViewStart > last) s_.ViewStart = CLng(last);
      return true;
    }
    case key::kUp:
      s_.FirstChannel = std::max(s_.FirstChannel - 4, 1);
      return true;
    case key::kDown: {
      const int32_t bounds = file.Channels()->GetBounds();
      s_.FirstChannel += 4;
      if (s_.FirstChannel > bounds - s_.ChannelsShown)
        s_.FirstChannel = bounds - s_.ChannelsShown + 1;
      s_.FirstChannel = std::max(s_.FirstChannel, 1);
      return true;
    }
    case key::kPlus:
      ++s_.ChannelsShown;
      return true;
    case key::kMinus:
      --s_.ChannelsShown;
      return true;
    default:
      return false;
  }
}

std::optional<int32_t> EditorLoop::TabCommand() {
  if (s_.ToolMode != 0 || s_.ToolCycleCount <= 0) return std::nullopt;
  const int32_t count = std::min(s_.ToolCycleCount, static_cast<int32_t>(s_.ToolCycle.size()));
  if (s_.CurrentTool == tool::kNone) x_.tools.ToolSelect(s_.ToolCycle[0], false);
  int32_t i = 0;
  while (i < count && s_.ToolCycle[static_cast<size_t>(i)] != s_.CurrentTool) ++i;
  if (i == count) return std::nullopt;
  if (s_.ShiftDown) {
    i = i - 1 < 0 ? count - 1 : i - 1;
  } else {
    i = i + 1 == count ? 0 : i + 1;
  }
  x_.tools.ToolSelect(s_.ToolCycle[static_cast<size_t>(i)], false);
  return 200;
}

std::optional<int32_t> EditorLoop::AudioCommand() {
  if (s_.ShiftDown && s_.AudioDisplayMode >= 0 && s_.AudioDisplayMode <= 2) {
    switch (s_.AudioDisplayMode) {
      case 0:
        s_.AudioDisplayMode = 1;
        break;
      case 1: {
        const std::string_view note = x_.windows.RenderedNoteName();
        const bool blank = note.find_first_not_of(' ') == std::string_view::npos;
        s_.AudioDisplayMode = blank ? 0 : 2;
        if (!blank) {
          s_.CurrentMusicNote = std::string(note);
          s_.CurrentMusicNote.resize(5, ' ');
        }
        break;
      }
      default:
        s_.AudioDisplayMode = 0;
        break;
    }
    x_.input.WaitKeysReleased(false);
    x_.grid.RefreshGrid(-1, false);
    return 0;
  }
  x_.windows.ShowAudioView();
  return 200;
}

std::optional<int32_t> EditorLoop::KeyCommand(int32_t k) {
  switch (k) {
    case key::kTab:
      return TabCommand();
    case key::kEscape:
      s_.ToolMode = 0;
      x_.grid.RefreshGrid(-1, false);
      return 0;
    case key::kSpace:
      if (s_.ShiftDown) {
        s_.LoopPlayback = velkin::vb::kTrue;
        x_.transport.ShowLoopPicture();
      }
      x_.transport.PlayClick();
      // The run, played inside this pass, is over: what was pressed during it is dropped.
      x_.input.DiscardInput();
      return 0;
    case key::kPageUp:
    case key::kPageDown:
    case key::kEnd:
    case key::kHome:
    case key::kLeft:
    case key::kUp:
    case key::kRight:
    case key::kDown:
    case key::kPlus:
    case key::kMinus: {
      // The active cell goes first, also when a zoom at its limit is refused.
      x_.pointer.HideActiveCell();
      if (!ViewCommand(k)) return std::nullopt;
      x_.grid.RefreshGrid(-1, false);
      if (k == key::kPlus || k == key::kMinus) {
        x_.grid.RefreshChannelButtons(false);
        return 0;
      }
      if (k == key::kUp || k == key::kDown) return s_.CurrentTool == tool::kDrawLights ? 50 : 0;
      if (k == key::kLeft || k == key::kRight) return 0;
      return 10;
    }
    case 'A':
      return AudioCommand();
    // D, L and M switch a state back and forth: the press that switched it never switches it back
    // however long it is held; a new press does.
    case 'D':
      if (s_.ToolMode != 0 || s_.ShiftDown || !s_.PressedKeyAnew) return std::nullopt;
      if (!x_.drawing.Active()) {
        s_.ContextChannel = 1;
        x_.input.WaitKeysReleased(true);
        x_.drawing.Enter();
      } else {
        x_.input.WaitKeysReleased(true);
        x_.drawing.Leave();
      }
      return 200;
    case 'L':
      if (s_.ShiftDown || !s_.PressedKeyAnew) return std::nullopt;
      x_.transport.LightsClick();
      return 200;
    case 'M':
      if (s_.ShiftDown || !s_.PressedKeyAnew) return std::nullopt;
      x_.transport.MonitorClick();
      return 200;
    default:
      break;
  }
  if (k >= '0' && k <= '9') {
    const int32_t index = k == '0' ? 10 : k - '0';
    if (s_.ToolMode != 0 || s_.ShiftDown || !x_.tools.HistoryButtonVisible(index))
      return std::nullopt;
    x_.tools.HistoryClick(index);
    return 200;
  }
  if (IsToolLetter(k)) {
    if (k == 'Z' && s_.bIgnoreZKey) {
      x_.input.Sleep(10);
      return std::nullopt;
    }
    if (s_.ToolMode != 0 || s_.RedrawBlocked || s_.KeyToTool[static_cast<size_t>(k)] < 0)
      return std::nullopt;
    const bool options = s_.ShiftDown;
    x_.tools.ToolSelect(s_.KeyToTool[static_cast<size_t>(k)], options);
    return options ? 100 : 200;
  }
  return std::nullopt;
}

void EditorLoop::tmrResetToolMode_Timer() { s_.ToolMode = 0; }

void EditorLoop::tmrIgnoreZKey_Timer() { s_.bIgnoreZKey = false; }

}  // namespace vavoviruv
