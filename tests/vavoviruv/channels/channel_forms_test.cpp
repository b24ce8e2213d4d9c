// The channel options and import options windows driven through their controls.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QScreen>
#include <cstdlib>

#include "platform/forms/message_pump.h"
#include "platform/forms/scripted_dialog_service.h"
#include "tests/support/typed_key.h"
#include "tests/vavoviruv/channels/channel_fakes.h"
#include "vavoviruv/channels/frm_channel_options.h"
#include "vavoviruv/channels/frm_import_ch_options.h"

namespace vavoviruv::channels {
namespace {

using namespace testing;
namespace forms = velkin::forms;

// Saves the window's picture where VELKIN_GRAB_DIR points, for looking at it.
void Grab(forms::Form& form, const char* name) {
  // Without the variable nothing is written, so an ordinary run leaves no pictures behind. The
  // directory has to exist already, and a failed save goes unnoticed.
  if (const char* dir = std::getenv("VELKIN_GRAB_DIR")) {
    form.widget()->grab().save(QString(dir) + "/" + name + ".png");
  }
}

// Finds an entry by its stored value, because positions do not follow the values: type 11 sits at
// position 4 of the type list. Gives -1 when no entry has the value.
int32_t IndexOfValue(const forms::ComboBox& list, int32_t value) {
  for (int32_t i = 0; i < list.ListCount(); ++i) {
    if (list.ItemData(i) == value) return i;
  }
  return -1;
}

// The forms keep working on these objects after construction, so each test declares the fixture
// before its form and the form is destroyed first.
struct OptionsFixture {
  EditorState state;
  FakeChannelHost host;
  forms::ScriptedDialogService dialogs;
  VelkinData3::Channels& ch() { return *host.file->Channels(); }
};

// Follows one edit from load to OK: the controls show the stored channel, the changes are made in
// the controls alone, and OK carries them into the document in a single undo step.
TEST(ChannelOptionsFormTest, EditsAChannelThroughItsControls) {
  OptionsFixture x;
  x.host.file->Length = 1000;
  AddChannel(*x.host.file, "Tree", 1, 1, 1, 5, {-1, 0, 1000});
  const int32_t row = AddChannel(*x.host.file, "Arch", 2, 0x1A, 3, 6, {-1, 500});
  x.ch().SetColor(1, 0x123456);
  x.ch().SetColor(row, 0xFF);
  x.state.ChannelOptionsIndex = row;
  frmChannelOptions form(x.state, x.host, x.dialogs, false, nullptr);
  form.Load();

  // The number in the caption is the channel's row, not its channel number, which is 3 here.
  EXPECT_EQ(form.Caption(), "Channel Properties (2): Arch");
  EXPECT_EQ(form.Width(), frmChannelOptions::kNarrowWidth);
  EXPECT_EQ(form.txtDeviceName.Text(), "Arch");
  ASSERT_EQ(form.cboDeviceType.ListCount(), 12);
  EXPECT_EQ(form.cboDeviceType.ItemData(4), 11);
  EXPECT_EQ(form.cboDeviceType.List(0), "Generic LOR1 Protocol");
  EXPECT_EQ(form.cboDeviceType.ItemData(form.cboDeviceType.ListIndex()), 6);
  EXPECT_TRUE(form.frmDeviceOptionsLOR1.Visible());
  EXPECT_TRUE(form.frmDisplayOptionsLOR1.Visible());
  EXPECT_FALSE(form.frmRGBOptions.Visible());
  // The device list counts from 1 in two hexadecimal digits, so position 239 is device 240, shown
  // as F0, and device 0x1A reads "1A".
  ASSERT_EQ(form.cboDeviceID.ListCount(), 240);
  EXPECT_EQ(form.cboDeviceID.List(239), "F0");
  EXPECT_EQ(form.cboDeviceID.Text(), "1A");
  EXPECT_EQ(form.cboCOMPort.ListCount(), 32);
  EXPECT_EQ(form.cboChannelNumber.ListCount(), 16);
  EXPECT_EQ(form.cboChannelNumber.Text(), "3");
  EXPECT_EQ(form.pbxColor.BackColor(), 0xFF);
  // The first user button holds the one colour in use that no preset has.
  EXPECT_EQ(form.cmdColor[8]->BackColor(), 0x123456);
  EXPECT_EQ(form.cmdColor[8]->ToolTipText(), "User Defined");
  EXPECT_EQ(form.cmdColor[9]->ToolTipText(), "");
  EXPECT_EQ(form.cmdColor[2]->ToolTipText(), "Green");
  // These are positions in the event table. The first channel's three events take 0 to 2, so the
  // two events of "Arch" are 3 and 4.
  EXPECT_EQ(form.Label7.Caption(), "3");
  EXPECT_EQ(form.Label8.Caption(), "4");
  form.Label7_Click();
  EXPECT_EQ(x.host.log.back(), "DataSpy 3 4");
  Grab(form, "channel_options");

  form.txtDeviceName.set_Text("Big Arch");
  // Selected by value, so the test does not depend on where channel 9 stands in the list.
  form.cboChannelNumber.set_ListIndex(IndexOfValue(form.cboChannelNumber, 9));
  form.cmdColor[2]->Click.Raise();
  EXPECT_EQ(form.pbxColor.BackColor(), 0xAA00);
  form.cmdChannlOptionsOK_Click();
  EXPECT_FALSE(form.Loaded());
  EXPECT_EQ(x.ch().Name(row), "Big Arch");
  EXPECT_EQ(x.ch().Channel(row), 9);
  EXPECT_EQ(x.ch().Color(row), 0xAA00);
  // The events at -1 and 500 moved along to channel 9, and the save added the missing ones at 0
  // and at the document's length of 1000.
  EXPECT_EQ(SamplesAt(*x.host.file, 2, 0x1A, 9), (std::vector<int32_t>{-1, 0, 500, 1000}));
  EXPECT_TRUE(x.state.InputEnabled);
  EXPECT_EQ(x.state.ChannelOptionsIndex, 0);
  EXPECT_EQ(x.host.undo_stack.size(), 1u);
}

TEST(ChannelOptionsFormTest, TheTypeListSwitchesTheFrames) {
  OptionsFixture x;
  // Settings 16 and 18 are the green device and channel, 17 and 19 the blue ones. Only green is
  // set here, so the load has to fill in blue.
  const int32_t row = AddChannel(*x.host.file, "Strip", 1, 4, 2, 12);
  x.ch().SetSetting(row, 16, 5);
  x.ch().SetSetting(row, 18, 7);
  // ChannelOptionsIndex stays 0, which makes the dialog take the row under the pointer instead.
  x.state.PointerRow = row;
  frmChannelOptions form(x.state, x.host, x.dialogs, false, nullptr);
  form.Load();
  EXPECT_TRUE(form.frmRGBOptions.Visible());
  EXPECT_FALSE(form.frmDeviceOptionsLOR1.Visible());
  EXPECT_EQ(form.cboDeviceG.Text(), "5");
  EXPECT_EQ(form.cboChannelG.Text(), "7");
  // Blue was unset: shown and stored as 1.
  EXPECT_EQ(form.cboDeviceB.Text(), "1");
  // The correction is written to the document as the form loads, before any OK, not just shown in
  // the list.
  EXPECT_EQ(x.ch().Setting(row, 17), 1);
  Grab(form, "channel_options_rgb");

  // Setting the list index runs the same handling as a user's choice. Type 11 keeps the device
  // frame but hides the display frame; type 1 brings the display frame back.
  form.cboDeviceType.set_ListIndex(IndexOfValue(form.cboDeviceType, 11));
  EXPECT_TRUE(form.frmDeviceOptionsLOR1.Visible());
  EXPECT_FALSE(form.frmDisplayOptionsLOR1.Visible());
  EXPECT_FALSE(form.frmRGBOptions.Visible());
  form.cboDeviceType.set_ListIndex(IndexOfValue(form.cboDeviceType, 1));
  EXPECT_TRUE(form.frmDisplayOptionsLOR1.Visible());
  form.Unload();
}

TEST(ChannelOptionsFormTest, TheColourChartGivesTheColourUnderThePointer) {
  OptionsFixture x;
  AddChannel(*x.host.file, "Lamp", 1, 1, 1);
  x.state.ChannelOptionsIndex = 1;
  frmChannelOptions form(x.state, x.host, x.dialogs, false, nullptr);
  form.Load();
  form.cmdOtherColor_Click();
  EXPECT_EQ(form.Width(), frmChannelOptions::kWideWidth);
  Grab(form, "channel_options_chart");
  struct Case {
    // Colours carry red in the low byte, so 0x0000FF is red. The points sample white at the top,
    // full colour at half height, with green about 67 pixels along, and black at the bottom.
    int32_t px, py, colour;
  } cases[] = {{0, 0, 0xFFFFFF}, {0, 100, 0x0000FF}, {67, 100, 0x00FF00}, {100, 199, 0}};
  for (const Case& c : cases) {
    // Mouse positions are in twips, 15 to the pixel, so pixel 67 is passed as 1005.
    form.pbxColorPicker_MouseMove(static_cast<float>(c.px * 15), static_cast<float>(c.py * 15));
    const int32_t got = form.pbxColor.BackColor();
    // The chart is a smooth gradient: within a few steps of the named colour.
    for (int shift : {0, 8, 16}) {
      // Each component is compared by itself: in the packed number one step of blue counts 65536,
      // so a single tolerance on the whole value would mean nothing.
      EXPECT_NEAR((got >> shift) & 0xFF, (c.colour >> shift) & 0xFF, 8) << c.px << "," << c.py;
    }
  }
  // A click takes the colour and folds the chart away again, back to the narrow width.
  form.pbxColorPicker_Click();
  EXPECT_EQ(form.Width(), frmChannelOptions::kNarrowWidth);
  form.Unload();
}

// The dialog opens centred on the pointer at the size it is shown with (narrowed by the load),
// kept inside the screen and above the main window's bottom edge.
TEST(ChannelOptionsFormTest, OpensCentredOnThePointerAtItsShownSize) {
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  forms::Form main;  // the screen's width, 40 pixels short of its bottom
  main.Move(0, 0, screen.width() * 15, (screen.height() - 40) * 15);
  main.Show();
  forms::DoEvents();
  // Measured only after the window is shown and events have run, because the frame's real extent
  // is not known before that.
  const int main_bottom = main.widget()->frameGeometry().bottom();
  struct Case {
    const char* name;
    QPoint pointer;
    bool centred;
  } cases[] = {
      {"inside", screen.center(), true},
      {"near the top left corner", {5, 5}, false},
      {"near the main window's bottom", {screen.center().x(), main_bottom - 5}, false},
      {"near the screen's right edge", {screen.right() - 5, screen.center().y()}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OptionsFixture x;
    AddChannel(*x.host.file, "Tree", 1, 1, 1, 5, {-1});
    x.state.ChannelOptionsIndex = 1;
    frmChannelOptions form(x.state, x.host, x.dialogs, false, &main);
    // The pointer has to be in place before the form loads and shows, since the position is worked
    // out from it.
    QCursor::setPos(c.pointer);
    form.Load();
    form.Show();
    forms::DoEvents();
    const QRect outer = form.widget()->frameGeometry();
    EXPECT_GE(outer.left(), 0);
    EXPECT_GE(outer.top(), 0);
    // QRect's right and bottom are the last pixels inside the rectangle, so equality still means
    // the dialog fits.
    EXPECT_LE(outer.right(), screen.right());
    EXPECT_LE(outer.bottom(), main_bottom);
    if (c.centred) {
      // One pixel of slack, because a window of even size has no middle pixel.
      EXPECT_NEAR(outer.center().x(), c.pointer.x(), 1);
      EXPECT_NEAR(outer.center().y(), c.pointer.y(), 1);
    }
    form.Unload();
  }
}

TEST(ChannelOptionsFormTest, CancelRemovesANewChannelAndTheCloseBoxKeepsIt) {
  for (const bool cancel : {true, false}) {
    SCOPED_TRACE(cancel ? "Cancel" : "close box");
    OptionsFixture x;
    // An unplaced channel as a new one starts out: network -1, device and channel 0, type 0. The
    // constructor's true argument marks it as new, which is what makes Cancel delete it.
    AddChannel(*x.host.file, "New Channel", -1, 0, 0, 0, {-1});
    x.state.ChannelOptionsIndex = 1;
    frmChannelOptions form(x.state, x.host, x.dialogs, true, nullptr);
    form.Load();
    EXPECT_FALSE(x.host.grid_enabled);
    if (cancel) {
      form.cmdCancel_Click();
    } else {
      form.Unload();
    }
    EXPECT_FALSE(form.Loaded());
    EXPECT_EQ(x.ch().GetBounds(), cancel ? 0 : 1);
    EXPECT_TRUE(x.host.grid_enabled);
    EXPECT_TRUE(x.state.InputEnabled);
  }
}

// Esc is the Cancel button, from the name box as from the form: the new channel goes again.
TEST(ChannelOptionsFormTest, EscIsCancel) {
  OptionsFixture x;
  AddChannel(*x.host.file, "New Channel", -1, 0, 0, 0, {-1});
  x.state.ChannelOptionsIndex = 1;
  frmChannelOptions form(x.state, x.host, x.dialogs, true, nullptr);
  form.Show();
  form.txtDeviceName.set_Text("Renamed");
  // The key goes to the text box, so this passes only if the box hands Esc on to the Cancel
  // button. The typed name must not save the channel either.
  velkin::test::TypeKey(form.txtDeviceName.widget(), Qt::Key_Escape);
  EXPECT_FALSE(form.Loaded());
  EXPECT_FALSE(form.Visible());
  EXPECT_EQ(x.ch().GetBounds(), 0);
  EXPECT_TRUE(x.host.grid_enabled);
}

TEST(ChannelOptionsFormTest, ADialogLeftOpenOverAnotherDocumentChangesNothing) {
  OptionsFixture x;
  AddChannel(*x.host.file, "New Channel", -1, 0, 0, 0, {-1});
  x.state.ChannelOptionsIndex = 1;
  frmChannelOptions form(x.state, x.host, x.dialogs, true, nullptr);
  form.Load();
  // Another sequence is opened meanwhile.
  x.host.file = std::make_shared<VelkinData3::File>();
  // The other document also has a channel in row 1, so a dialog going by the row alone would
  // rename it on OK or delete it on Cancel.
  AddChannel(*x.host.file, "Other show", 1, 1, 1, 5, {-1});
  const DocumentBytes before = BytesOf(*x.host.file);
  form.txtDeviceName.set_Text("Renamed");
  form.cmdChannlOptionsOK_Click();
  EXPECT_TRUE(BytesOf(*x.host.file) == before);
  form.cmdCancel_Click();
  EXPECT_FALSE(form.Loaded());
  EXPECT_TRUE(BytesOf(*x.host.file) == before);
  // Cancel must still close the dialog and turn input back on, or the main window would stay
  // locked.
  EXPECT_TRUE(x.state.InputEnabled);
}

TEST(ImportOptionsFormTest, DoneGivesTheChosenMatchAndTheCloseBoxKeepsTheValue) {
  int32_t option = 1;
  {
    // The form works on the caller's variable by reference and writes it only on Done. The value
    // passed in also picks the button that starts out selected.
    frmImportChOptions form(option, nullptr);
    form.Load();
    EXPECT_EQ(form.Caption(), "Import Channels From File");
    EXPECT_TRUE(form.optMatch[1]->Value());
    EXPECT_FALSE(form.optMatch[4]->Enabled());
    Grab(form, "import_options");
    form.optMatch[3]->set_Value(true);
    form.cmdDone_Click();
    EXPECT_FALSE(form.Loaded());
  }
  EXPECT_EQ(option, 3);

  option = 1;
  {
    frmImportChOptions form(option, nullptr);
    form.Load();
    form.optMatch[2]->set_Value(true);
    form.Unload();  // the close box
  }
  EXPECT_EQ(option, 1);

  // The future option is never handed back, even when forced on.
  {
    frmImportChOptions form(option, nullptr);
    form.Load();
    // Setting the value from code works although the button is disabled, which a user's click
    // could not do. Done then has to leave the old value of 1 alone.
    form.optMatch[4]->set_Value(true);
    form.cmdDone_Click();
  }
  EXPECT_EQ(option, 1);
}

}  // namespace
}  // namespace vavoviruv::channels
