#pragma once

// The audio output through SDL2 (PulseAudio, PipeWire or ALSA underneath). The clock is the count
// of frames the device has pulled, less the one period still queued in it, smoothed by AudioClock.

#include <memory>
#include <mutex>

#include "platform/media/audio_clock.h"
#include "platform/media/audio_output.h"

namespace velkin::media {

class SdlAudioOutput final : public AudioOutput {
 public:
  explicit SdlAudioOutput(std::shared_ptr<timing::MonotonicClock> clock = nullptr);
  ~SdlAudioOutput() override;

  // True when SDL audio starts with a driver that plays in real time (not "dummy" or "disk").
  static bool RealDeviceAvailable();

  std::string Name() const override { return "sdl"; }
  void Open(AudioSource* source) override;
  void Close() override;
  void Start() override;
  void Pause() override;
  void Flush(const std::function<void()>& while_held) override;
  int64_t PlayedFrames() override;

  // The driver SDL chose, after Open.
  std::string DriverName() const;

 private:
  static void Callback(void* self, uint8_t* stream, int len);

  std::shared_ptr<timing::MonotonicClock> clock_;
  AudioSource* source_ = nullptr;
  uint32_t device_ = 0;
  bool subsystem_ = false;
  int32_t latency_frames_ = 0;
  std::mutex mutex_;  // guards the clock between the audio thread and readers
  AudioClock audio_clock_;
  bool paused_ = true;
  int64_t frozen_ = 0;
};

}  // namespace velkin::media
