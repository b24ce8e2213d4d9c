#pragma once

// The colours of the spectrogram: index = a cell's byte value, dark blue (low) to red (high).

#include <array>
#include <cstddef>
#include <cstdint>

namespace modMain {

// 256 colours 0x00BBGGRR.
using ColorMap = std::array<int32_t, 256>;

ColorMap BuildSpectrogramColorMap();

// The program's table, filled by InitColorMap at start-up and unchanged afterwards.
const ColorMap& SpectrogramColorMap();
void InitColorMap();

}  // namespace modMain
