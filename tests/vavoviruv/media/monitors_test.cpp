/*
 * Checks how a monitor list numbers screens and answers lookups, and how a drop point becomes a
 * floating or full-screen video window. The tests build a fake provider from screen records,
 * construct a MonitorList on it and, for placement, pass that list to Place with an Input, so no
 * real window or display is needed. Entry 0 is the whole desktop and the monitors start at 1.
 * Rectangles are in pixels, while stored window positions are in twips, 15 to the pixel.
 */
#include "vavoviruv/media/monitors.h"

#include <gtest/gtest.h>

#include "tests/vavoviruv/media/fake_monitors.h"
#include "vavoviruv/media/video_placement.h"

namespace {
using MMonitors::MonitorList;
using MMonitors::PixelRect;
using MMonitors::ScreenInfo;
using MMonitors::test::FakeMonitors;

TEST(MonitorsTest, OneMonitorIsEntryOneAndTheDesktopAlike) {
  FakeMonitors fake({{11, "HDMI-1", "", "", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true}});
  MonitorList list(fake);
  ASSERT_EQ(list.Count(), 2);
  const auto& desk = list.Monitors()[0];
  const auto& one = list.Monitors()[1];
  EXPECT_EQ(desk.Rect(), one.Rect());
  EXPECT_EQ(desk.Device(), "Virtual");
  EXPECT_EQ(desk.WorkHeight(), 1080);  // the desktop's work area is its whole rectangle
  EXPECT_EQ(one.Device(), "HDMI-1");
  EXPECT_EQ(one.WorkHeight(), 1040);
  EXPECT_TRUE(one.Primary());
  EXPECT_TRUE(one.Visible());
  EXPECT_EQ(one.Index(), 1);
  EXPECT_TRUE(list.MultiMonitorSupported());
  // The list hands out const entries, so the unit is switched on a copy. At 15 twips to the pixel,
  // the 1920-pixel width reads 28800.
  auto twips = one;
  twips.set_PixelsToTwips(true);
  EXPECT_EQ(twips.Width(), 1920 * 15);
  EXPECT_EQ(twips.Right(), 1920 * 15);
}

TEST(MonitorsTest, NumberingAndPointLookups) {
  struct Case {
    const char* name;
    std::vector<ScreenInfo> screens;
    std::vector<std::pair<int, int>> points;
    // expected[i] answers points[i], so both vectors need the same length; the loop below takes
    // its limit from points.
    std::vector<int32_t> expected;
    // The bounding rectangle of the screens. With the second one at -1280,-200 it runs from x
    // -1280 to 1920 and from y -200 to 1080, which is 3200 by 1280.
    PixelRect desktop;
  };
  const Case cases[] = {
      {"two side by side",
       {{1, "A", "", "", {0, 0, 1920, 1080}, {}, true}, {2, "B", "", "", {1920, 0, 1280, 1024}, {}, false}},
       {{10, 10}, {1919, 1079}, {1920, 0}, {3199, 1023}},
       {1, 1, 2, 2},
       {0, 0, 3200, 1080}},
      {"second left of and above the primary",
       {{1, "A", "", "", {0, 0, 1920, 1080}, {}, true}, {2, "B", "", "", {-1280, -200, 1280, 1024}, {}, false}},
       {{-5, 10}, {-1280, -200}, {0, 0}},
       {2, 2, 1},
       {-1280, -200, 3200, 1280}},
      {"outside every monitor goes to the nearest",
       {{1, "A", "", "", {0, 0, 1920, 1080}, {}, true}, {2, "B", "", "", {1920, 0, 1280, 1024}, {}, false}},
       {{5000, 500}, {-300, 500}, {2500, 1060}, {1000, 5000}},
       {2, 1, 2, 1},
       {0, 0, 3200, 1080}},
      {"a primary listed second is still monitor 1",
       {{7, "B", "", "", {-1280, 0, 1280, 1024}, {}, false}, {8, "A", "", "", {0, 0, 1920, 1080}, {}, true},
        {9, "C", "", "", {1920, 0, 800, 600}, {}, false}},
       {{5, 5}, {-5, 5}, {1925, 5}},
       {1, 2, 3},
       {-1280, 0, 4000, 1080}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeMonitors fake(c.screens);
    MonitorList list(fake);
    EXPECT_EQ(list.Monitors()[0].Rect(), c.desktop);
    EXPECT_TRUE(list.Monitors()[1].Primary());
    // Right and bottom edges are exclusive: x 1919 is still on monitor 1 and x 1920 is on monitor
    // 2. Point 2500,1060 is on neither; it lies just under 40 pixels below monitor 2 but about 580
    // to the right of monitor 1, so 2 is the nearest.
    for (size_t i = 0; i < c.points.size(); ++i) {
      EXPECT_EQ(list.MonitorIndexFromPoint(c.points[i].first, c.points[i].second), c.expected[i])
          << c.points[i].first << "," << c.points[i].second;
    }
  }
}

TEST(MonitorsTest, MirrorsAndHandles) {
  // Handles 21 and 22 share one rectangle, which makes 22 the mirror. The explicit lengths 6 and 7
  // keep the NUL and the text after it inside the strings; built from a plain literal they would
  // already end at the NUL and the cut would go untested.
  FakeMonitors fake({{21, "A", "", "", {0, 0, 1920, 1080}, {}, true},
                     {22, "Mirror", "", "", {0, 0, 1920, 1080}, {}, false},
                     {23, std::string("C\0junk", 6), std::string("Panel\0x", 7), "",
                      {1920, 0, 1024, 768}, {}, false}});
  MonitorList list(fake);
  ASSERT_EQ(list.Count(), 4);
  // The mirror is numbered after the screens that show something of their own.
  EXPECT_TRUE(list.Monitors()[1].Visible());
  EXPECT_TRUE(list.Monitors()[2].Visible());
  EXPECT_FALSE(list.Monitors()[3].Visible());
  EXPECT_EQ(list.Monitors()[2].Device(), "C");  // texts end at their first NUL
  EXPECT_EQ(list.Monitors()[2].DeviceString(), "Panel");
  // The point lies on both 21 and its mirror; the screen with the lower number answers.
  EXPECT_EQ(list.MonitorIndexFromPoint(100, 100), 1);
  EXPECT_EQ(list.MonitorIndexFromHandle(22), 3);
  EXPECT_EQ(list.MonitorIndexFromHandle(23), 2);
  // An unknown handle gives 0, which is also the desktop's index, so a caller must read 0 as not
  // found.
  EXPECT_EQ(list.MonitorIndexFromHandle(99), 0);
  EXPECT_EQ(list.MonitorIndexFromHandle(0), 0);  // not the desktop entry
}

TEST(MonitorsTest, ANewEnumerationSeesAChangedSet) {
  FakeMonitors fake({{1, "A", "", "", {0, 0, 1920, 1080}, {}, true}});
  MonitorList list(fake);
  EXPECT_EQ(list.Count(), 2);
  fake.screens.push_back({2, "B", "", "", {1920, 0, 1280, 1024}, {}, false});
  EXPECT_EQ(list.Count(), 2);  // kept until enumerated again
  // The list still refers to the fake it was built on, so the fake must outlive it. The new count
  // is two screens plus the desktop entry.
  list.EnumerateMonitors();
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list.MonitorIndexFromPoint(2000, 10), 2);
}

// --- placement

using frmVideoPlacement::Input;
using frmVideoPlacement::Mode;
using frmVideoPlacement::Place;

// Callers keep the result in a named variable, because a list goes on using its provider after
// construction.
FakeMonitors TwoMonitors() {
  return FakeMonitors({{1, "A", "", "", {0, 0, 1920, 1080}, {}, true},
                       {2, "B", "", "", {1920, 0, 1280, 1024}, {}, false}});
}

TEST(VideoPlacementTest, WindowedOnMonitorOneFullScreenElsewhere) {
  auto fake = TwoMonitors();
  MonitorList list(fake);
  struct Case {
    const char* name;
    Input in;
    Mode mode;
    PixelRect window;
    PixelRect video;
    bool button;
    bool hide_cursor;
  };
  // Fields not set here keep their defaults. Auto-save is one of them, and no case expects
  // coordinates to be saved.
  auto in = [](int x, int y, int kind, double aspect, bool allow1 = false, bool hide = false) {
    Input i;
    i.x = x;
    i.y = y;
    i.program_kind = kind;
    i.aspect = aspect;
    i.allow_fullscreen_on_monitor1 = allow1;
    i.hide_cursor = hide;
    return i;
  };
  const Case cases[] = {
      {"640x480 floats", in(100, 50, 1, 640.0 / 480), Mode::kWindowed, {100, 50, 320, 266},
       {0, 0, 320, 240}, false, false},
      {"unreadable size", in(100, 50, 1, frmVideoPlacement::VideoAspectRatio(0, 0)),
       Mode::kWindowed, {100, 50, 320, 267}, {0, 0, 320, 241}, false, false},
      {"16:9 floats", in(100, 50, 2, 1280.0 / 720, false, true), Mode::kWindowed,
       {100, 50, 320, 206}, {0, 0, 320, 180}, false, false},
      {"editor on monitor 2", in(2000, 100, 1, 1.5), Mode::kFullScreen, {1920, 0, 1280, 1024},
       {0, 0, 1280, 1024}, true, false},
      {"scheduler on monitor 2", in(2000, 100, 2, 1.5), Mode::kFullScreen,
       {1920, 0, 1280, 1024}, {0, 0, 1280, 1024}, false, true},
      {"editor may fill monitor 1", in(10, 10, 1, 1.5, true), Mode::kFullScreen,
       {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, true, false},
      {"scheduler fills monitor 1 with its way back", in(10, 10, 2, 1.5, true),
       Mode::kFullScreen, {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, true, true},
      {"dropped off every screen: the nearest", in(5000, -40, 1, 1.5), Mode::kFullScreen,
       {1920, 0, 1280, 1024}, {0, 0, 1280, 1024}, true, false},
      {"left beside monitor 1: pulled back onto it", in(-300, 2000, 1, 640.0 / 480),
       Mode::kWindowed, {0, 1080 - 266, 320, 266}, {0, 0, 320, 240}, false, false},
      {"over monitor 1's right edge", in(1800, -5, 1, 640.0 / 480), Mode::kWindowed,
       {1920 - 320, 0, 320, 266}, {0, 0, 320, 240}, false, false},
  };
  // A floating window is 320 wide. Its video height is 320 divided by the aspect, and the window
  // adds 26 above that: 640x480 gives 240 and 266, 1280x720 gives 180 and 206. Dropped at 1800,-5
  // it would reach x 2120, so it moves left to 1600 and down to 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = Place(c.in, list);
    EXPECT_EQ(r.mode, c.mode);
    EXPECT_EQ(r.window, c.window);
    EXPECT_EQ(r.video, c.video);
    EXPECT_EQ(r.caption, c.mode == Mode::kWindowed);
    EXPECT_EQ(r.return_button_visible, c.button);
    // The scheduler's full screen hides the cursor even though its input leaves hide_cursor false,
    // while the 16:9 case asks for hiding but floats, and keeps the cursor.
    EXPECT_EQ(r.hide_cursor, c.hide_cursor);
    if (c.button) {
      EXPECT_EQ(r.return_button,
                (PixelRect{c.window.width - 33, 0, 33, 33}));  // top right of the window
    }
    EXPECT_FALSE(r.save_coordinates);
  }
}

// Over the editor's palette and transport buttons a click meant for Play landed on the floating
// window's caption: a window placed there goes centred over the editor instead, as dialogs open,
// and is stored there.
TEST(VideoPlacementTest, AFloatingWindowLeavesTheEditorsControlsClear) {
  auto fake = TwoMonitors();
  MonitorList list(fake);
  // The column covers x 0 to 223, so a window at 223 overlaps it and one at 224 does not.
  const PixelRect column{0, 50, 224, 1000};  // palette, transport and channel bar
  const PixelRect editor{0, 0, 1920, 1050};
  struct Case {
    const char* name;
    int x, y;
    PixelRect keep_clear, owner;
    PixelRect window;
  } cases[] = {
      {"the first place, over the transport buttons", 66, 66, column, editor,
       {800, 392, 320, 266}},
      {"overlapping the column by a pixel", 223, 700, column, editor, {800, 392, 320, 266}},
      {"beside the column: left where it was put", 224, 66, column, editor, {224, 66, 320, 266}},
      {"over the grid: left where it was put", 900, 500, column, editor, {900, 500, 320, 266}},
      {"a small editor: just right of the column", 66, 66, column, {0, 0, 400, 300},
       {224, 17, 320, 266}},
      {"the scheduler has nothing to keep clear", 66, 66, {}, {}, {66, 66, 320, 266}},
  };
  // Centring the 320 by 266 window over the 1920 by 1050 editor gives 800,392. Over the 400 by 300
  // editor it gives 40,17, which still overlaps the column, so left becomes 224 and the top stays
  // 17.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Input in;
    in.x = c.x;
    in.y = c.y;
    in.aspect = 640.0 / 480;
    in.keep_clear = c.keep_clear;
    in.owner = c.owner;
    in.auto_save_coordinates = true;
    const auto r = Place(in, list);
    EXPECT_EQ(r.mode, Mode::kWindowed);
    EXPECT_EQ(r.window, c.window);
    // The corrected position is stored, not the requested one: left 800 becomes 12000 twips.
    EXPECT_EQ(r.saved_left, c.window.left * 15);
    EXPECT_EQ(r.saved_top, c.window.top * 15);
  }
  // Full screen on another monitor is not moved.
  Input in;
  in.x = 2000;
  in.y = 10;
  // Reaches to x 2300, so it overlaps the full-screen window on monitor 2 on purpose.
  in.keep_clear = {1900, 0, 400, 400};
  in.owner = editor;
  EXPECT_EQ(Place(in, list).window, (PixelRect{1920, 0, 1280, 1024}));
}

TEST(VideoPlacementTest, UnchangedPositionsAndStoredCoordinates) {
  auto fake = TwoMonitors();
  MonitorList list(fake);
  Input in;
  in.x = 100;
  in.y = 50;
  // 1500 and 750 twips are 100 and 50 pixels, exactly x and y, so there is nothing to move until a
  // refresh is forced.
  in.stored_left = 1500;
  in.stored_top = 750;
  EXPECT_EQ(Place(in, list).mode, Mode::kUnchanged);
  in.force_refresh = true;
  EXPECT_EQ(Place(in, list).mode, Mode::kWindowed);
  in.force_refresh = false;
  for (auto [x, y] : {std::pair{101, 50}, std::pair{100, 49}}) {
    in.x = x;
    in.y = y;
    EXPECT_EQ(Place(in, list).mode, Mode::kWindowed) << x << "," << y;  // one axis is enough
  }
  in.auto_save_coordinates = true;
  in.x = 40;
  in.y = 60;
  auto r = Place(in, list);
  EXPECT_TRUE(r.save_coordinates);
  EXPECT_EQ(r.saved_left, 600);
  EXPECT_EQ(r.saved_top, 900);
  // Full screen keeps the position it was dropped at, so the window returns to that monitor.
  in.x = 2000;
  in.y = 30;
  r = Place(in, list);
  EXPECT_EQ(r.saved_left, 30000);
  EXPECT_EQ(r.saved_top, 450);
  // A floating window pulled back onto monitor 1 is stored where it now is.
  in.x = -20;
  // Below and left of monitor 1, which is still the nearest, so the window floats.
  in.y = 2000;
  r = Place(in, list);
  EXPECT_EQ(r.saved_left, 0);
  // The aspect was never set here, and the default gives a window 267 high; its top is at 813
  // pixels, stored as 12195.
  EXPECT_EQ(r.saved_top, (1080 - 267) * 15);
}

}  // namespace
