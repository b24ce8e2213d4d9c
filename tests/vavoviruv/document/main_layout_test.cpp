/*
 * Checks how the rectangles of the main window follow from its outer size. Design() builds a
 * starting layout and sends it through WithAudioStripHeight; the tests read that result directly
 * or pass it on to LayoutForSize. The earlier layout is an input there because an extent that
 * would fall below 1 keeps its former value. Rectangles are written as left, top, width, height,
 * in twips.
 */
#include "vavoviruv/document/main_layout.h"

#include <gtest/gtest.h>

namespace vavoviruv::document {
namespace {

// The design layout after the load set the audio strip to 90 pixels.
MainLayout Design() {
  MainLayout l;
  l.timeline = {3360, 0, 15855, 255};
  l.audio = {3360, 240, 16575, 975};
  l.waveform = {19920, 240, 1455, 975};
  l.channel_buttons = {1297, 1440, 2055, 10455};
  l.channel_buttons_bb = {0, 0, 10, 10};
  l.display = {3360, 1200, 18015, 10695};
  l.display_bb = {0, 0, 10, 10};
  l.timeline_bb = {19200, 0, 2175, 255};
  l.status = {120, 8280, 5895, 1935};
  return WithAudioStripHeight(l, 90, 15);
}

TEST(MainLayoutTest, AudioStripIsNinetyPixelsAndTheGridStartsBelowIt) {
  const MainLayout l = Design();
  EXPECT_EQ(l.waveform.height, 1350);
  EXPECT_EQ(l.audio.height, 1350);
  // 90 pixels of 15 twips make 1350, and the strip's top of 240 added to that gives 1590.
  EXPECT_EQ(l.display.top, 1590);
  EXPECT_EQ(l.channel_buttons.top, 1590);
}

TEST(MainLayoutTest, WorkAreasFollowTheOuterSize) {
  struct Case {
    const char* name;
    double width, height;
    int32_t display_width, display_height;  // expected
  } cases[] = {
      {"normal", 24000, 15000, 24000 - 3360 - 200, 15000 - 1590 - 900},
      {"height below 1", 24000, 1590 + 900, 24000 - 3360 - 200, 10695},
      {"width below 1", 3360 + 200, 15000, 18015, 15000 - 1590 - 900},
      {"both below 1", 100, 100, 18015, 10695},
      {"rounded to whole twips", 24000.5, 15000.5, 24000 - 3360 - 200, 15000 - 1590 - 900},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MainLayout before = Design();
    const MainLayout l = LayoutForSize(before, c.width, c.height);
    EXPECT_EQ(l.display.width, c.display_width);
    EXPECT_EQ(l.display.height, c.display_height);
    // The audio strip keeps the grid's width, the channel bar its height.
    EXPECT_EQ(l.audio.width, c.display_width == 18015 ? before.audio.width : c.display_width);
    // 10695 is the design height of the grid, so it marks the cases where the old height was kept;
    // the channel bar then stays at its own former height.
    EXPECT_EQ(l.channel_buttons.height,
              c.display_height == 10695 ? before.channel_buttons.height : c.display_height);
    // The ruler and the back buffers follow in every case.
    EXPECT_EQ(l.timeline.left, l.display.left);
    EXPECT_EQ(l.timeline.width, l.display.width);
    EXPECT_EQ(l.waveform, l.audio);
    EXPECT_EQ(l.display_bb, l.display);
    EXPECT_EQ(l.channel_buttons_bb, l.channel_buttons);
    EXPECT_EQ(l.timeline_bb, l.timeline);
  }
}

TEST(MainLayoutTest, StatusFrameIsCentredWithIntegerHalves) {
  const MainLayout l = LayoutForSize(Design(), 24001, 15001);
  // The odd sizes are halved without remainder: 24001 to 12000 and the frame's 5895 to 2947, so
  // left is 9053.
  EXPECT_EQ(l.status.left, 12000 - 2947);
  EXPECT_EQ(l.status.top, 7500 - 967);
}

}  // namespace
}  // namespace vavoviruv::document
