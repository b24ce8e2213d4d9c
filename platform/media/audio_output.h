#pragma once

// Audio output drivers. A driver pulls 44.1 kHz interleaved stereo frames from a source and counts
// the frames the listener has heard: that count is the media clock.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/timing/monotonic_clock.h"

namespace velkin::media {

class AudioSource {
 public:
  virtual ~AudioSource() = default;
  // Fills `frames` interleaved stereo frames into `dst` (silence where nothing is ready) and
  // returns how many of them count as played: media frames, and the silence after the end.
  // With `wait` it may block briefly for the decoder instead of returning short.
  virtual size_t Read(int16_t* dst, size_t frames, bool wait) = 0;
};

class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  virtual std::string Name() const = 0;
  // Opens the device for 44.1 kHz 16-bit stereo, paused. Throws VelkinError.
  virtual void Open(AudioSource* source) = 0;
  virtual void Close() = 0;
  // Starts pulling; the played count restarts at 0.
  virtual void Start() = 0;
  // Stops pulling; the played count holds.
  virtual void Pause() = 0;
  // Runs `while_held` with no pull in progress (the source may be flushed), then restarts the
  // played count at 0.
  virtual void Flush(const std::function<void()>& while_held) = 0;
  // Frames heard since the last Start or Flush, corrected for the device's latency; never falls.
  virtual int64_t PlayedFrames() = 0;
};

// Chooses a driver at run time: "sdl", "null", or "auto" (the VELKIN_AUDIO_OUTPUT variable when
// set, else SDL unless its driver is the dummy one, which does not pace in real time, or audio
// cannot start). Throws VelkinError for an unknown name.
std::unique_ptr<AudioOutput> CreateAudioOutput(
    std::string_view name = "auto", std::shared_ptr<timing::MonotonicClock> clock = nullptr);

}  // namespace velkin::media
