#pragma once

// Pointer shapes as VB numbers them, for one widget or for the whole screen.

#include <QCursor>
#include <QWidget>
#include <cstdint>

namespace velkin::forms {

inline constexpr int32_t vbDefault = 0;
inline constexpr int32_t vbArrow = 1;
inline constexpr int32_t vbCrosshair = 2;
inline constexpr int32_t vbIbeam = 3;
inline constexpr int32_t vbSizeNS = 7;
inline constexpr int32_t vbSizeWE = 9;
inline constexpr int32_t vbHourglass = 11;
inline constexpr int32_t vbNoDrop = 12;
inline constexpr int32_t vbArrowHourglass = 13;
inline constexpr int32_t vbCustom = 99;

// The Qt cursor for a shape; false for vbDefault and unknown shapes (the widget's own pointer).
bool CursorForShape(int32_t shape, QCursor* out);

// Sets the widget's pointer; vbCustom uses `custom` (the MouseIcon) when given.
void ApplyMousePointer(QWidget* widget, int32_t shape, const QCursor* custom = nullptr);

// Screen.MousePointer: a pointer over the whole program (the hourglass of long operations);
// vbDefault removes it.
void SetScreenMousePointer(int32_t shape);
int32_t ScreenMousePointer();

}  // namespace velkin::forms
