#pragma once

// The buffer between the decoder thread and the audio output: frames are addressed by their
// absolute index on the media clock, so gaps become silence and overlaps are dropped, and reads
// stop at the media's end or the stop time.

#include <condition_variable>
#include <cstdint>
#include <limits>
#include <mutex>
#include <vector>

#include "platform/media/audio_output.h"

namespace velkin::media {

class AudioRing final : public AudioSource {
 public:
  static constexpr int64_t kNoEnd = std::numeric_limits<int64_t>::max();

  explicit AudioRing(size_t capacity_frames);

  // Empties the ring; reading and writing go on at `frame`. Clears the end and any interrupt.
  void Reset(int64_t frame);
  // Wakes every waiting reader at once (until the next Reset), so a seek never waits on a read.
  void Interrupt();
  void ClearInterrupt();

  // Stores frames that begin at `first_frame`; returns how many input frames were taken (stored
  // or dropped as already past). Less than `frames` when the ring is full.
  size_t Write(const int16_t* data, size_t frames, int64_t first_frame);
  bool WaitForSpace(int timeout_ms);
  bool WaitBuffered(size_t frames, int timeout_ms);

  // The media ends at `frame` (the decoder reached its end).
  void SetEnd(int64_t frame);
  // Playback stops at `frame` (the stop time).
  void SetLimit(int64_t frame);
  // Where reading stops: the smaller of end and limit, kNoEnd when neither is known.
  int64_t StopFrame() const;

  size_t Read(int16_t* dst, size_t frames, bool wait) override;

  size_t Buffered() const;
  size_t Space() const;
  int64_t ReadFrame() const;
  int64_t WriteFrame() const;

 private:
  void Drop(size_t frames);

  mutable std::mutex mutex_;
  std::condition_variable readable_;
  std::condition_variable writable_;
  std::vector<int16_t> data_;
  size_t capacity_;
  size_t head_ = 0;  // frame slot of read_frame_
  size_t count_ = 0;
  int64_t read_frame_ = 0;
  int64_t end_ = kNoEnd;
  int64_t limit_ = kNoEnd;
  bool interrupted_ = false;
};

}  // namespace velkin::media
