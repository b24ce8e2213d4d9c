/*
 * Converts colours and effect choices between dialog texts, stored setting bits and pictures. An
 * effect and its random flag lead to a pattern through PatternFor, PatternPicture draws the
 * patterns once and keeps them, and ComposePreview colours one by combining bitmaps with AND and
 * OR. EffectBits and EffectForRecord are two directions of one encoding and have to change
 * together.
 */
#include "vavoviruv/event_dialogs/rgb_options.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <algorithm>
#include <random>

#include "platform/gdi/blit.h"
#include "platform/gdi/colour.h"
#include "vavoviruv/graphics/mod_graphics.h"

namespace vavoviruv::events {

namespace gdi = velkin::gdi;

namespace {

int32_t HexPart(const std::string& part) {
  // std::stoi throws on an empty text, so a missing part is answered here.
  if (part.empty()) return 0;
  return static_cast<int32_t>(std::stoi(part, nullptr, 16));
}

// The cast matters: isxdigit is undefined for a negative char.
bool IsHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

}  // namespace

// Other characters are dropped before the split, so "#FF80" reads as FF, 80 and a missing blue:
// 255, 128, 0.
int32_t HexToColor(const std::string& text) {
  const std::string six = HexDigitsOnly(text).substr(0, 6);
  auto part = [&](size_t at) { return at < six.size() ? six.substr(at, 2) : std::string(); };
  return RgbColour(HexPart(part(0)), HexPart(part(2)), HexPart(part(4)));
}

std::string ColorToHex(int32_t colour) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X%02X%02X", RedOf(colour), GreenOf(colour),
                BlueOf(colour));
  return text;
}

std::string HexDigitsOnly(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (IsHex(c)) out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return out;
}

namespace {
bool ControlKey(int16_t k) { return k == 8 || k == 1 || k == 3 || k == 22; }
}  // namespace

int16_t ComponentKey(int16_t k) {
  if (ControlKey(k) || (k >= '0' && k <= '9')) return k;
  return 0;
}

int16_t HexKey(int16_t k) {
  if (k >= 'a' && k <= 'f') return static_cast<int16_t>(k - 'a' + 'A');
  if (ControlKey(k) || (k >= '0' && k <= '9') || (k >= 'A' && k <= 'F')) return k;
  return 0;
}

ClampedText ClampComponent(const std::string& text, int32_t min, int32_t max) {
  // Nine digits at most always fit an int32_t, so stoi below cannot overflow. A sign makes the
  // text no number, and "300" in 0 to 255 gives 255.
  if (text.empty() || text.size() > 9) return {min, false};
  for (char c : text) {
    if (c < '0' || c > '9') return {min, false};
  }
  const int32_t v = std::stoi(text);
  return {v < min ? min : (v > max ? max : v), true};
}

int32_t EffectForRecord(int32_t setting, int32_t start_colour, int32_t end_colour) {
  // The mask drops bit 0, the random flag: 3 and 2 both mean shimmer.
  switch (setting & 14) {
    case 0: return start_colour == end_colour ? kEffectSetColor : kEffectTransition;
    case 2: return kEffectShimmer;
    case 4: return kEffectTwinkle;
    case 10: return kEffectPulsate;
    case 12: return kEffectSparkle;
    default: return kEffectNone;
  }
}

// Random pulsate gives 2 + 8 + 1 = 11, and 11 & 14 = 10 leads EffectForRecord back to pulsate. Set
// Color does not carry the random bit.
int32_t EffectBits(int32_t effect, bool random) {
  if (effect < kEffectSetColor || effect > kEffectSparkle) return 0;
  int32_t bits = 0;
  if (effect == kEffectShimmer || effect == kEffectPulsate) bits = 2;
  if (effect == kEffectTwinkle || effect == kEffectSparkle) bits = 4;
  if (effect == kEffectPulsate || effect == kEffectSparkle) bits += 8;
  if (effect != kEffectSetColor && random) bits += 1;
  return bits;
}

// Pulsate and sparkle share the shimmer and twinkle pictures; ComposePreview makes the difference
// by filling the dark parts too.
EffectPattern PatternFor(int32_t effect, bool random) {
  if (effect == kEffectShimmer || effect == kEffectPulsate) {
    return random ? EffectPattern::kRandomShimmer : EffectPattern::kShimmer;
  }
  if (effect == kEffectTwinkle || effect == kEffectSparkle) {
    return random ? EffectPattern::kRandomTwinkle : EffectPattern::kTwinkle;
  }
  return EffectPattern::kSolid;
}

