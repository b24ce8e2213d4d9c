#pragma once

// The visualizer: the display picture fitted to the visualizer size once per run, and on it, for
// one sample, every light object of every lit channel in the colour its channel has then.

#include <cstdint>

#include "data_model/file.h"
#include "platform/gdi/picture.h"
#include "platform/gdi/surface.h"
#include "vavoviruv/common/effects_map.h"
#include "vavoviruv/grid_view/channel_state.h"
#include "vavoviruv/grid_view/light_objects.h"

namespace modGraphics {

// A flood light of a single-colour channel at `level`: each component scaled by
// ((240 - level) \ 3 + 62) / 255, so it glows at 62/255 to 141/255 of the channel colour.
int32_t FloodLevelColour(int32_t colour, int32_t level);
// A flood light of an RGB channel: each component \ 3 + 62, never below 62.
int32_t FloodRgbColour(int32_t colour);

// The colour an object of `object_style` is drawn in: for an RGB channel `value` is its colour
// at the sample, otherwise `value` is the level and `colour` the channel colour.
int32_t LitColour(bool rgb_channel, int32_t object_style, int32_t colour, int32_t value);

// Sets a flag for as long as it lives, and clears it on every way out.
class FlagScope {
 public:
  explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
  ~FlagScope() { flag_ = false; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

 private:
  bool& flag_;
};

class PreviewFrames {
 public:
  explicit PreviewFrames(UniformRandom random = ProgramRandom) : random_(std::move(random)) {}

  // Keeps the three surfaces, sizes both buffers to width x height pixels, and stretches the
  // whole `background` (none: black) smoothly into the place `visualizer` gives it.
  void SetupPreviewBuffers(const velkin::gdi::Picture* background,
                           velkin::gdi::Surface& background_buffer,
                           velkin::gdi::Surface& animation_buffer, velkin::gdi::Surface* display,
                           int32_t width_px, int32_t height_px,
                           const PreviewTransform& visualizer);

  // The frame of `sample` into the animation buffer: the fitted background, then channel by
  // channel (later ones paint over earlier ones) the objects of each lit channel placed by
  // `draw`. `generating` is set while it runs and cleared however it ends. Nothing happens
  // before a set-up.
  void RenderPreviewFrame(int32_t sample, const VelkinData3::File& file,
                          const modMain::EffectsMap& effects, const PreviewTransform& draw,
                          bool& generating);

  velkin::gdi::Surface* BackgroundBuffer() const { return background_; }
  velkin::gdi::Surface* AnimationBuffer() const { return animation_; }
  velkin::gdi::Surface* Display() const { return display_; }

 private:
  UniformRandom random_;
  velkin::gdi::Surface* background_ = nullptr;
  velkin::gdi::Surface* animation_ = nullptr;
  velkin::gdi::Surface* display_ = nullptr;
};

}  // namespace modGraphics
