#pragma once

// The main window's layout as arithmetic on twips: the work areas follow the window's outer size,
// the back buffers follow their areas, the status frame is centred. Kept apart from the widgets so
// the rules are tested without a screen.

#include <cstdint>

namespace vavoviruv::document {

struct Area {
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
  bool operator==(const Area&) const = default;
};

struct MainLayout {
  Area timeline;             // EDITOR_TIMELINE
  Area audio;                // WAVSpy
  Area waveform;             // EDITOR_WAVEFORM
  Area channel_buttons;      // EDITOR_CHANNELBUTTONS
  Area channel_buttons_bb;   // EDITOR_CHANNELBUTTONS_BACKBUFFER
  Area display;              // EDITOR_DISPLAY
  Area display_bb;           // EDITOR_DISPLAY_BACKBUFFER
  Area timeline_bb;          // EDITOR_TIMELINE_BACKBUFFER
  Area status;               // frmStatus
  bool operator==(const MainLayout&) const = default;
};

// Twips the grid keeps free below it and to its right, against the window's outer size.
inline constexpr int32_t kBottomMargin = 900;
inline constexpr int32_t kRightMargin = 200;

// The layout after the window took the outer size `width` x `height` (twips). A grid height or
// width below 1 leaves that dimension as it was; the ruler and the back buffers still follow.
MainLayout LayoutForSize(const MainLayout& current, double width, double height);

// The audio strip `pixels` high at `twips_per_pixel`; the grid and the channel bar start below it.
MainLayout WithAudioStripHeight(const MainLayout& current, int32_t pixels, int32_t twips_per_pixel);

}  // namespace vavoviruv::document
