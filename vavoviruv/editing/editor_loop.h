#pragma once

// The editor loop: every 10 ms one pass tracks the pointer, samples the keyboard and the mouse
// buttons, runs at most one key command and otherwise one step of the current tool's machine.
// Passes never nest, except the ones the grid's mouse handlers and the light-drawing machine run
// on purpose (RunPassNow); a Timer1 tick that arrives inside any pass is dropped. A tick first
// takes the input already waiting, so a press acts once however late its release is served (a
// command's pause is a blocking sleep). The loop idles while the media runs and while another
// window (a menu too) has the input; keys and buttons pressed during a run are dropped at its
// end, not acted on after it.

#include <cstdint>
#include <optional>

#include "vavoviruv/editing/editor_seams.h"
#include "vavoviruv/editing/editor_state.h"
#include "vavoviruv/editing/pointer_feedback.h"

namespace vavoviruv {

class EditorLoop {
 public:
  struct Seams {
    InputSource& input;
    GridPainter& grid;
    ToolMachines& tools;
    TransportControls& transport;
    LightDrawingMode& drawing;
    EditorWindows& windows;
    CurrentDocument& document;
    PointerFeedback& pointer;
  };
  EditorLoop(EditorState& state, Seams seams) : s_(state), x_(seams) {}

  // The tick of Timer1.
  void Timer1_Timer();
  // One pass at once, also inside another pass.
  void RunPassNow();
  bool InPass() const { return depth_ > 0; }

  // Fills PressedKey, ShiftDown, AltDown and MouseButton.
  void PollInput();

  // Runs the key command of `key` when its condition holds: its pause in ms (0 for none), or no
  // value when the key is no command now and the pass goes on.
  std::optional<int32_t> KeyCommand(int32_t key);

  // Ticks of the two small timers (their owner has switched them off first).
  void tmrResetToolMode_Timer();
  void tmrIgnoreZKey_Timer();

 private:
  void Pass();
  template <typename F>
  void Guarded(F&& pass);
  bool ViewCommand(int32_t key);
  std::optional<int32_t> TabCommand();
  std::optional<int32_t> AudioCommand();

  EditorState& s_;
  Seams x_;
  int32_t depth_ = 0;
  bool discard_after_run_ = false;  // a pass found the media running
};

}  // namespace vavoviruv
