#pragma once

// The command codes of events, and the option bits of their first setting. Every layer names
// these codes through this header; a bare 33 or 38 elsewhere is a fault waiting to happen.

#include <cstdint>

namespace VelkinData3::EventCommand {

// Editing events (and the compiled rows made from them).
inline constexpr int32_t kSetIntensity = 33;
inline constexpr int32_t kFade = 34;
inline constexpr int32_t kTwinkle = 36;
inline constexpr int32_t kShimmer = 37;
inline constexpr int32_t kRgb = 38;  // start and end hold 0x00BBGGRR colours

// Compiled data only. A fade shorter than modCompose::kShortFade samples carries this offset;
// playback reads 10033 to 10038 as 33 to 38.
inline constexpr int32_t kShortFadeOffset = 10000;
inline constexpr int32_t kShortFade = kFade + kShortFadeOffset;

// Older compiled data: a set, fade, twinkle or shimmer this far below the real command carries
// one mask byte for circuits 9 to 16 in `Channel`.
inline constexpr int32_t kHighCircuitsOffset = 10;
inline constexpr int32_t kHighSetIntensity = kSetIntensity - kHighCircuitsOffset;
inline constexpr int32_t kHighFade = kFade - kHighCircuitsOffset;
inline constexpr int32_t kHighTwinkle = kTwinkle - kHighCircuitsOffset;
inline constexpr int32_t kHighShimmer = kShimmer - kHighCircuitsOffset;
inline constexpr int32_t kHighCircuitsBelow = 30;  // a positive code below this is such a form

// Negative commands exist only while compiling and in compiled data: hold and refresh points,
// and the per-colour components of a colour event on an RGB channel. Hosts never edit them.
inline constexpr int32_t kHold = -kSetIntensity;  // hold, refresh, steady component
inline constexpr int32_t kComponentFade = -kFade;
inline constexpr int32_t kComponentShortFade = -kShortFade;
inline constexpr int32_t kComponentTwinkle = -kTwinkle;
inline constexpr int32_t kComponentShimmer = -kShimmer;
inline constexpr int32_t kBlackRefresh = -40;  // refresh point of a colour event at colour 0

// A compiled code without its short-fade offset: 10033 to 10038 as 33 to 38, -10034 as -34.
constexpr int32_t WithoutShortFade(int32_t command) {
  if (command >= kSetIntensity + kShortFadeOffset && command <= kRgb + kShortFadeOffset)
    return command - kShortFadeOffset;
  if (command == kComponentShortFade) return kComponentFade;
  return command;
}

// Bits of an event's first setting.
inline constexpr int32_t kOptionRandom = 1;
inline constexpr int32_t kOptionShimmer = 2;
inline constexpr int32_t kOptionTwinkle = 4;
inline constexpr int32_t kOptionForeground = 8;  // colour events: foreground or background
inline constexpr int32_t kOptionEffectMask = kOptionShimmer | kOptionTwinkle;

}  // namespace VelkinData3::EventCommand
