/*
 * A bounded ring of stereo frames addressed by absolute frame index. The slot head_ holds frame
 * read_frame_, and the write position is not stored but derived as read_frame_ + count_. Write
 * appends there, while Read consumes from head_ through Drop and stops at the smaller of end_ and
 * limit_. One mutex guards this state; readable_ and writable_ wake the two sides after a change.
 */
#include "platform/media/audio_ring.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/media/media_types.h"

namespace velkin::media {

// The minimum is worked out twice because data_ is declared before capacity_ and so is initialised
// first.
AudioRing::AudioRing(size_t capacity_frames)
    : data_(std::max<size_t>(capacity_frames, 1024) * kChannels),
      capacity_(std::max<size_t>(capacity_frames, 1024)) {}

void AudioRing::Reset(int64_t frame) {
  {
    // limit_ is left alone, so a stop time set earlier still holds after the ring is repositioned.
    std::lock_guard lock(mutex_);
    head_ = 0;
    count_ = 0;
    read_frame_ = frame;
    end_ = kNoEnd;
    interrupted_ = false;
  }
  writable_.notify_all();
  readable_.notify_all();
}

void AudioRing::Interrupt() {
  {
    std::lock_guard lock(mutex_);
    interrupted_ = true;
  }
  readable_.notify_all();
  writable_.notify_all();
}

void AudioRing::ClearInterrupt() {
  std::lock_guard lock(mutex_);
  interrupted_ = false;
}

size_t AudioRing::Write(const int16_t* data, size_t frames, int64_t first_frame) {
  size_t taken = 0;
  {
    std::lock_guard lock(mutex_);
    int64_t write_frame = read_frame_ + static_cast<int64_t>(count_);
    // Frames already behind the write position are dropped.
    if (first_frame < write_frame) {
      // With the write position at 100, 50 frames starting at 80 lose their first 20 and the other
      // 30 are stored. If the whole block is behind, it is all reported as taken and nothing is
      // stored.
      const int64_t behind = std::min<int64_t>(write_frame - first_frame, frames);
      taken = static_cast<size_t>(behind);
      first_frame += behind;
    }
    // A gap before the first frame is filled with silence.
    while (first_frame > write_frame && count_ < capacity_) {
      const size_t gap = static_cast<size_t>(
          std::min<int64_t>(first_frame - write_frame, static_cast<int64_t>(capacity_ - count_)));
      for (size_t i = 0; i < gap; ++i) {
        const size_t slot = (head_ + count_ + i) % capacity_;
        data_[slot * 2] = 0;
        data_[slot * 2 + 1] = 0;
      }
      count_ += gap;
      write_frame += static_cast<int64_t>(gap);
    }
    if (first_frame == write_frame) {
      const size_t n = std::min(frames - taken, capacity_ - count_);
      for (size_t i = 0; i < n;) {
        // The slot is worked out again after each run because count_ has grown. With capacity
        // 1024, an empty ring at head_ 1000 and 100 frames, the runs are 24 and then 76 from slot
        // 0.
        const size_t slot = (head_ + count_) % capacity_;
        const size_t run = std::min(n - i, capacity_ - slot);
        std::memcpy(&data_[slot * 2], data + (taken + i) * 2, run * 2 * sizeof(int16_t));
        count_ += run;
        i += run;
      }
      taken += n;
    }
  }
  readable_.notify_all();
  return taken;
}

bool AudioRing::WaitForSpace(int timeout_ms) {
  std::unique_lock lock(mutex_);
  // An interrupt also ends the wait with true, so true alone does not prove there is space.
  return writable_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                            [&] { return count_ < capacity_ || interrupted_; });
}

bool AudioRing::WaitBuffered(size_t frames, int timeout_ms) {
  std::unique_lock lock(mutex_);
  return readable_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
    const int64_t stop = std::min(end_, limit_);
    // The request is capped at the capacity, since a larger one could never be met; data reaching
    // the stop frame is enough too, as nothing beyond it will be played.
    return count_ >= std::min(frames, capacity_) ||
           read_frame_ + static_cast<int64_t>(count_) >= stop;
  });
}

void AudioRing::SetEnd(int64_t frame) {
  {
    std::lock_guard lock(mutex_);
    end_ = frame;
  }
  readable_.notify_all();
}

void AudioRing::SetLimit(int64_t frame) {
  {
    std::lock_guard lock(mutex_);
    limit_ = frame;
  }
  readable_.notify_all();
}

int64_t AudioRing::StopFrame() const {
  std::lock_guard lock(mutex_);
  return std::min(end_, limit_);
}

// The caller must hold mutex_. read_frame_ moves by the full amount even when fewer frames are
// buffered, which carries the position, and with it the write position, on through silence.
void AudioRing::Drop(size_t frames) {
  const size_t from_buffer = std::min(frames, count_);
  head_ = (head_ + from_buffer) % capacity_;
  count_ -= from_buffer;
  if (count_ == 0) head_ = 0;
  read_frame_ += static_cast<int64_t>(frames);
}

size_t AudioRing::Read(int16_t* dst, size_t frames, bool wait) {
  size_t done = 0;
  {
    std::unique_lock lock(mutex_);
    // One deadline covers the whole call, so repeated wakeups cannot stretch it beyond 250 ms of
    // waiting.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
    while (done < frames) {
      // Read again on every pass, because waiting releases the mutex and the end or limit may
      // change meanwhile.
      const int64_t stop = std::min(end_, limit_);
      if (read_frame_ >= stop) {
        // Past the end the clock runs on through silence, so the position reaches the end.
        const size_t rest = frames - done;
        std::memset(dst + done * 2, 0, rest * 2 * sizeof(int16_t));
        Drop(rest);
        done = frames;
        break;
      }
      // With 300 frames buffered, the stop 100 ahead and 512 requested, 100 are copied, the next
      // pass adds 412 of silence and drops the 200 left over, and the result is 512.
      const size_t ready =
          static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(count_), stop - read_frame_));
      if (ready == 0) {
        if (!wait || interrupted_) break;
        if (readable_.wait_until(lock, deadline) == std::cv_status::timeout) break;
        continue;
      }
      const size_t n = std::min(ready, frames - done);
      for (size_t i = 0; i < n;) {
        const size_t run = std::min(n - i, capacity_ - head_);
        std::memcpy(dst + (done + i) * 2, &data_[head_ * 2], run * 2 * sizeof(int16_t));
        Drop(run);
        i += run;
      }
      done += n;
    }
  }
  // Silence for an underrun is not counted and does not move read_frame_, so the late frames are
  // still played when they arrive.
  if (done < frames) std::memset(dst + done * 2, 0, (frames - done) * 2 * sizeof(int16_t));
  writable_.notify_all();
  return done;
}

size_t AudioRing::Buffered() const {
  std::lock_guard lock(mutex_);
  return count_;
}

size_t AudioRing::Space() const {
  std::lock_guard lock(mutex_);
  return capacity_ - count_;
}

int64_t AudioRing::ReadFrame() const {
  std::lock_guard lock(mutex_);
  return read_frame_;
}

int64_t AudioRing::WriteFrame() const {
  std::lock_guard lock(mutex_);
  return read_frame_ + static_cast<int64_t>(count_);
}

}  // namespace velkin::media