namespace {

constexpr int32_t kPatternWidth = 713;
constexpr int32_t kPatternHeight = 25;

gdi::Surface DrawPattern(EffectPattern pattern) {
  gdi::Surface s(kPatternWidth, kPatternHeight);
  s.set_scale_mode(gdi::ScaleMode::kPixels);
  // Solid is all white, so the gradient ANDed onto it shows in full.
  s.set_BackColor(pattern == EffectPattern::kSolid ? 0xFFFFFF : 0x000000);
  s.Cls();
  if (pattern == EffectPattern::kSolid) return s;
  const bool twinkle = pattern == EffectPattern::kTwinkle || pattern == EffectPattern::kRandomTwinkle;
  const bool random = pattern == EffectPattern::kRandomShimmer ||
                      pattern == EffectPattern::kRandomTwinkle;
  const int32_t step = twinkle ? 5 : 4;
  // Random patterns: runs of 1 to 5 marks, one mark left out after each run; the same every run
  // of the program.
  std::mt19937 rng(twinkle ? 2 : 1);
  std::uniform_int_distribution<int32_t> run_length(1, 5);
  int32_t left_in_run = random ? run_length(rng) : 0;
  for (int32_t x = 0; x < kPatternWidth; x += step) {
    if (random) {
      // A run of 3 draws at x = 0, 4 and 8, skips 12 while drawing the next length, and goes on at
      // 16.
      if (left_in_run == 0) {
        left_in_run = run_length(rng);
        continue;
      }
      --left_in_run;
    }
    if (twinkle) {
      // Two slanted lines side by side make a stroke two pixels wide.
      s.Line(x, 0, x + 10, 20, 0xFFFFFF);
      s.Line(x + 1, 0, x + 11, 20, 0xFFFFFF);
    } else {
      s.Line(x, 0, x, 20, 0xFFFFFF);
    }
  }
  return s;
}

}  // namespace

const gdi::Surface& PatternPicture(EffectPattern pattern) {
  // Indexed by the enum value, so the order must match EffectPattern.
  static const gdi::Surface patterns[] = {
      DrawPattern(EffectPattern::kSolid),         DrawPattern(EffectPattern::kShimmer),
      DrawPattern(EffectPattern::kRandomShimmer), DrawPattern(EffectPattern::kTwinkle),
      DrawPattern(EffectPattern::kRandomTwinkle),
  };
  return patterns[static_cast<int>(pattern)];
}

void ComposePreview(gdi::Surface& preview, gdi::Surface& forward, gdi::Surface& reverse,
                    int32_t effect, bool random, int32_t start_colour, int32_t end_colour) {
  const int32_t w = preview.PixelWidth();
  const int32_t h = preview.PixelHeight();
  const gdi::Surface& pattern = PatternPicture(PatternFor(effect, random));
  for (gdi::Surface* s : {&forward, &reverse}) {
    s->Cls();
    gdi::BitBlt(*s, 0, 0, w, h, pattern, 0, 0, gdi::kSrcCopy);
  }
  // Turns `reverse` into the negative of the pattern, lit exactly where `forward` is dark.
  gdi::BitBlt(reverse, 0, 0, w, h, reverse, 0, 0, gdi::kDstInvert);

  gdi::Surface colour(w, h);
  if (effect == kEffectPulsate || effect == kEffectSparkle) {
    colour.set_BackColor(start_colour);
    // AND with a flat colour turns white into that colour and leaves black black.
    gdi::BitBlt(forward, 0, 0, w, h, colour, 0, 0, gdi::kSrcAnd);
    colour.set_BackColor(end_colour);
    gdi::BitBlt(reverse, 0, 0, w, h, colour, 0, 0, gdi::kSrcAnd);
    // No pixel is lit in both surfaces, so OR joins the two colours without mixing them.
    gdi::BitBlt(forward, 0, 0, w, h, reverse, 0, 0, gdi::kSrcPaint);
  } else {
    const double n = w;
    // The last column stops one step short of the end colour: red 0 to 200 over 100 columns rises
    // by 2 and ends at 198.
    const double step_r = (RedOf(end_colour) - RedOf(start_colour)) / n;
    const double step_g = (GreenOf(end_colour) - GreenOf(start_colour)) / n;
    const double step_b = (BlueOf(end_colour) - BlueOf(start_colour)) / n;
    gdi::Surface column(1, h);
    for (int32_t i = 0; i < w; ++i) {
      const auto r = static_cast<int32_t>(std::floor(RedOf(start_colour) + i * step_r));
      const auto g = static_cast<int32_t>(std::floor(GreenOf(start_colour) + i * step_g));
      const auto b = static_cast<int32_t>(std::floor(BlueOf(start_colour) + i * step_b));
      column.set_BackColor(RgbColour(r, g, b));
      gdi::BitBlt(forward, i, 0, 1, h, column, 0, 0, gdi::kSrcAnd);
    }
  }
  gdi::BitBlt(preview, 0, 0, w, h, forward, 0, 0, gdi::kSrcCopy);
  preview.Refresh();
}

void DrawColourChart(gdi::Surface& chart) {
  const int32_t w = chart.PixelWidth();
  const int32_t h = chart.PixelHeight();
  if (w <= 0 || h <= 1) return;
  const int32_t middle = h / 2;
  QImage& image = chart.image();
  for (int32_t x = 0; x < w; ++x) {
    // Stays below 360, even in the last column, so red does not come round again at the right
    // edge.
    const int32_t hue = x * 360 / w;
    for (int32_t y = 0; y < h; ++y) {
      int32_t sat = 255, val = 255;
      if (y < middle) {
        // At a height of 101 the middle is row 50: saturation climbs from 0 in row 0 to 249 in row
        // 49, then the value falls from 255 in row 50 to 0 in row 100.
        sat = y * 255 / middle;
      } else {
        // The max avoids a division by zero at height 2, where the middle is already the last row.
        val = (h - 1 - y) * 255 / std::max(h - 1 - middle, 1);
      }
      const auto rgb = modGraphics::HsvToRgb(hue, sat, val);
      image.setPixel(x, y, gdi::ToPixel(RgbColour(rgb.red, rgb.green, rgb.blue)));
    }
  }
  chart.Refresh();
}

}  // namespace vavoviruv::events
