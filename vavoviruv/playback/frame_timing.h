#pragma once

// Lights frame settings as the run may use them: a hand-edited or damaged settings file must not
// reach the boundary arithmetic with a frame of 0 or less samples or an absurd lead.

#include <cstdint>

namespace modPlayback {

inline constexpr int32_t kDefaultLightsFrameSize = 1280;
inline constexpr int32_t kMinLightsFrameSize = 512;  // the playback settings dialog's range
inline constexpr int32_t kMaxLightsFrameSize = 3072;
inline constexpr int32_t kMinLightsFrameComp = -15;
inline constexpr int32_t kMaxLightsFrameComp = 15;

// 0 means the default, as when the settings are read; then the dialog's range.
int32_t ClampLightsFrameSize(int32_t frameSize);
int32_t ClampLightsFrameComp(int32_t frameComp);

// LightsLead in samples from the clamped settings.
int32_t LightsLead(int32_t frameSize, int32_t frameComp);

}  // namespace modPlayback
