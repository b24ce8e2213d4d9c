#pragma once

// The shell dialogs' own small pictures, drawn rather than loaded: the browse and add/remove
// button faces (on the mask colour, so the button shows through) and the about box's picture.

#include <cstdint>

#include "platform/gdi/picture.h"

namespace vavoviruv {

inline constexpr int32_t kPictureMask = 0xC0C0C0;

velkin::gdi::PicturePtr FolderPicture();
// An arrow pointing right (add) or left (remove).
velkin::gdi::PicturePtr ArrowPicture(bool right);
// A string of coloured lights over a house at night.
velkin::gdi::PicturePtr AboutPicture(int32_t width_px, int32_t height_px);

}  // namespace vavoviruv
