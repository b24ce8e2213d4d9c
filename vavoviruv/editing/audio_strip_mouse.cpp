/*
 * Turns mouse events on the audio strip into a play range, a start marker, video preview and note
 * readout, all through the shared editor state. A left press sets the marker as the drag's anchor,
 * moves stretch the range from it, and the release decides between a marker and a range.
 * AudioOptionsClicked makes moves and the release pass unused while the options are open. The note
 * readout runs from a timer that the mouse handlers arm, and it draws over a freshly refreshed
 * grid.
 */
#include "vavoviruv/editing/audio_strip_mouse.h"

#include <algorithm>
#include <cctype>

#include "platform/base/vb_math.h"
#include "vavoviruv/common/mod_error_handler.h"

namespace vavoviruv {

namespace {

constexpr double kSamplesPerSecond = 88200.0;

bool IsVideoFile(const std::string& name) {
  if (name.size() < 3) return false;
  std::string ext = name.substr(name.size() - 3);
  // The unsigned char parameter is needed: tolower on a negative char is undefined.
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == "avi" || ext == "mpg" || ext == "wmv";
}

}  // namespace

int32_t AudioStripMouse::SampleAt(double x, int32_t width) const {
  if (width <= 0) return s_.ViewStart;
  // With a view of 88200 samples starting at 44100, x 3000 of width 12000 gives 0.25 * 88200 +
  // 44100 = 66150.
  return velkin::vb::CLng(x / width * s_.ViewSpan + s_.ViewStart);
}

void AudioStripMouse::ScrubVideo(double sample) {
  if (!x_.strip.PreviewFromTimeline() || !IsVideoFile(x_.strip.MediaFile())) return;
  if (VideoFrames* video = x_.strip.Video()) video->ShowVideoFrameAt(sample / kSamplesPerSecond);
}

void AudioStripMouse::MouseDown(int32_t button, double x, double y, int32_t width,
                                int32_t height) {
  // On a strip 15000 wide this is x between 13500 and 14850. It answers to whichever button is
  // pressed, but only while PlayState is 0.
  if (x > width - 1500 && x < width - 150 && y > 75 && y < height - 150 && s_.PlayState == 0) {
    s_.AudioOptionsClicked = true;
    x_.windows.ShowAudioView();
    // The dialog has closed: the release it swallowed must not swallow the next drag too.
    s_.AudioOptionsClicked = false;
    return;
  }
  if (button == 1) {
    const int32_t s = SampleAt(x, width);
    // The range starts empty; MouseUp recognises a plain click by its equal ends.
    s_.PlayRange = {true, s, s};
    s_.PlayStartMarker = s;
    s_.GridSelection.Active = false;
    ScrubVideo(s);
    x_.grid.RefreshGrid(-1, false);
    x_.input.Sleep(200);
  } else if (button == 2) {
    s_.PlayRange.Active = false;
    s_.PlayStartMarker = 0;
    x_.grid.RefreshGrid(-1, false);
  } else if (button == 4 && s_.AudioDisplayMode == 1) {
    s_.NoteOverlay = !s_.NoteOverlay;
    x_.strip.ArmNoteReadout();
  }
}

void AudioStripMouse::MouseMove(int32_t button, double x, int32_t width) {
  if (s_.AudioOptionsClicked) return;
  // Comes before the button tests, so the preview also follows a pointer that merely hovers.
  ScrubVideo(width > 0 ? x / width * s_.ViewSpan + s_.ViewStart : s_.ViewStart);
  if (button == 0) {
    if (s_.AudioDisplayMode == 1 && s_.CurrentTool != tool::kDrawLights &&
        !x_.strip.MediaRunning()) {
      x_.strip.ArmNoteReadout();
    }
    return;
  }
  if (button != 1) return;
  s_.PlayRange.Active = true;
  const int32_t s = SampleAt(x, width);
  // The marker stays fixed while the pointer moves to either side, and the ends are swapped to
  // keep start at or before end: marker 50000 and pointer 30000 give 30000 to 50000.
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
  // A click leaves the marker without a range; a real drag leaves the range and resets the marker.
  if (s_.PlayRange.EndSample == s_.PlayRange.StartSample) {
    s_.PlayRange.Active = false;
    s_.PlayStartMarker = s_.PlayRange.StartSample;
  } else {
    s_.PlayStartMarker = 0;
  }
  x_.grid.RefreshGrid(-1, false);
}

int32_t AudioStripMouse::NoteIndexAt(int32_t y_twips) {
  const int32_t per_pixel = std::max(1, x_.strip.TwipsPerPixelY());
  // One note per pixel row, the highest on the seventh row from the top.
  const int32_t index = x_.strip.NotesUbound() - y_twips / per_pixel + 6;
  return index >= 0 && index <= x_.strip.NotesUbound() ? index : -1;
}

void AudioStripMouse::tmrUpdateNoteData_Timer() {
  modErrorHandler::TraceStep("Update Note Data");
  // An active play range gets no readout and no redraw from here.
  if (s_.PlayRange.Active) return;
  x_.grid.RefreshGrid(-1, false);  // also wipes the previous readout
  velkin::gdi::Surface* z = x_.strip.StripDrawing();
  if (!z) return;
  x_.strip.SetStripCrosshair();
  const TwipsPoint p = x_.strip.StripPointer();
  const int32_t index = NoteIndexAt(p.Y);
  if (index < 0) return;
  const std::string text = x_.strip.NoteName(index);
  if (s_.NoteOverlay) {
    z->set_DrawMode(velkin::gdi::kDrawModeInvert);
    z->set_DrawStyle(velkin::gdi::kDrawStyleDot);
    z->Line(100, p.Y, z->ScaleWidth() - 1600, p.Y, 0xFFFFFF);
    // Mode and style are put back at once, so the dotted, inverting pen does not carry over to
    // later drawing.
    z->set_DrawMode(velkin::gdi::kDrawModeCopy);
    z->set_DrawStyle(velkin::gdi::kDrawStyleSolid);
  }
  z->set_FontName(kMusicFont);
  z->set_FontSize(10);
  z->set_ForeColor(0xFFFFFF);
  z->set_CurrentX(p.X + 150);
  // The name goes 300 twips above the pointer, or level with it where that would leave the top:
  // height 500 prints at 200, height 200 stays at 200.
  z->set_CurrentY(p.Y - 300 < 0 ? p.Y : p.Y - 300);
  z->Print(text);
  z->Refresh();
}

}  // namespace vavoviruv
