#pragma once

// The audio output for machines without sound and for tests: nothing is heard, but frames are
// taken from the source at the pace of a monotonic clock, so the position runs in real time (or
// in the test's time with a manual clock).

#include <memory>
#include <mutex>
#include <vector>

#include "platform/media/audio_output.h"

namespace velkin::media {

class NullAudioOutput final : public AudioOutput {
 public:
  explicit NullAudioOutput(std::shared_ptr<timing::MonotonicClock> clock = nullptr);

  std::string Name() const override { return "null"; }
  void Open(AudioSource* source) override;
  void Close() override;
  void Start() override;
  void Pause() override;
  void Flush(const std::function<void()>& while_held) override;
  int64_t PlayedFrames() override;

 private:
  int64_t DueLocked() const;

  std::shared_ptr<timing::MonotonicClock> clock_;
  std::mutex mutex_;
  AudioSource* source_ = nullptr;
  bool running_ = false;
  int64_t started_ns_ = 0;
  int64_t taken_ = 0;  // frames counted as played by the source since the last start
  std::vector<int16_t> scratch_;
};

}  // namespace velkin::media
