#pragma once

// The program's own pictures, drawn at start-up: the tool, transport and button icons of the
// splash window's icon store, and the splash logo.

#include <cstdint>

#include "platform/gdi/picture.h"

namespace vavoviruv::shell {

inline constexpr int32_t kIconCount = 46;  // pbxIcons(0..45)
inline constexpr int32_t kIconPixels = 32;

// Icon `index` (0..45); indexes without a drawing of their own give a plain face.
velkin::gdi::PicturePtr DrawIcon(int32_t index);

// The splash picture, `width` x `height` pixels.
velkin::gdi::PicturePtr DrawLogo(int32_t width, int32_t height);

}  // namespace vavoviruv::shell
