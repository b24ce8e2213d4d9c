#pragma once

// View arithmetic shared by the key commands and the Zoom tool.

#include <cstdint>

#include "vavoviruv/editing/editor_state.h"

namespace vavoviruv {

// Span limits: zoom in only above the smallest, out only below the largest.
inline constexpr int32_t kZoomInLimit = 44100;       // half a second
inline constexpr int32_t kZoomOutLimit = 105840000;  // twenty minutes

// Zooms by 1.1 about PointerSample: zooming in keeps that sample under the pointer. Zooming out
// moves the start left by d * (1 - 1/1.1) for d = PointerSample - ViewStart, then holds it at 0
// or more. Neither tests the limits.
void ZoomIn(EditorState& s);
void ZoomOut(EditorState& s);

}  // namespace vavoviruv
