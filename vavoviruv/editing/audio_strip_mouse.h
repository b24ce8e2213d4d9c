#pragma once

// The mouse on the audio strip: a click sets the play start marker, a drag chooses a play range,
// a right click clears both; the options area at the right end opens the audio view options.
// The pointer scrubs the video preview, and in spectrogram mode the note under it is shown.

#include <cstdint>
#include <string>

#include "platform/gdi/surface.h"
#include "vavoviruv/editing/editor_seams.h"
#include "vavoviruv/editing/editor_state.h"

namespace vavoviruv {

// The video preview window: shows the frame at a time of the media. The video window mounts it.
class VideoFrames {
 public:
  virtual ~VideoFrames() = default;
  virtual void ShowVideoFrameAt(double seconds) = 0;
};

// The strip, the media and the readout timer as the strip's mouse sees them.
class AudioStripHost {
 public:
  virtual ~AudioStripHost() = default;
  virtual std::string MediaFile() = 0;        // File.AVFile
  virtual bool PreviewFromTimeline() = 0;     // the setting EnablePreviewFromTimeline
  virtual VideoFrames* Video() = 0;           // null until the video window is mounted
  virtual bool MediaRunning() = 0;            // the media graph plays
  virtual void ArmNoteReadout() = 0;          // tmrUpdateNoteData, 10 ms, once
  // The strip's drawing picture (twips), null without an audio view; the pointer relative to
  // it in twips; its pointer shape.
  virtual velkin::gdi::Surface* StripDrawing() = 0;
  virtual TwipsPoint StripPointer() = 0;
  virtual void SetStripCrosshair() = 0;
  virtual int32_t TwipsPerPixelY() = 0;
  // The audio view's notes: indexes 0 to NotesUbound, five-character names.
  virtual int32_t NotesUbound() = 0;
  virtual std::string NoteName(int32_t index) = 0;
};

class AudioStripMouse {
 public:
  static constexpr char kMusicFont[] = "Velkin Music 0.2";

  struct Seams {
    GridPainter& grid;
    InputSource& input;
    EditorWindows& windows;  // ShowAudioView opens the options and redraws
    AudioStripHost& strip;
  };
  AudioStripMouse(EditorState& state, Seams seams) : s_(state), x_(seams) {}

  // X and Y in twips from the strip's top-left corner; width and height are the strip's.
  void MouseDown(int32_t button, double x, double y, int32_t width, int32_t height);
  void MouseMove(int32_t button, double x, int32_t width);
  void MouseUp(int32_t button);
  // The note readout: the name of the note under the pointer beside it, and with NoteOverlay a
  // dotted line across the strip at its height.
  void tmrUpdateNoteData_Timer();

  // The sample under x: x / width of the view, rounded.
  int32_t SampleAt(double x, int32_t width) const;
  // The note of a pointer height (twips); -1 above the seventh pixel row or below the lowest note.
  int32_t NoteIndexAt(int32_t y_twips);

 private:
  // Shows the video frame at `sample` when the media is a video and the setting allows it.
  void ScrubVideo(double sample);

  EditorState& s_;
  Seams x_;
};

}  // namespace vavoviruv
