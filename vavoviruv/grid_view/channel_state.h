#pragma once

// What a channel does at a sample, worked out from its editing events for the animated preview:
// a level for single-colour channels and a colour for RGB channels, with twinkle and shimmer
// imitated by the effects map. Both only read the document; they keep no state.

#include <cstdint>
#include <functional>

#include "vavoviruv/common/effects_map.h"
#include "vavoviruv/common/mod_index.h"

namespace modGraphics {

// What the channel state reads of the current document.
struct ChannelStateSource {
  modIndex::Document document;
  const modMain::EffectsMap& effects;
  int32_t length = 0;  // the sequence's Length in samples: the end of a channel's last event
};

// A uniform random number in [0, 1). Tests pass their own to make random twinkle repeatable.
using UniformRandom = std::function<double()>;

// The program's generator.
double ProgramRandom();

// The level (1 full on to 240 off) of channel row `channel_index` at `sample`. A channel without
// an event at or before the sample, a row outside the table and any command but set, fade,
// twinkle and shimmer give 240. Random twinkle draws one number from `random` per call.
int32_t IntensityAtSample(int32_t channel_index, int32_t sample, const ChannelStateSource& source,
                          const UniformRandom& random = ProgramRandom);

// The colour (R + G * 256 + B * 65536; 0 dark) of RGB channel row `channel_index` at `sample`.
// Dark when the event in force is not an RGB event or when no event follows it.
int32_t RgbColourAtSample(int32_t channel_index, int32_t sample, const ChannelStateSource& source);

}  // namespace modGraphics
