#pragma once

// The small picture of a recent-tool button: the command's texture, tinted by its intensities
// (or, for RGB, by its colours), with a level line from the start to the end intensity. It is
// composed off screen and copied onto the button in one block.

#include <cstdint>

#include "data_model/event_record.h"
#include "platform/gdi/surface.h"

namespace vavoviruv {

// The white-on-black effect strips the picture is textured with; a missing one counts as plain
// white, so the command still shows in its colours.
struct HistoryTextures {
  const velkin::gdi::Surface* Solid = nullptr;
  const velkin::gdi::Surface* Shimmer = nullptr;
  const velkin::gdi::Surface* RandomShimmer = nullptr;
  const velkin::gdi::Surface* Twinkle = nullptr;
  const velkin::gdi::Surface* RandomTwinkle = nullptr;
};

class HistoryPicture {
 public:
  static constexpr int32_t kBackColour = 0xDD0000;
  static constexpr int32_t kLevelColour = 0xFFAA00;
  static constexpr int32_t kWidthTwips = 750;
  static constexpr int32_t kHeightTwips = 200;
  static constexpr int32_t kBands = 15;

  explicit HistoryPicture(int32_t twips_per_pixel = velkin::gdi::kTwipsPerPixel);

  // Draws `command` and copies it onto `target` at its top-left corner, as much as fits.
  // Percentages run from 0 (off) to 100 (full on); `flat_command` 33 draws every band at the
  // start level. An RGB command whose option bits name no texture leaves `target` as it was and
  // gives false.
  bool Render(velkin::gdi::Surface& target, const VelkinData3::EventRecord& command,
              double start_percent, double end_percent, int32_t flat_command,
              const HistoryTextures& textures);

  // The composed picture of the last Render.
  const velkin::gdi::Surface& BackBuffer() const { return back_; }

 private:
  const velkin::gdi::Surface& Texture(const velkin::gdi::Surface* s) const;
  bool DrawRgb(const VelkinData3::EventRecord& command, const HistoryTextures& textures);
  void DrawLevels(const VelkinData3::EventRecord& command, double start_percent,
                  double end_percent, int32_t flat_command, const HistoryTextures& textures);

  int32_t twips_per_pixel_;
  velkin::gdi::Surface back_;
  velkin::gdi::Surface reverse_;
  velkin::gdi::Surface plain_;
};

}  // namespace vavoviruv
