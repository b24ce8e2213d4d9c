#include "vavoviruv/editing/audio_strip_mouse.h"

#include "platform/base/vb_math.h"

namespace vavoviruv {

int32_t AudioStripMouse::SampleAt(double x, int32_t width) const {
  if (width <= 0) return s_.ViewStart;
  return velkin::vb::CLng(x / width * s_.ViewSpan + s_.ViewStart);
}

void AudioStripMouse::MouseDown(int32_t button, double x, double y, int32_t width,
                                int32_t height) {
  if (x > width - 1500 && x < width - 150 && y > 75 && y < height - 150 && s_.PlayState == 0) {
    s_.AudioOptionsClicked = true;
    x_.windows.ShowAudioView();
    // The dialog has closed: the release it swallowed must not swallow the next drag too.
    s_.AudioOptionsClicked = false;
    return;
  }
  if (button == 1) {
    const int32_t s = SampleAt(x, width);
    s_.PlayRange = {true, s, s};
    s_.PlayStartMarker = s;
    s_.GridSelection.Active = false;
    x_.grid.RefreshGrid(-1, false);
    x_.input.Sleep(200);
  } else if (button == 2) {
    s_.PlayRange.Active = false;
    s_.PlayStartMarker = 0;
    x_.grid.RefreshGrid(-1, false);
  } else if (button == 4 && s_.AudioDisplayMode == 1) {
    s_.NoteOverlay = !s_.NoteOverlay;
  }
}

void AudioStripMouse::MouseMove(int32_t button, double x, int32_t width) {
  if (s_.AudioOptionsClicked || button != 1) return;
  s_.PlayRange.Active = true;
  const int32_t s = SampleAt(x, width);
  if (s > s_.PlayStartMarker) {
    s_.PlayRange.EndSample = s;
    s_.PlayRange.StartSample = s_.PlayStartMarker;
  } else {
    s_.PlayRange.StartSample = s;
    s_.PlayRange.EndSample = s_.PlayStartMarker;
  }
  x_.grid.RefreshGrid(-1, false);
}

void AudioStripMouse::MouseUp(int32_t button) {
  if (s_.AudioOptionsClicked) {
    s_.AudioOptionsClicked = false;
    return;
  }
  if (button != 1) return;
  if (s_.PlayRange.EndSample == s_.PlayRange.StartSample) {
    s_.PlayRange.Active = false;
    s_.PlayStartMarker = s_.PlayRange.StartSample;
  } else {
    s_.PlayStartMarker = 0;
  }
  x_.grid.RefreshGrid(-1, false);
}

}  // namespace vavoviruv
