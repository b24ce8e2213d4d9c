#pragma once

// Light objects of the display drawing: how one object is stroked on a picture surface in each of
// its styles, and where the display picture lies in a surface of another aspect.

#include <cstdint>

#include "data_model/file.h"
#include "platform/gdi/surface.h"
#include "vavoviruv/common/draw_object_record.h"

namespace modGraphics {

// Drawing styles kept in DrawObjectRecord::Style.
namespace style {
inline constexpr int32_t kMiniLights = 1;
inline constexpr int32_t kC7C9 = 2;
inline constexpr int32_t kFlood = 3;
inline constexpr int32_t kMiniTree = 4;
inline constexpr int32_t kLine = 5;
inline constexpr int32_t kRopelight = 6;
inline constexpr int32_t kCurtainStrobe = 7;
inline constexpr int32_t kLeapingArch = 8;  // stored as one kArc per segment
inline constexpr int32_t kArc = 9;
inline constexpr int32_t kSnowflake = 10;
inline constexpr int32_t kIcicles = 11;
inline constexpr int32_t kWreath = 12;
inline constexpr int32_t kStar = 13;
}  // namespace style

// Where the picture lies in a surface, as fractions of the surface: a picture point (u, v) in
// 0..1 lands at x = W * OffsetX + u * W * ScaleX, y = H * OffsetY + v * H * ScaleY.
struct PreviewTransform {
  double OffsetY = 0;
  double OffsetX = 0;
  double ScaleY = 1;
  double ScaleX = 1;
  bool operator==(const PreviewTransform&) const = default;
};

// The three placements the preview keeps: in the editor's preview back buffer, in the
// visualizer surface, and the one drawing applies (a copy of one of the other two).
struct PreviewTransforms {
  PreviewTransform Editor;
  PreviewTransform Visualizer;
  PreviewTransform Draw;
};

// The picture (aspect `picture`, width over height) letterboxed into a box of aspect `box`: the
// whole picture shows, centred, undistorted. Aspects that are not positive give the identity.
PreviewTransform PreviewAspectTransform(double picture, double box);

// Strokes one object on `picture` in `colour`. With `scale` the record holds stored picture units
// and `draw` places them on the surface; without, its coordinates are surface twips. The record
// is overwritten with the coordinates drawn (an arc also gets X2 = X1 + Radius, Y2 = 0). A step
// that fails is skipped: a bad record draws what it can and never stops the caller.
void DrawPreviewObject(velkin::gdi::Surface& picture, vavoviruv::DrawObjectRecord& record,
                       int32_t colour, bool scale, const PreviewTransform& draw);

// A flood light: an ellipse of light ORed onto the picture, or with a negative colour only its
// grey outline. The surface's pen and fill are left as they were.
void DrawFloodEllipse(velkin::gdi::Surface& picture, const vavoviruv::DrawObjectRecord& record,
                      int32_t colour);

// True when the channel row owns at least one light object.
bool ChannelHasDrawObjects(const VelkinData3::File& file, int32_t channel_index);

}  // namespace modGraphics
