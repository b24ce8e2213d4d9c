#pragma once

// The video output that shows nothing but keeps the last frame, for headless runs and tests.

#include <mutex>

#include "platform/media/video_output.h"

namespace velkin::media {

class NullVideoOutput final : public VideoOutput {
 public:
  void Configure(int width, int height) override;
  void Present(std::shared_ptr<const VideoFrame> frame) override;
  void Clear() override;

  std::shared_ptr<const VideoFrame> LastFrame() const;
  int64_t PresentedCount() const;

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const VideoFrame> last_;
  int64_t presented_ = 0;
};

}  // namespace velkin::media
