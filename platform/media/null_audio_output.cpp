/*
 * Pulls frames from the source on the caller's thread, inside PlayedFrames; no thread runs here,
 * so nothing is taken between polls. The position is the count of frames taken, held to what the
 * clock allows since started_ns_, and one mutex guards it all. Open sets the source, Start begins
 * counting from zero, and Pause leaves the position at the last poll.
 */
#include "platform/media/null_audio_output.h"

#include <algorithm>

#include "platform/media/media_types.h"

namespace velkin::media {

namespace {
constexpr size_t kChunkFrames = 4096;
}

NullAudioOutput::NullAudioOutput(std::shared_ptr<timing::MonotonicClock> clock)
    : clock_(clock ? std::move(clock) : timing::SteadyClock::Shared()),
      scratch_(kChunkFrames * kChannels) {}

void NullAudioOutput::Open(AudioSource* source) {
  std::lock_guard lock(mutex_);
  source_ = source;
  running_ = false;
  taken_ = 0;
}

void NullAudioOutput::Close() {
  std::lock_guard lock(mutex_);
  source_ = nullptr;
  running_ = false;
}

void NullAudioOutput::Start() {
  std::lock_guard lock(mutex_);
  running_ = true;
  started_ns_ = clock_->NowNs();
  taken_ = 0;
}

void NullAudioOutput::Pause() {
  std::lock_guard lock(mutex_);
  running_ = false;
}

void NullAudioOutput::Flush(const std::function<void()>& while_held) {
  std::lock_guard lock(mutex_);
  while_held();
  started_ns_ = clock_->NowNs();
  taken_ = 0;
}

int64_t NullAudioOutput::DueLocked() const {
  const int64_t elapsed = std::max<int64_t>(clock_->NowNs() - started_ns_, 0);
  // Half a second at 44100 Hz gives 22050 frames. The product is taken in 128 bits because 64
  // would overflow after about 58 hours.
  return static_cast<int64_t>(static_cast<__int128>(elapsed) * kSampleRate / 1'000'000'000);
}

int64_t NullAudioOutput::PlayedFrames() {
  std::lock_guard lock(mutex_);
  if (!running_ || source_ == nullptr) return taken_;
  // Take what the clock says has been heard; a source that falls behind holds the position.
  const int64_t due = DueLocked();
  while (taken_ < due) {
    // With 10000 frames due, the reads are 4096, 4096 and 1808.
    const size_t want = static_cast<size_t>(std::min<int64_t>(due - taken_, kChunkFrames));
    const size_t got = source_->Read(scratch_.data(), want, true);
    taken_ += static_cast<int64_t>(got);
    if (got < want) {
      // The clock may not run ahead of what was really played after a stall.
      started_ns_ = clock_->NowNs() - taken_ * 1'000'000'000 / kSampleRate;
      break;
    }
  }
  return taken_;
}

}  // namespace velkin::media
