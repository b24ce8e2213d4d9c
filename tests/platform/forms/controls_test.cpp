/*
 * Drives the form controls through their own properties and through simulated mouse and key input,
 * then compares the resulting state, the events raised and, for the frame, the pixels drawn.
 * Positions are given in twips, 15 to a pixel, and the expected values follow from that ratio.
 * Handlers are connected before the action under test, since events are counted as they happen.
 * Refused calls are checked by error number through one helper.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <QWidget>
#include <memory>
#include <vector>

#include "platform/forms/check_box.h"
#include "platform/forms/combo_box.h"
#include "platform/forms/command_button.h"
#include "platform/forms/control_array.h"
#include "platform/forms/frame.h"
#include "platform/forms/list_box.h"
#include "platform/forms/menu_item.h"
#include "platform/forms/option_button.h"
#include "platform/forms/picture_box.h"
#include "platform/forms/text_box.h"

namespace velkin::forms {
namespace {

// Returns 0 when nothing was thrown, so a call that wrongly succeeds fails the comparison with its
// expected number. Exceptions of other types pass through and fail the test.
int32_t ErrorNumber(const std::function<void()>& f) {
  try {
    f();
  } catch (const VelkinError& e) {
    return e.number();
  }
  return 0;
}

// A "-" item is a separator line; the style draws any text an action has beside the line, so a
// separator that kept its "-" showed a stray dash in every menu.
TEST(Controls, MenuSeparatorShowsOnlyItsLine) {
  MenuItem file("&File");
  MenuItem& open = file.Add("&Open");
  MenuItem& line = file.Add("-");
  ASSERT_EQ(file.menu()->actions().size(), 2);
  QAction* drawn = file.menu()->actions().at(1);
  EXPECT_TRUE(drawn->isSeparator());
  EXPECT_TRUE(drawn->text().isEmpty());
  // The caption a caller reads stays "-" although the action's text is empty, so the two must be
  // kept apart.
  EXPECT_EQ(line.Caption(), "-");
  EXPECT_FALSE(open.action()->isSeparator());
  EXPECT_EQ(open.Caption(), "&Open");

  // An item can change kind after it was added, in both directions: a new caption turns the line
  // into a normal entry, and "-" turns an entry into a line.
  line.set_Caption("E&xit");
  EXPECT_FALSE(drawn->isSeparator());
  EXPECT_EQ(drawn->text(), "E&xit");
  open.set_Caption("-");
  EXPECT_TRUE(open.action()->isSeparator());
  EXPECT_TRUE(open.action()->text().isEmpty());
}

TEST(Controls, PositionsAndSizesAreTwips) {
  QWidget parent;
  CommandButton b(&parent, "Go");
  b.Move(150, 300, 1500, 757);  // 757 twips is 50.47 pixels: nearest
  EXPECT_EQ(b.widget()->geometry(), QRect(10, 20, 100, 50));
  EXPECT_EQ(b.Left(), 150);
  // The height reads back as 50 whole pixels times 15, not as the 757 that was set: rounding to
  // pixels loses the rest.
  EXPECT_EQ(b.Height(), 750);
  b.set_Left(-300);
  EXPECT_EQ(b.widget()->x(), -20);
}

// Code that sets Value or ListIndex raises Click once, and not at all when nothing changes.
TEST(Controls, ProgrammaticValueAndListIndexRaiseClickOncePerChange) {
  QWidget parent;
  CheckBox chk(&parent);
  OptionButton opt1(&parent), opt2(&parent);
  ComboBox cbo(&parent);
  ListBox lst(&parent);
  for (const char* t : {"a", "b", "c"}) {
    cbo.AddItem(t);
    lst.AddItem(t);
  }
  int chk_clicks = 0, opt_clicks = 0, cbo_clicks = 0, lst_clicks = 0;
  chk.Click.Connect([&] { ++chk_clicks; });
  // The handler hangs on the second button, so selecting the first one before it does not add to
  // the count.
  opt2.Click.Connect([&] { ++opt_clicks; });
  cbo.Click.Connect([&] { ++cbo_clicks; });
  lst.Click.Connect([&] { ++lst_clicks; });

  EXPECT_EQ(cbo.ListIndex(), -1) << "adding entries selects nothing";
  chk.set_Value(1);
  chk.set_Value(1);
  opt1.set_Value(true);
  opt2.set_Value(true);
  cbo.set_ListIndex(2);
  cbo.set_ListIndex(2);
  lst.set_ListIndex(1);
  lst.set_ListIndex(1);

  EXPECT_EQ(chk_clicks, 1);
  EXPECT_EQ(opt_clicks, 1);
  EXPECT_FALSE(opt1.Value()) << "option buttons of one container exclude each other";
  EXPECT_EQ(cbo_clicks, 1);
  EXPECT_EQ(cbo.Text(), "c");
  EXPECT_EQ(lst_clicks, 1);

  EXPECT_EQ(ErrorNumber([&] { chk.set_Value(3); }), 380);
  EXPECT_EQ(ErrorNumber([&] { cbo.set_ListIndex(3); }), 380);
  // The refused value 3 must not have raised Click on its way to the error.
  EXPECT_EQ(chk_clicks, 1);
}

TEST(Controls, ItemDataFollowsItsEntry) {
  QWidget parent;
  ComboBox cbo(&parent);
  cbo.AddItem("second");
  cbo.set_ItemData(cbo.NewIndex(), 20);
  // Inserting at 0 pushes "second" down to index 1, and its 20 has to move with it. NewIndex then
  // gives the place of the insertion, not the end of the list.
  cbo.AddItem("first", 0);
  cbo.set_ItemData(cbo.NewIndex(), 10);
  EXPECT_EQ(cbo.List(0), "first");
  EXPECT_EQ(cbo.ItemData(0), 10);
  EXPECT_EQ(cbo.ItemData(1), 20);
  cbo.RemoveItem(0);
  EXPECT_EQ(cbo.ItemData(0), 20);
  EXPECT_EQ(ErrorNumber([&] { cbo.ItemData(1); }), 381);
  // Reading the text of a missing entry gives an empty string, while reading its ItemData is error
  // 381.
  EXPECT_EQ(cbo.List(5), "");
}

TEST(Controls, ComboTextOfDropDownListSelectsAnEntry) {
  QWidget parent;
  ComboBox cbo(&parent, vbComboDropdownList);
  cbo.AddItem("COM1");
  cbo.AddItem("COM2");
  int clicks = 0;
  cbo.Click.Connect([&] { ++clicks; });
  cbo.set_Text("COM2");
  EXPECT_EQ(cbo.ListIndex(), 1);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(ErrorNumber([&] { cbo.set_Text("COM9"); }), 383);
}

TEST(Controls, TextBoxKeyPressCanDropOrReplaceKeys) {
  QWidget parent;
  TextBox txt(&parent);
  int changes = 0;
  txt.Change.Connect([&] { ++changes; });
  // Lower case becomes upper case, digits are dropped.
  txt.KeyPress.Connect([](int16_t& key) {
    // The key comes by reference, so what the handler leaves in it is what gets typed: 'a' is 97
    // and becomes 65, 'A', and 0 drops the key.
    if (key >= 'a' && key <= 'z') key = static_cast<int16_t>(key - 32);
    if (key >= '0' && key <= '9') key = 0;
  });
  QTest::keyClicks(txt.widget(), "ab1c");
  EXPECT_EQ(txt.Text(), "ABC");
  txt.set_Text("xyz");
  EXPECT_EQ(txt.Text(), "xyz");
  // Three letters that got through and one set_Text make at least four changes; the dropped digit
  // need not raise any.
  EXPECT_GE(changes, 4);
  txt.set_MaxLength(2);
  // Lowering the limit also cuts text that is already there.
  EXPECT_EQ(txt.Text(), "xy");
  // Ctrl+A arrives as its control character and, let through, selects all: typing replaces it.
  int16_t last = 0;
  // A second handler joins the first instead of replacing it, so the "q" typed below still becomes
  // "Q".
  txt.KeyPress.Connect([&](int16_t& key) { last = key; });
  QTest::keyClick(txt.widget(), Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(last, 1);
  QTest::keyClicks(txt.widget(), "q");
  EXPECT_EQ(txt.Text(), "Q");
}

TEST(Controls, ControlArrayGrowsAndShrinks) {
  QWidget parent;
  ControlArray<CommandButton> cmdTool([&] { return std::make_unique<CommandButton>(&parent); });
  std::vector<int32_t> clicked;
  // Connected before the Load calls, so each loaded button gets its Click handler as it appears.
  // The index is captured by value because the parameter is gone by the time of a click.
  cmdTool.Loaded.Connect([&](int32_t index, CommandButton& b) {
    b.Click.Connect([&clicked, index] { clicked.push_back(index); });
  });
  CommandButton& tmpl = cmdTool.AddDesignElement(0);
  tmpl.Move(150, 150, 450, 300);
  tmpl.set_Visible(true);

  CommandButton& one = cmdTool.Load(1);
  cmdTool.Load(2);
  EXPECT_EQ(cmdTool.Count(), 3);
  EXPECT_EQ(cmdTool.UBound(), 2);
  EXPECT_EQ(one.Width(), 450) << "a new element takes the template's size";
  EXPECT_FALSE(one.Visible()) << "and starts hidden";

  QTest::mouseClick(cmdTool(2).widget(), Qt::LeftButton);
  // Setting a button's Value to true raises Click just as the mouse does, which gives the 1 after
  // the 2.
  cmdTool(1).set_Value(true);
  EXPECT_EQ(clicked, (std::vector<int32_t>{2, 1}));

  // Three different refusals: 360 for an index already loaded, 362 for unloading an element placed
  // at design time, and 340 for an index that has no element.
  EXPECT_EQ(ErrorNumber([&] { cmdTool.Load(1); }), 360);
  EXPECT_EQ(ErrorNumber([&] { cmdTool.Unload(0); }), 362);
  EXPECT_EQ(ErrorNumber([&] { cmdTool.Unload(7); }), 340);

  // QPointer turns null when its widget is destroyed; a plain pointer would dangle and could not
  // be tested.
  QPointer<QWidget> gone = cmdTool(2).widget();
  cmdTool.Unload(2);
  EXPECT_TRUE(gone.isNull()) << "unloading deletes the widget";
  EXPECT_EQ(cmdTool.UBound(), 1);
  EXPECT_EQ(ErrorNumber([&] { cmdTool(2); }), 340);
  cmdTool.Load(2);  // the index can be loaded again
  EXPECT_EQ(cmdTool.Count(), 3);
}

TEST(Controls, PictureBoxMouseEventsInScaleUnitsInsideTheBorder) {
  QWidget parent;
  PictureBox bordered(&parent, 1), pixels(&parent, 0);
  bordered.Move(0, 0, 1500, 1500);
  pixels.Move(0, 0, 1500, 1500);
  pixels.surface().set_scale_mode(gdi::ScaleMode::kPixels);
  EXPECT_EQ(bordered.surface().PixelWidth(), 100 - 2 * PictureBox::kBorderPixels);

  struct Seen {
    int16_t button = 0;
    float x = 0, y = 0;
    int clicks = 0;
  } a, b;
  bordered.MouseDown.Connect([&](int16_t bt, int16_t, float x, float y) {
    // The whole struct is assigned, so the click count is carried over by hand or each press would
    // reset it.
    a = {bt, x, y, a.clicks};
  });
  bordered.Click.Connect([&] { ++a.clicks; });
  pixels.MouseUp.Connect([&](int16_t bt, int16_t, float x, float y) { b = {bt, x, y, b.clicks}; });

  QTest::mouseClick(bordered.widget(), Qt::LeftButton, {}, QPoint(12, 7));
  EXPECT_EQ(a.button, vbLeftButton);
  EXPECT_FLOAT_EQ(a.x, 150);  // (12 - 2) pixels
  EXPECT_FLOAT_EQ(a.y, 75);
  EXPECT_EQ(a.clicks, 1);

  QTest::mouseClick(pixels.widget(), Qt::RightButton, {}, QPoint(12, 7));
  EXPECT_EQ(b.button, vbRightButton);
  // This box has no border and scales in pixels, so the coordinates arrive just as clicked.
  EXPECT_FLOAT_EQ(b.x, 12);
  EXPECT_FLOAT_EQ(b.y, 7);
}

// Column flow: items run down a column of RowHeight rows, then into the next column.
TEST(Controls, ListBoxColumnsFlowTopToBottom) {
  QWidget parent;
  ListBox lst(&parent);
  // Twelve rows of 240 twips fill the height, so item 40 lands in column 3, row 4. The 77 items
  // need all seven columns, the last holding five. Entries with empty text take up a row like the
  // others.
  lst.Move(0, 0, 7 * 600, 12 * 240);
  lst.set_RowHeight(240);
  lst.set_Columns(7);
  for (int i = 0; i < 77; ++i) lst.AddItem(i < 4 ? "" : "n" + std::to_string(i));
  parent.show();
  lst.set_Columns(7);
  for (int i : {0, 11, 12, 40, 72, 76}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(lst.ItemColumn(i), i / 12);
    EXPECT_EQ(lst.ItemRow(i), i % 12);
  }
  EXPECT_EQ(ErrorNumber([&] { lst.set_Columns(-1); }), 380);
}

// A frame's caption lies on its top line: the line runs through the middle of the caption's
// height right of it, and nothing is drawn between that line and the controls under it.
TEST(Frame, CaptionSitsOnTheTopLine) {
  QWidget form;
  form.resize(300, 200);
  Frame frame(&form, "Options");
  frame.Move(150, 150, 3000, 1500);  // 200 x 100 pixels
  form.show();
  const QImage image = frame.widget()->grab().toImage();
  const int line = frame.widget()->fontMetrics().height() / 2;
  // Sampled well inside the frame, away from caption and border, as the colour the other pixels
  // are compared with.
  const QRgb back = image.pixel(100, 60);
  const int x = image.width() - 20;  // right of the caption
  EXPECT_NE(image.pixel(x, line), back) << "the top line crosses the caption's middle";
  // Starts two rows down, so a top line two pixels thick still passes.
  for (int y = line + 2; y < 60; ++y) {
    ASSERT_EQ(image.pixel(x, y), back) << "a second line below the caption at y = " << y;
  }
  for (int y = 0; y < line; ++y) {
    ASSERT_EQ(image.pixel(x, y), back) << "a line above the caption's middle at y = " << y;
  }
}

}  // namespace
}  // namespace velkin::forms
