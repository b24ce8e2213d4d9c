/*
 * Computes the main window's rectangles without touching a control: each function changes a copy
 * of the given layout and returns it.
 */
#include "vavoviruv/document/main_layout.h"

#include <cmath>

namespace vavoviruv::document {

namespace {

// Whole twips, halves to even as the window's own arithmetic rounds.
int32_t Whole(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

}  // namespace

MainLayout LayoutForSize(const MainLayout& current, double width, double height) {
  MainLayout l = current;
  l.timeline.left = l.display.left;
  const int32_t h = Whole(height - l.display.top - kBottomMargin);
  // A window too small for the grid keeps the last usable height; the width below follows the same
  // rule.
  if (h >= 1) {
    l.display.height = h;
    l.channel_buttons.height = h;
  }
  const int32_t w = Whole(width - l.display.left - kRightMargin);
  if (w >= 1) {
    l.display.width = w;
    l.audio.width = w;
  }
  l.timeline.width = l.display.width;
  // Copied only now, after the sizes above are final.
  l.waveform = l.audio;
  l.channel_buttons_bb = l.channel_buttons;
  l.display_bb = l.display;
  l.timeline_bb = l.timeline;
  l.status.left = Whole(width) / 2 - l.status.width / 2;
  l.status.top = Whole(height) / 2 - l.status.height / 2;
  return l;
}

MainLayout WithAudioStripHeight(const MainLayout& current, int32_t pixels,
                                int32_t twips_per_pixel) {
  MainLayout l = current;
  l.waveform.height = pixels * twips_per_pixel;
  l.audio.height = l.waveform.height;
  // Only the tops move here; the grid's height and the _bb copies change in LayoutForSize.
  l.display.top = l.waveform.top + l.waveform.height;
  l.channel_buttons.top = l.display.top;
  return l;
}

}  // namespace vavoviruv::document
