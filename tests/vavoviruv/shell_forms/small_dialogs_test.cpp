/*
 * Opens the data spy, About box, memory settings and device warning dialogs, works their controls
 * as a user would, and checks what they draw, store and leave open. The data spy tests build a
 * sequence with known field values, load a range of its events and read the picture boxes back
 * pixel by pixel, since the rows are drawn and not held as text. Setting a button's value to true
 * stands for a click. The memory settings tests run on a host whose SaveParams counts the saves
 * and writes the file, so that an unsaved change can be told from a saved one.
 */
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QTest>

#include "platform/forms/picture_box.h"
#include "platform/gdi/colour.h"
#include "tests/support/typed_key.h"
#include "tests/vavoviruv/shell_forms/shell_forms_test_support.h"
#include "vavoviruv/shell_forms/about_text.h"
#include "vavoviruv/shell_forms/data_spy.h"
#include "vavoviruv/shell_forms/frm_about.h"
#include "vavoviruv/shell_forms/frm_data_spy.h"
#include "vavoviruv/shell_forms/frm_device_warning.h"
#include "vavoviruv/shell_forms/frm_memory_settings.h"
#include "vavoviruv/shell_forms/mod_types_window.h"

namespace vavoviruv {
namespace {

using shell_forms_test::DialogTest;
using shell_forms_test::ReadAll;
using velkin::forms::PictureBox;

// A sequence whose events carry their index in every field that shows it.
std::shared_ptr<VelkinData3::File> Sequence(int32_t events) {
  auto file = std::make_shared<VelkinData3::File>();
  // The first test reads these figures back from the labels: the length as 882000, and the later
  // of the two snap points as 441000.
  file->Length = 882000;
  file->Timeline()->Add(0);
  file->Timeline()->Add(441000);
  auto ev = file->Events();
  for (int32_t i = 0; i < events; ++i) {
    // Event i starts at sample 1000 + i * 100, so event 4 of five stands at 1400. The 255 here and
    // the intensities 240 and 1 come back as &FF, &F0 and &1 in the row cells.
    const int32_t d = ev->Add(1, 255, 1, 1000 + i * 100);
    ev->SetCommand(d, 33);
    ev->SetStartIntensity(d, 240);
    ev->SetEndIntensity(d, 1);
  }
  return file;
}

// Turns the image's pixel into the form that ResolveColour returns, with red in the lowest byte,
// so that the two can be compared directly.
int32_t Pixel(const PictureBox& p, int x, int y) {
  return velkin::gdi::FromPixel(p.surface().image().pixel(x, y));
}

// Whether anything but the background is drawn in a band of pixel rows (and columns).
bool Inked(const PictureBox& p, int y0, int y1, int x0 = 0, int x1 = -1) {
  const auto& img = p.surface().image();
  // A negative x1 means up to the right edge. The upper bounds are cut to the image, which lets
  // callers pass 1000 or 10000 rows for the whole picture; x0 is not cut and must not be negative.
  if (x1 < 0) x1 = img.width();
  const int32_t back = velkin::gdi::ResolveColour(p.surface().BackColor());
  for (int y = std::max(y0, 0); y < std::min(y1, img.height()); ++y) {
    for (int x = x0; x < std::min(x1, img.width()); ++x) {
      if (Pixel(p, x, y) != back) return true;
    }
  }
  return false;
}

// The rows of the data area with text in them.
std::vector<int32_t> InkedRows(const frmDataSpy& spy) {
  std::vector<int32_t> rows;
  // RowHeight is in twips, 15 to a pixel at this scale: a height of 240 would give bands of 16
  // pixels.
  const int32_t px = spy.RowHeight / 15;
  // Looks one band past RowsShown, so that anything drawn below the last whole row turns up in the
  // result and breaks the comparison.
  for (int32_t r = 0; r <= spy.RowsShown; ++r) {
    if (Inked(spy.pbxData, r * px, (r + 1) * px)) rows.push_back(r);
  }
  return rows;
}

TEST(DataSpy, ShowsOneRowPerEventOfTheRangeWithTheSampleInGreen) {
  frmDataSpy spy(Sequence(5));
  int ticks = 0;
  // Connected before LoadData, because the load arms the timer and a tick may come while the page
  // is still being drawn.
  spy.tmrRefresh.Tick.Connect([&] { ++ticks; });
  spy.LoadData(0, 4);
  spy.Show();
  EXPECT_EQ(spy.Caption(), "Data Spy");
  EXPECT_GT(spy.RowHeight, 0);
  EXPECT_GE(spy.RowsShown, 10);
  EXPECT_EQ(InkedRows(spy), (std::vector<int32_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(spy.lblLength.Caption(), "882000");
  EXPECT_EQ(spy.lblLastSnap.Caption(), "441000");
  EXPECT_TRUE(Inked(spy.pbxHeader, 0, 1000)) << "the column titles";
  // The colour has blue in its high byte: 0xC0FFFF is blue C0, green FF and red FF, a pale yellow.
  EXPECT_EQ(velkin::gdi::ResolveColour(spy.pbxHeader.surface().BackColor()), 0xC0FFFF);

  // The Sample column (1000 to 2000 twips) of the first row holds green text, the Pointer
  // column black.
  const int32_t row_px = spy.RowHeight / 15;
  // Text edges are blended with the background, so no exact green is looked for. A pixel counts
  // when its green is below 0xA0 and more than 0x30 above both red and blue: 0x008000 passes, a
  // pale edge does not. The column from 1000 to 2000 twips covers the pixels 66 to 132.
  bool green = false, black = false;
  for (int y = 0; y < row_px; ++y) {
    for (int x = 1000 / 15; x < 2000 / 15; ++x) {
      const int32_t c = Pixel(spy.pbxData, x, y);
      const int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
      green = green || (g < 0xA0 && g > r + 0x30 && g > b + 0x30);
    }
    for (int x = 0; x < 1000 / 15; ++x) {
      const int32_t c = Pixel(spy.pbxData, x, y);
      black = black || c == 0;
      const int r = c & 0xFF, g = (c >> 8) & 0xFF;
      EXPECT_FALSE(g > r + 0x30) << "no green in the Pointer column";
    }
  }
  EXPECT_TRUE(green);
  EXPECT_TRUE(black);

  // The 50 ms timer, armed by the load, draws the page once more, then stops. The page's own
  // drawing pumps messages: on a busy machine the tick may come before the window shows.
  EXPECT_TRUE(spy.tmrRefresh.Enabled() || ticks == 1);
  // Returns as soon as the condition holds; the 20 seconds only bound the wait on a slow machine.
  // Events keep running meanwhile, without which the timer could not tick.
  EXPECT_TRUE(QTest::qWaitFor([&] { return ticks > 0 && !spy.tmrRefresh.Enabled(); }, 20000));
  // 200 ms is four periods of the 50 ms timer.
  QTest::qWait(200);  // a timer left running would tick again
  EXPECT_EQ(ticks, 1);
  EXPECT_FALSE(spy.tmrRefresh.Enabled());
  EXPECT_EQ(InkedRows(spy), (std::vector<int32_t>{0, 1, 2, 3, 4}));
  spy.Unload();
}

TEST(DataSpy, NoEventsShowOnlyTheTitles) {
  // Two ways to have nothing to show. A high end below the low one is an empty range, while -1 to
  // -1 would count as one row by plain arithmetic (high - low + 1 = 1) although -1 is no event's
  // index.
  struct Case {
    const char* what;
    int32_t events, low, high;
  } cases[] = {{"an empty table", 0, 0, -1}, {"a channel without events", 5, -1, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    frmDataSpy spy(Sequence(c.events));
    spy.LoadData(c.low, c.high);
    EXPECT_TRUE(InkedRows(spy).empty());
    EXPECT_TRUE(Inked(spy.pbxHeader, 0, 1000));
    // Paging redraws, so both buttons are pressed to show that neither brings up a row or moves
    // into the five events that the second table does hold.
    spy.cmdDn.set_Value(true);
    spy.cmdUp.set_Value(true);
    EXPECT_TRUE(InkedRows(spy).empty());
  }
  // A sequence without snap points shows 0 as the last one.
  frmDataSpy spy(std::make_shared<VelkinData3::File>());
  spy.LoadData(0, -1);
  EXPECT_EQ(spy.lblLastSnap.Caption(), "0");
  EXPECT_TRUE(InkedRows(spy).empty());
}

TEST(DataSpy, PagesThroughTheRangeAndNeverShowsABlankPage) {
  frmDataSpy spy(Sequence(100));
  spy.LoadData(0, 99);
  const int32_t rows = spy.RowsShown;
  ASSERT_GT(rows, 2);
  spy.cmdDn.set_Value(true);
  // A page down moves by one row less than a page, so the last row of one page is the first of the
  // next: with 10 rows shown, FirstShown goes from 0 to 9.
  EXPECT_EQ(spy.FirstShown, rows - 1);
  spy.cmdUp.set_Value(true);
  EXPECT_EQ(spy.FirstShown, 0);
  // With at least 10 rows a page, as the first test requires, 20 presses would move 180 rows or
  // more, well past event 99. The page must stop with the last event at the bottom: for 10 rows,
  // at 90.
  for (int i = 0; i < 20; ++i) spy.cmdDn.set_Value(true);
  EXPECT_EQ(spy.FirstShown, 99 - rows + 1);
  EXPECT_FALSE(InkedRows(spy).empty());

  // A range shorter than a page stays at its first event, whose row is the top one.
  spy.LoadData(40, 43);
  spy.cmdDn.set_Value(true);
  EXPECT_EQ(spy.FirstShown, 40);
  EXPECT_EQ(InkedRows(spy), (std::vector<int32_t>{0, 1, 2, 3}));
}

// Every page shows whole rows: below the last whole row the picture stays blank, on the first
// page, a middle one and the last one, whose bottom row holds the last event.
TEST(DataSpy, EveryRowDrawnIsWhole) {
  frmDataSpy spy(Sequence(100));
  spy.LoadData(0, 99);
  spy.Show();
  const int32_t rows = spy.RowsShown;
  ASSERT_GT(rows, 2);
  const auto& img = spy.pbxData.surface().image();
  // Rounded up, so that a pixel partly covered by the last whole row belongs to that row. Ten rows
  // of 199 twips make 1990, and (1990 + 14) / 15 = 133 pixels, not 132.
  const int whole_end = (rows * spy.RowHeight + 14) / 15;  // pixels
  // Without spare pixels below the whole rows, the blank check would look at an empty band and
  // pass without proving anything.
  ASSERT_LT(whole_end, img.height()) << "a part row is left below the whole ones";
  const auto check = [&](const char* page) {
    SCOPED_TRACE(page);
    EXPECT_FALSE(Inked(spy.pbxData, whole_end, img.height())) << "no half row at the bottom";
    EXPECT_TRUE(Inked(spy.pbxData, ((rows - 1) * spy.RowHeight) / 15, whole_end))
        << "the last whole row is drawn";
  };
  check("first page");
  spy.cmdDn.set_Value(true);
  check("second page");
  for (int i = 0; i < 20; ++i) spy.cmdDn.set_Value(true);
  check("last page");
  EXPECT_EQ(spy.FirstShown + rows - 1, 99) << "the last event sits in the bottom row";
  spy.Unload();
}

TEST(DataSpy, RowCellsShowTheEventFields) {
  auto file = Sequence(1);
  auto ev = file->Events();
  // Fills the ninth cell, which Sequence leaves unset; the other eight come from the values given
  // there.
  ev->SetSetting(0, 0, 6);
  EXPECT_EQ(data_spy::RowCells(*ev, 0),
            (std::array<std::string, 9>{"0", "1000", "1", "&FF", "1", "33", "&F0", "&1", "6"}));
}

TEST(AboutBox, EachProgramShowsItsOwnNameAndTheVersion) {
  for (const char* name : {"Velkin Vavoviruv", "Velkin Scheduler"}) {
    SCOPED_TRACE(name);
    // Set before the form is made and shown, as the title is taken from the product name.
    modTypes::SetProductName(name);
    frmAbout about;
    about.Show();
    EXPECT_EQ(about.lblAppTitle.Caption(), name);
    EXPECT_EQ(about.lblVersion.Caption(), ProgramVersionLine());
    EXPECT_FALSE(about.Label1.Caption().empty());
    EXPECT_TRUE(Inked(about.Picture1, 0, 10000)) << "the picture is drawn";
    about.Unload();
  }
  // The product name is held outside the form; this keeps the last program's name from reaching
  // later tests.
  modTypes::SetProductName("");
}

TEST(AboutBox, TheVersionLineIsMajorMinorAndBuild) {
  EXPECT_EQ(VersionLine(3, 0, 0), "Version 3.0 Build 0");
  EXPECT_EQ(VersionLine(12, 4, 117), "Version 12.4 Build 117");
  // rfind with position 0 can match only at the start, so this is a prefix test. The numbers after
  // it depend on the build and are left open.
  EXPECT_EQ(ProgramVersionLine().rfind("Version ", 0), 0u);
}

TEST(AboutBox, AClickAnywhereClosesIt) {
  const std::vector<std::string> parts = {"window", "picture", "title", "version", "notice"};
  for (const std::string& part : parts) {
    SCOPED_TRACE(part);
    // A click closes the form, so each part gets a new one. The child widgets are clicked
    // themselves, since a label or picture receives the mouse in place of the window beneath it.
    frmAbout about;
    about.Show();
    QWidget* target = part == "window"    ? about.widget()
                      : part == "picture" ? about.Picture1.widget()
                      : part == "title"   ? about.lblAppTitle.widget()
                      : part == "version" ? about.lblVersion.widget()
                                          : about.Label1.widget();
    // An empty spot of the window lies below the notice.
    const QPoint at =
        part == "window" ? QPoint(10, about.widget()->height() - 5) : target->rect().center();
    QTest::mouseClick(target, Qt::LeftButton, {}, at);
    EXPECT_FALSE(about.Loaded());
  }
}

// Esc closes the About box from anywhere on it.
TEST(AboutBox, EscClosesIt) {
  frmAbout about;
  about.Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(about.widget()));
  velkin::test::TypeKey(about.widget(), Qt::Key_Escape);
  EXPECT_FALSE(about.Loaded());
  EXPECT_FALSE(about.Visible());
}

TEST(MemorySettings, TheThreeOptionsStayExclusiveAcrossTheFrame) {
  for (int32_t stored : {0, 1, 2}) {
    SCOPED_TRACE(stored);
    DialogTest t("memory");
    t.params.GridMemoryManagement = stored;
    frmMemorySettings form(t.Host());
    form.Show();
    for (int32_t i = 0; i <= 2; ++i) EXPECT_EQ(form.cboGridMemory(i).Value(), i == stored);
    // Starts from the first option, jumps over the middle one, then goes back down, so that each
    // option is both switched on and switched off by another.
    for (int32_t pick : {0, 2, 1, 0}) {
      form.cboGridMemory(pick).set_Value(true);
      for (int32_t i = 0; i <= 2; ++i) EXPECT_EQ(form.cboGridMemory(i).Value(), i == pick);
    }
    form.Unload();
  }
}

TEST(MemorySettings, CancelKeepsTheSettingAndSaveWritesItAtOnce) {
  DialogTest t("memory_save");
  t.params.GridMemoryManagement = 0;
  frmMemorySettings form(t.Host());
  form.Show();
  form.cboGridMemory(2).set_Value(true);
  form.cmdCancel.set_Value(true);
  EXPECT_FALSE(form.Loaded());
  EXPECT_EQ(t.params.GridMemoryManagement, 0);
  EXPECT_EQ(t.saves, 0);

  // Esc, from the options, is Cancel.
  form.Show();
  form.cboGridMemory(2).set_Value(true);
  velkin::test::TypeKey(form.cboGridMemory(2).widget(), Qt::Key_Escape);
  EXPECT_FALSE(form.Loaded());
  EXPECT_EQ(t.params.GridMemoryManagement, 0);
  EXPECT_EQ(t.saves, 0);

  form.Show();
  EXPECT_TRUE(form.cboGridMemory(0).Value()) << "each opening starts from the setting";
  form.cboGridMemory(1).set_Value(true);
  form.cmdSave.set_Value(true);
  EXPECT_FALSE(form.Loaded());
  EXPECT_EQ(t.saves, 1);
  // Loaded into new parameters, so the 1 can only have come from the file and not from t.params,
  // which the dialog changed in memory.
  vavoviruv::AppParameters read;
  t.store.Load(read);
  EXPECT_EQ(read.GridMemoryManagement, 1);
}

TEST(DeviceWarning, ShowsTheWarningAndTheBoxSilencesItForTheSession) {
  bool show_warning = true;
  // The form writes to show_warning itself: ticking the box clears it and unticking sets it again,
  // both before OK is pressed.
  frmDeviceWarning form({}, show_warning);
  form.Show();
  EXPECT_EQ(form.Caption(), "Device Support Warning");
  EXPECT_EQ(form.lblWarning.Caption(),
            "WARNING: One or more channels contain a device type that does not support the "
            "extended shimmer/twinkle command options.\r\n\r\nUnsupported options will be ignored "
            "by the device.  To enable these options please select and use a vendor specific "
            "device type under channel properties.");
  EXPECT_EQ(form.chkDontShowAgain.Caption(), "Don't Show Me This Again During This Session");
  form.chkDontShowAgain.set_Value(1);
  EXPECT_FALSE(show_warning);
  form.chkDontShowAgain.set_Value(0);
  EXPECT_TRUE(show_warning);
  form.chkDontShowAgain.set_Value(1);
  form.cmdOk.set_Value(true);
  EXPECT_FALSE(form.Loaded());
  EXPECT_FALSE(show_warning);
}

// A dialog without its close box is left only through its own buttons.
TEST(ModTypesWindow, ADialogWithoutItsCloseBoxClosesOnlyThroughItsButtons) {
  bool show_warning = true;
  frmDeviceWarning form({}, show_warning);
  form.Show();
  EXPECT_TRUE(modTypes::RemoveSystemMenuItems(form));
  modTypes::SetTopMost(form, true);
  EXPECT_TRUE(form.TopMost());
  // Goes through the window system's close event, as a window manager could still send one with
  // the close box gone. The form must refuse it and stay on screen.
  shell_forms_test::CloseFromWindowSystem(form);
  EXPECT_TRUE(form.Loaded());
  EXPECT_TRUE(form.Visible());
  form.cmdOk.set_Value(true);
  EXPECT_FALSE(form.Loaded());
}

}  // namespace
}  // namespace vavoviruv
