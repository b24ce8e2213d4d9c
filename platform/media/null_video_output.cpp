/*
 * Keeps the latest frame as a shared pointer and counts the frames handed over, both under one
 * mutex.
 */
#include "platform/media/null_video_output.h"

namespace velkin::media {

void NullVideoOutput::Configure(int, int) { Clear(); }

void NullVideoOutput::Present(std::shared_ptr<const VideoFrame> frame) {
  std::lock_guard lock(mutex_);
  last_ = std::move(frame);
  ++presented_;
}

// The count is left alone, so it runs on across Configure, which comes here too.
void NullVideoOutput::Clear() {
  std::lock_guard lock(mutex_);
  last_.reset();
}

std::shared_ptr<const VideoFrame> NullVideoOutput::LastFrame() const {
  std::lock_guard lock(mutex_);
  return last_;
}

int64_t NullVideoOutput::PresentedCount() const {
  std::lock_guard lock(mutex_);
  return presented_;
}

}  // namespace velkin::media
