/*
 * Builds the 256 spectrogram colours from joined linear ramps and keeps one shared table, all zero
 * until InitColorMap runs.
 */
#include "vavoviruv/common/colour_map.h"

namespace modMain {
namespace {
ColorMap g_map{};

int32_t Rgb(int32_t r, int32_t g, int32_t b) { return r + g * 256 + b * 65536; }
}  // namespace

ColorMap BuildSpectrogramColorMap() {
  ColorMap map{};
  for (int32_t i = 0; i < 256; ++i) {
    int32_t r = 0, g = 0, b = 0;
    if (i <= 6) {
      b = 32 * (i + 1);
    } else if (i <= 70) {
      g = 4 * (i - 7);
      b = 255;
    } else if (i <= 121) {
      g = 255;
      // Blue fades from 250 at 71 to 0 at 121; i = 100 gives 105, so the entry is 0x69FF00.
      b = 255 - 5 * (i - 70);
    } else if (i == 122) {
      g = 255;
    } else if (i <= 185) {
      r = 4 * (i - 122);
      g = 255;
    } else if (i <= 248) {
      r = 255;
      g = 250 - 4 * (i - 186);
    } else {
      r = 255;
    }
    map[static_cast<size_t>(i)] = Rgb(r, g, b);
  }
  return map;
}

const ColorMap& SpectrogramColorMap() { return g_map; }

void InitColorMap() { g_map = BuildSpectrogramColorMap(); }

}  // namespace modMain
