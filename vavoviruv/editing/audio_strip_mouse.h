#pragma once

// The mouse on the audio strip: a click sets the play start marker, a drag chooses a play range,
// a right click clears both; the options area at the right end opens the audio view options.

#include <cstdint>

#include "vavoviruv/editing/editor_seams.h"
#include "vavoviruv/editing/editor_state.h"

namespace vavoviruv {

class AudioStripMouse {
 public:
  struct Seams {
    GridPainter& grid;
    InputSource& input;
    EditorWindows& windows;  // ShowAudioView opens the options and redraws
  };
  AudioStripMouse(EditorState& state, Seams seams) : s_(state), x_(seams) {}

  // X and Y in twips from the strip's top-left corner; width and height are the strip's.
  void MouseDown(int32_t button, double x, double y, int32_t width, int32_t height);
  void MouseMove(int32_t button, double x, int32_t width);
  void MouseUp(int32_t button);

  // The sample under x: x / width of the view, rounded.
  int32_t SampleAt(double x, int32_t width) const;

 private:
  EditorState& s_;
  Seams x_;
};

}  // namespace vavoviruv
