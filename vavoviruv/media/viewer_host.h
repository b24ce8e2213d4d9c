#pragma once

// What the audio view reaches of its host window: the status label and bar, the playback state
// and the view mode kept in the editor state. The main window implements it; tests fake it.

#include <cstdint>
#include <string_view>

namespace vavoviruv {

class ViewerHost {
 public:
  virtual ~ViewerHost() = default;

  // The status label lblSubStatus and the bar pbrStatus.
  virtual void SetSubStatus(std::string_view text) = 0;
  virtual void SetProgress(int32_t min, int32_t max, int32_t value) = 0;

  // PlayState (0 stopped) and OutputMode (1 lights only, 4 and 5 with lights) of playback.
  virtual int32_t PlayState() const = 0;
  virtual int32_t OutputMode() const = 0;

  // AudioDisplayMode: 0 amplitude, 1 spectrogram, 2 music note.
  virtual int32_t AudioDisplayMode() const = 0;
  virtual void SetAudioDisplayMode(int32_t mode) = 0;

  // True once the program ends: a song's load under way is given up between its steps (its
  // analysis writes its cache file only when done, so nothing half made is left).
  virtual bool LoadAbandoned() const { return false; }
};

}  // namespace vavoviruv
