/*
 * Builds visualizer frames in two stages: SetupPreviewBuffers fits the background once, and
 * RenderPreviewFrame copies it into the animation buffer and draws the objects of lit channels
 * over it. A channel's value at the sample becomes a colour through LitColour, which then goes
 * with each object record to DrawPreviewObject. The surfaces are kept as plain pointers, so they
 * must outlive the renders that follow a set-up. Levels run downward: 240 is off, and a lower
 * level makes a flood brighter.
 */
#include "vavoviruv/grid_view/preview_frame.h"

#include <cmath>

#include "platform/gdi/blit.h"
#include "vavoviruv/common/document_records.h"
#include "vavoviruv/graphics/mod_graphics.h"

namespace modGraphics {

namespace {

constexpr int32_t kOff = 240;
constexpr int32_t kEmberletType = 11;
constexpr int32_t kRgbType = 12;
// A curtain strobe flashes in about one frame in this many.
constexpr double kStrobeOdds = 15;

// Halves go to the even neighbour in the default rounding mode: 2.5 gives 2, 3.5 gives 4.
int32_t Nearest(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

// Splits off the three low bytes and joins the results again. f must return 0 to 255, or its
// result spills into the next component.
template <typename F>
int32_t EachComponent(int32_t colour, F f) {
  return f(colour & 0xFF) + f((colour >> 8) & 0xFF) * 256 + f((colour >> 16) & 0xFF) * 65536;
}

}  // namespace

int32_t FloodLevelColour(int32_t colour, int32_t level) {
  // Integer division: level 120 gives k = 102, so a component of 200 becomes 80. At 240 k is still
  // 62, which keeps some glow.
  const int32_t k = (kOff - level) / 3 + 62;
  return EachComponent(colour, [k](int32_t c) { return Nearest(c * k / 255.0); });
}

int32_t FloodRgbColour(int32_t colour) {
  // A full 255 becomes 147, so no component can spill into the next.
  return EachComponent(colour, [](int32_t c) { return c / 3 + 62; });
}

int32_t LitColour(bool rgb_channel, int32_t object_style, int32_t colour, int32_t value) {
  const bool flood = object_style == style::kFlood;
  if (rgb_channel) return flood ? FloodRgbColour(value) : value;
  return flood ? FloodLevelColour(colour, value) : ScaleColour(colour, value);
}

void PreviewFrames::SetupPreviewBuffers(const velkin::gdi::Picture* background,
                                        velkin::gdi::Surface& background_buffer,
                                        velkin::gdi::Surface& animation_buffer,
                                        velkin::gdi::Surface* display, int32_t width_px,
                                        int32_t height_px, const PreviewTransform& visualizer) {
  background_ = &background_buffer;
  animation_ = &animation_buffer;
  display_ = display;
  // A size of 0 or less becomes one pixel, so the buffers are never resized to nothing.
  width_px = std::max(width_px, 1);
  height_px = std::max(height_px, 1);
  animation_buffer.Resize(width_px, height_px);
  background_buffer.Resize(width_px, height_px);
  // Cleared first, so the bars beside a letterboxed picture are black, as is the whole buffer
  // without one.
  background_buffer.set_BackColor(0);
  background_buffer.Cls();
  if (!background || background->Width() <= 0 || background->Height() <= 0) return;
  // With 800 pixels, OffsetX = 0.125 and ScaleX = 0.75, the picture starts at 100 and is 600 wide.
  const int32_t left = Nearest(width_px * visualizer.OffsetX);
  const int32_t top = Nearest(height_px * visualizer.OffsetY);
  const int32_t w = Nearest(width_px * visualizer.ScaleX);
  const int32_t h = Nearest(height_px * visualizer.ScaleY);
  velkin::gdi::StretchBlt(background_buffer.image(), left, top, w, h, background->image(), 0, 0,
                          background->Width(), background->Height(), velkin::gdi::kSrcCopy,
                          velkin::gdi::kHalftone);
}

void PreviewFrames::RenderPreviewFrame(int32_t sample, const VelkinData3::File& file,
                                       const modMain::EffectsMap& effects,
                                       const PreviewTransform& draw, bool& generating) {
  FlagScope busy(generating);
  if (!background_ || !animation_) return;
  // Wipes the previous frame. It comes before the checks on the file's parts, so a file lacking
  // one shows the bare background.
  velkin::gdi::BitBlt(*animation_, 0, 0, background_->PixelWidth(), background_->PixelHeight(),
                      *background_, 0, 0, velkin::gdi::kSrcCopy);
  const auto channels_ptr = file.Channels();
  const auto objects_ptr = file.DrawObjects();
  const auto events_ptr = file.Events();
  const auto bookmark_ptr = file.Bookmark();
  const auto timeline_ptr = file.Timeline();
  if (!channels_ptr || !objects_ptr || !events_ptr || !bookmark_ptr || !timeline_ptr) return;
  const VelkinData3::Channels& channels = *channels_ptr;
  const VelkinData3::DrawObjects& objects = *objects_ptr;
  const ChannelStateSource source{{channels, *events_ptr, *bookmark_ptr, *timeline_ptr}, effects,
                                  file.Length};
  for (int32_t i = 1; i <= channels.GetBounds(); ++i) {
    const int32_t type = channels.DeviceType(i);
    const bool rgb = type == kRgbType || type == kEmberletType;
    const int32_t value =
        rgb ? RgbColourAtSample(i, sample, source) : IntensityAtSample(i, sample, source, random_);
    // Dark means 0 for an RGB colour but 240 for a level, so each kind needs its own test.
    if (rgb ? value <= 0 : value == kOff) continue;
    const int32_t network = channels.Network(i), device = channels.Device(i),
                  channel = channels.Channel(i);
    const int32_t first = objects.FindBegin(network, device, channel);
    const int32_t last = objects.FindEnd(network, device, channel);
    // A negative index means the channel has no objects; otherwise first to last is inclusive.
    if (first < 0) continue;
    const int32_t colour = channels.Color(i);
    for (int32_t j = first; j <= last; ++j) {
      // A fresh copy per draw, because DrawPreviewObject overwrites the coordinates it is given.
      vavoviruv::DrawObjectRecord r = modTypes::ReadDrawObjectRecord(objects, j);
      // The product rounds to 1 between 0.5 and 1.5, a fifteenth of the range for random numbers
      // spread evenly over 0 to 1. The draw is per object, so strobes of one channel flash
      // independently.
      if (r.Style == style::kCurtainStrobe && Nearest(kStrobeOdds * random_()) != 1) continue;
      DrawPreviewObject(*animation_, r, LitColour(rgb, r.Style, colour, value), true, draw);
    }
  }
}

}  // namespace modGraphics
