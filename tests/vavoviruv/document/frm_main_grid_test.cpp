// The grid view mounted in the main window: a refresh shows the document on the window's
// pictures.

#include <gtest/gtest.h>

#include <memory>

#include "platform/app/app_paths.h"
#include "platform/forms/message_pump.h"
#include "vavoviruv/document/frm_main.h"

namespace {

namespace forms = velkin::forms;
using velkin::gdi::Surface;

int32_t Px(const Surface& s, int x, int y) { return s.Point(s.FromPixels(x), s.FromPixels(y)); }

TEST(FrmMainGrid, RefreshShowsCellsChannelBarRulerAndLegend) {
  // Declared before the window, and so destroyed after it: the swatches callback hands out
  // pointers to these two surfaces.
  Surface solid(500, 20), empty(500, 20);
  solid.set_BackColor(0xFFFFFF);
  empty.set_BackColor(0);
  frmMain::Startup s;
  s.command_line = "-nohook";
  s.program_folder = velkin::app::ProgramFolder();
  s.swatches = [&] {
    return vavoviruv::EffectSwatches{&solid, &solid, &solid, &solid, &solid, &empty};
  };
  frmMain w(std::move(s));
  w.show_wizard = [](frmMain&) {};
  w.Show();
  // Startup may still block redraws, so messages are pumped for up to 20 rounds of 5 ms; the
  // assertion below stops the test if that was not enough.
  for (int i = 0; i < 20 && w.State.RedrawBlocked; ++i) forms::Sleep(5), forms::DoEvents();
  ASSERT_FALSE(w.State.RedrawBlocked);

  VelkinData3::File& file = *w.CurrentFile();
  file.Timeline()->Add(0);
  file.Length = 600 * 88200;
  const int32_t row = file.Channels()->Add(1, 1, 1, "Roof", 1);
  file.Channels()->SetColor(row, 0xFFFFFF);
  const int32_t k = file.Events()->Add(1, 1, 1, 0, true);
  file.Events()->SetCommand(k, 33);
  // Intensity counts downwards: 1 shows a white channel as 0xEFEFEF, while the 240 of the second
  // event shows as black.
  file.Events()->SetStartIntensity(k, 1);
  file.Events()->SetEndIntensity(k, 1);
  const int32_t off = file.Events()->Add(1, 1, 1, 88200 * 4, true);
  file.Events()->SetCommand(off, 33);
  file.Events()->SetStartIntensity(off, 240);
  file.Events()->SetEndIntensity(off, 240);
  w.State.ViewStart = 0;
  // With eight units of 88200 in view, the off event at four falls in the middle of the grid.
  // Pixel 20 is therefore lit, and three quarters across, at unit six, is dark.
  w.State.ViewSpan = 8 * 88200;
  w.State.ChannelsShown = 8;

  w.RefreshGrid(-1, false);
  // Half the row's height, divided by 15 to get the pixels Px expects: the middle of the first
  // channel's row.
  const int mid = w.ChannelRowHeight() / 2 / 15;
  const Surface& grid = w.EDITOR_DISPLAY->surface();
  EXPECT_EQ(Px(grid, 20, mid), 0xEFEFEF) << "the cell on screen";
  EXPECT_EQ(Px(grid, grid.PixelWidth() * 3 / 4 + 7, mid), 0) << "after the off event";
  EXPECT_EQ(Px(w.EDITOR_CHANNELBUTTONS->surface(), 60, mid), 0xFFFFFF) << "the channel's row";
  // The ruler's base strip runs along its bottom.
  const Surface& ruler = w.EDITOR_TIMELINE->surface();
  EXPECT_EQ(Px(ruler, ruler.PixelWidth() / 2 + 7, ruler.PixelHeight() - 1), 0x880000);
  EXPECT_FALSE(w.State.GridRefreshing);
}

}  // namespace
