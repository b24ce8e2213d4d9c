/*
 * Bounds both lights frame settings before they are multiplied into a lead.
 */
#include "vavoviruv/playback/frame_timing.h"

#include <algorithm>

namespace modPlayback {

int32_t ClampLightsFrameSize(int32_t frameSize) {
  if (frameSize == 0) return kDefaultLightsFrameSize;
  return std::clamp(frameSize, kMinLightsFrameSize, kMaxLightsFrameSize);
}

int32_t ClampLightsFrameComp(int32_t frameComp) {
  return std::clamp(frameComp, kMinLightsFrameComp, kMaxLightsFrameComp);
}

// A size of 0 with a compensation of 2 gives 1280 * 2 = 2560; a negative compensation gives a
// negative lead.
int32_t LightsLead(int32_t frameSize, int32_t frameComp) {
  return ClampLightsFrameSize(frameSize) * ClampLightsFrameComp(frameComp);
}

}  // namespace modPlayback
