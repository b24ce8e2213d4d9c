#pragma once

// The rules of the RGB options dialog: hexadecimal colour texts, the effect bits of Setting(0),
// the key filters and the preview strip composed from an effect pattern.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/gdi/surface.h"

namespace vavoviruv::events {

// Effect choices by option index.
inline constexpr int32_t kEffectNone = -1;
inline constexpr int32_t kEffectSetColor = 0;
inline constexpr int32_t kEffectTransition = 1;
inline constexpr int32_t kEffectShimmer = 2;
inline constexpr int32_t kEffectTwinkle = 3;
inline constexpr int32_t kEffectPulsate = 4;  // foreground/background shimmer
inline constexpr int32_t kEffectSparkle = 5;  // foreground/background twinkle

constexpr int32_t RgbColour(int32_t r, int32_t g, int32_t b) { return r + g * 256 + b * 65536; }
inline int32_t RedOf(int32_t c) { return c & 0xFF; }
inline int32_t GreenOf(int32_t c) { return (c >> 8) & 0xFF; }
inline int32_t BlueOf(int32_t c) { return (c >> 16) & 0xFF; }

// Up to six hexadecimal digits, two each for red, green and blue; a missing part is 00 and a
// one-digit part is that digit: "FF" is red 255, "F" red 15.
int32_t HexToColor(const std::string& text);
// Red, green and blue as two upper-case digits each: "FF8000" for orange.
std::string ColorToHex(int32_t colour);
// Only the hexadecimal digits of a text, upper case (what a paste keeps).
std::string HexDigitsOnly(const std::string& text);

// Key filters: the key to keep (0 drops it). Backspace and Ctrl+A, Ctrl+C and Ctrl+V pass.
int16_t ComponentKey(int16_t key_ascii);
int16_t HexKey(int16_t key_ascii);  // "a" to "f" become capitals

// A component box's text pulled into [min, max]; a text that is no whole number gives min and
// `number` false.
struct ClampedText {
  int32_t value;
  bool number;
};
ClampedText ClampComponent(const std::string& text, int32_t min, int32_t max);

// The effect a record opens with: Setting(0) and 14 chooses; 0 is Set Color for equal colours,
// else Color Transition; an unknown value selects nothing.
int32_t EffectForRecord(int32_t setting, int32_t start_colour, int32_t end_colour);
// Setting(0) stored on Done; no selection stores 0.
int32_t EffectBits(int32_t effect, bool random);

// The pattern pictures of the effects: black, lit parts white.
enum class EffectPattern { kSolid, kShimmer, kRandomShimmer, kTwinkle, kRandomTwinkle };
EffectPattern PatternFor(int32_t effect, bool random);
// A pattern drawn once, 713 x 25 pixels.
const velkin::gdi::Surface& PatternPicture(EffectPattern pattern);

// Composes the preview: the pattern lit with a start-to-end gradient, or for the
// foreground/background effects its lit parts in the start colour and the dark parts in the end
// colour. `forward` and `reverse` are work surfaces of the preview's size.
void ComposePreview(velkin::gdi::Surface& preview, velkin::gdi::Surface& forward,
                    velkin::gdi::Surface& reverse, int32_t effect, bool random,
                    int32_t start_colour, int32_t end_colour);

// The colour chart: hue from left to right, white along the top, pure hues across the middle,
// black along the bottom.
void DrawColourChart(velkin::gdi::Surface& chart);

}  // namespace vavoviruv::events
