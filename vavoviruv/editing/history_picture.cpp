/*
 * Composes a command's picture on an off-screen buffer and copies it to the target once it is
 * complete. Render clears the buffer, hands RGB commands to DrawRgb and the rest to DrawLevels,
 * then blits the result. Both lay colour over a white-on-black texture in mask mode, so black
 * texture pixels block the colour and white ones let it through. The buffers are kept between
 * calls, so the drawing steps put the draw mode back to copy when they finish.
 */
#include "vavoviruv/editing/history_picture.h"

#include <algorithm>
#include <cmath>

#include "data_model/event_command.h"
#include "platform/base/vb_math.h"
#include "platform/gdi/blit.h"
#include "vavoviruv/common/mod_math.h"
#include "vavoviruv/graphics/mod_graphics.h"

namespace vavoviruv {

namespace gdi = velkin::gdi;
using velkin::vb::CLng;
namespace EventCommand = VelkinData3::EventCommand;

namespace {

// A scale below 1 counts as 1 and the result is at least one pixel, so no surface gets an empty
// size. At 15 twips per pixel, 750 by 200 twips become 50 by 13 pixels.
int32_t Pixels(int32_t twips, int32_t twips_per_pixel) {
  return std::max(1, CLng(static_cast<double>(twips) / std::max(1, twips_per_pixel)));
}

// Pixel scale puts lines and boxes in the same units as the blits.
void PrepareBuffer(gdi::Surface& s) {
  s.set_scale_mode(gdi::ScaleMode::kPixels);
  s.set_BackColor(HistoryPicture::kBackColour);
  s.Cls();
}

// A filled box over the whole surface in `mode`.
void FillAll(gdi::Surface& s, int32_t colour, int32_t mode) {
  s.set_DrawMode(mode);
  s.Box(0, 0, s.PixelWidth(), s.PixelHeight(), colour, true);
  s.set_DrawMode(gdi::kDrawModeCopy);
}

// Colours come from files: only the three colour bytes count.
int32_t Byte(int32_t colour, int shift) { return (colour >> shift) & 0xFF; }

}  // namespace

// reverse_ and plain_ take their size from back_, so back_ must stay declared ahead of them in the
// class.
HistoryPicture::HistoryPicture(int32_t twips_per_pixel)
    : twips_per_pixel_(std::max(1, twips_per_pixel)),
      back_(Pixels(kWidthTwips, twips_per_pixel), Pixels(kHeightTwips, twips_per_pixel)),
      reverse_(back_.PixelWidth(), back_.PixelHeight()),
      plain_(back_.PixelWidth(), back_.PixelHeight()) {
  PrepareBuffer(back_);
  PrepareBuffer(reverse_);
  plain_.set_BackColor(0xFFFFFF);
  plain_.Cls();
}

const gdi::Surface& HistoryPicture::Texture(const gdi::Surface* s) const { return s ? *s : plain_; }

bool HistoryPicture::Render(gdi::Surface& target, const VelkinData3::EventRecord& command,
                            double start_percent, double end_percent, int32_t flat_command,
                            const HistoryTextures& textures) {
  back_.set_DrawMode(gdi::kDrawModeCopy);
  back_.Cls();
  if (command.Command == EventCommand::kRgb) {
    // On false the target is untouched but the back buffer has already been cleared, so BackBuffer
    // then holds the bare background.
    if (!DrawRgb(command, textures)) return false;
  } else {
    DrawLevels(command, start_percent, end_percent, flat_command, textures);
  }
  gdi::BitBlt(target, 0, 0, target.PixelWidth(), target.PixelHeight(), back_, 0, 0, gdi::kSrcCopy);
  target.Refresh();
  return true;
}

bool HistoryPicture::DrawRgb(const VelkinData3::EventRecord& command,
                             const HistoryTextures& textures) {
  const gdi::Surface* texture = nullptr;
  // The low three bits pick the texture and bit 8 the two-colour form: a Setting of 10 is Shimmer
  // (2) in two colours (8).
  switch (command.Setting & 7) {
    case 0: texture = &Texture(textures.Solid); break;
    case 2: texture = &Texture(textures.Shimmer); break;
    case 3: texture = &Texture(textures.RandomShimmer); break;
    case 4: texture = &Texture(textures.Twinkle); break;
    case 5: texture = &Texture(textures.RandomTwinkle); break;
    default: return false;  // no texture: the button keeps its picture
  }
  const int32_t w = back_.PixelWidth();
  const int32_t h = back_.PixelHeight();
  gdi::BitBlt(back_, 0, 0, w, h, *texture, 0, 0, gdi::kSrcCopy);
  const int32_t start = command.StartIntensity & 0xFFFFFF;
  const int32_t end = command.EndIntensity & 0xFFFFFF;
  if (command.Setting & 8) {
    // Two colours: the start colour through the texture's white, the end colour through its
    // black (the inverted texture), then both layers merged.
    gdi::BitBlt(reverse_, 0, 0, w, h, *texture, 0, 0, gdi::kSrcCopy);
    // Invert mode flips the pixels already there; the colour passed plays no part.
    FillAll(reverse_, 0, gdi::kDrawModeInvert);
    FillAll(back_, start, gdi::kDrawModeMask);
    FillAll(reverse_, end, gdi::kDrawModeMask);
    // Where the texture is pure black or white one of the layers is black, so this OR keeps the
    // other layer's colour unchanged.
    gdi::BitBlt(back_, 0, 0, w, h, reverse_, 0, 0, gdi::kSrcPaint);
    return true;
  }
  // A gradient from the start to the end colour, one column at a time.
  const double r0 = Byte(start, 0), g0 = Byte(start, 8), b0 = Byte(start, 16);
  // Column 0 gets the start colour and column w, just past the picture, the end colour. For red
  // from 0 to 200 over 50 columns the step is 4, so the last visible column, 49, gets 196.
  const double dr = (Byte(end, 0) - r0) / w;
  const double dg = (Byte(end, 8) - g0) / w;
  const double db = (Byte(end, 16) - b0) / w;
  back_.set_DrawMode(gdi::kDrawModeMask);
  for (int32_t i = 0; i <= w; ++i) {
    // Each channel is floored before it is shifted into place, so no fraction of a higher byte
    // spills into a lower one.
    const int32_t colour = static_cast<int32_t>(std::floor(i * dr + r0)) +
                           static_cast<int32_t>(std::floor(i * dg + g0)) * 256 +
                           static_cast<int32_t>(std::floor(i * db + b0)) * 65536;
    back_.Line(i, 0, i, h, colour);
  }
  back_.set_DrawMode(gdi::kDrawModeCopy);
  return true;
}

void HistoryPicture::DrawLevels(const VelkinData3::EventRecord& command, double start_percent,
                                double end_percent, int32_t flat_command,
                                const HistoryTextures& textures) {
  const gdi::Surface* texture = &Texture(textures.Solid);
  if (command.Command == EventCommand::kTwinkle) {
    texture = &Texture(command.Setting != 0 ? textures.RandomTwinkle : textures.Twinkle);
  } else if (command.Command == EventCommand::kShimmer) {
    texture = &Texture(command.Setting != 0 ? textures.RandomShimmer : textures.Shimmer);
  }
  const int32_t w = back_.PixelWidth();
  const int32_t h = back_.PixelHeight();
  // The OR leaves the background colour under the texture's black and turns its white parts white.
  // Only the height is stretched; the width is taken one to one.
  gdi::StretchBlt(back_, 0, 0, w, h, *texture, 0, 0, w, texture->PixelHeight(), gdi::kSrcPaint);

  const int32_t first = modMath::PercentToIntensity(start_percent);
  // This flattens the bands only; the level line below still runs to end_percent.
  const int32_t last =
      flat_command == EventCommand::kSetIntensity ? first : modMath::PercentToIntensity(end_percent);
  // From intensity 0 to 150 the step is 10, so the bands take 0, 10 and so on up to 140.
  const double step = static_cast<double>(last - first) / kBands;
  const double tpp = twips_per_pixel_;
  back_.set_DrawMode(gdi::kDrawModeMask);
  for (int32_t f = 0; f < kBands; ++f) {
    const int32_t level = CLng(f * step + first);
    // Full blue in every band lets the background's 0xDD0000 pass the mask unchanged at any level.
    const int32_t colour = modGraphics::ScaleColour(kLevelColour, level) | 0xFF0000;
    const int32_t x1 = CLng(f * 50 / tpp);
    // The -1 keeps neighbouring bands from sharing a column, which would be masked twice. At 15
    // twips per pixel band 0 covers columns 0 to 2 and band 1 columns 3 to 6.
    const int32_t x2 = CLng((f + 1) * 50 / tpp) - 1;
    back_.Box(x1, 0, x2, h, colour, true);
  }
  back_.set_DrawMode(gdi::kDrawModeCopy);
  // 100 percent lies on row 0 and 0 percent on row h - 2: row 11 in a picture 13 pixels high.
  const double k = (h - 2) / 100.0;
  back_.Line(0, CLng((100 - start_percent) * k), w, CLng((100 - end_percent) * k), kLevelColour);
}

}  // namespace vavoviruv
