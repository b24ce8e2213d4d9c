#pragma once

// Video output drivers: the player hands them decoded frames when the clock reaches them.

#include <memory>

#include "platform/media/media_types.h"

namespace velkin::media {

class VideoOutput {
 public:
  virtual ~VideoOutput() = default;
  // A new file: its native size (0 x 0 for audio only).
  virtual void Configure(int width, int height) = 0;
  // Called from the player's thread; the output must not block for long.
  virtual void Present(std::shared_ptr<const VideoFrame> frame) = 0;
  // Nothing to show any more.
  virtual void Clear() = 0;
};

}  // namespace velkin::media
