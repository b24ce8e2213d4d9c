#include "platform/gdi/colour.h"

#include <array>

namespace velkin::gdi {

namespace {
// The classic system palette (button face, window text...), indexed by the low byte of 0x800000nn.
constexpr std::array<int32_t, 31> kSystemColours = {
    0xC8D0D4, 0xA56E3A, 0x6A240A, 0x808080, 0xC8D0D4, 0xFFFFFF, 0x000000, 0x000000,
    0x000000, 0xFFFFFF, 0x808080, 0x808080, 0x808080, 0x6A240A, 0xFFFFFF, 0xC8D0D4,
    0x808080, 0x808080, 0x000000, 0x000000, 0xFFFFFF, 0x404040, 0xC8D0D4, 0x000000,
    0xE1FFFF, 0xB5B5B5, 0x800000, 0xF0CAA6, 0xC0C0C0, 0xFF9933, 0xC8D0D4};
}  // namespace

int32_t ResolveColour(int32_t colour) {
  const auto c = static_cast<uint32_t>(colour);
  if ((c & 0xFFFFFF00u) == 0x80000000u && (c & 0xFFu) < kSystemColours.size()) {
    return kSystemColours[c & 0xFFu];
  }
  return static_cast<int32_t>(c & 0xFFFFFFu);
}

}  // namespace velkin::gdi
