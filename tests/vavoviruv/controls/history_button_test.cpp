/*
 * Drives a Button against a fake host that hands out one settable record and notes each picture
 * request. SetCommand pulls the host's current record into the button, and the captions, the
 * setting text and the picture request follow from it. A click or drop on the button's parts, or
 * GetCommand, puts the stored record back into the host. The badge and colour tests read the
 * painted surfaces pixel by pixel instead. Each test declares the host before the button, so the
 * host outlives the button that was given its address.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QWidget>
#include <vector>

#include "tests/vavoviruv/controls/drawn_test_support.h"
#include "vavoviruv/controls/button.h"

namespace {

using vavoviruv::Button;
using vavoviruv::HistoryButtonHost;

using drawn_test::At;
using VelkinData3::EventRecord;

struct FakeMain : HistoryButtonHost {
  EventRecord current;
  struct Render {
    double start, end;
    int32_t command;
  };
  std::vector<Render> renders;
  // Returned by reference, so the button can overwrite `current` as well as read it; the pick test
  // relies on both.
  EventRecord& CurrentCommand() override { return current; }
  void RenderHistoryPicture(velkin::forms::PictureBox&, double s, double e, int32_t c) override {
    renders.push_back({s, e, c});
  }
};

EventRecord Command(int32_t command, int32_t start, int32_t end) {
  EventRecord r;
  r.Command = command;
  r.StartIntensity = start;
  r.EndIntensity = end;
  r.Channel = 7;
  return r;
}

TEST(HistoryButton, CaptionsFromTheCommand) {
  // Intensities 1..240 map to 100..0 percent: 1 gives 100 and 240 gives 100 - 239 / 239 * 100 = 0.
  // Equal start and end leave the end caption empty, while the setting keeps the blank after the
  // start. The picture receives the rounded 50.2 too, not 50.209.
  struct Case {
    EventRecord command;
    const char* start;
    const char* end;
    const char* setting;
    double render_start, render_end;
  } cases[] = {
      {Command(34, 1, 240), "100", "0", "100 0", 100, 0},
      {Command(33, 1, 1), "100", "", "100 ", 100, 100},
      {Command(38, 1, 240), "RGB", "", "RGB ", 0, 0},
      // 100 - 119 / 239 * 100 = 50.209..., one decimal; "." whatever the locale.
      {Command(34, 120, 120), "50.2", "", "50.2 ", 50.2, 50.2},
      {Command(34, 120, 240), "50.2", "0", "50.2 0", 50.2, 0},
  };
  for (const auto& c : cases) {
    QWidget parent;
    FakeMain main;
    Button b(&parent, &main);
    main.current = c.command;
    b.SetCommand();
    EXPECT_EQ(b.lblStartIntensity().Caption(), c.start);
    EXPECT_EQ(b.lblEndIntensity().Caption(), c.end);
    EXPECT_EQ(b.Setting(), c.setting);
    EXPECT_EQ(b.Record(), c.command);
    // The host exists before the button, so a count of one also shows that construction asks for
    // no picture. The assert stops the test before renders[0] is read from an empty list.
    ASSERT_EQ(main.renders.size(), 1u);
    EXPECT_DOUBLE_EQ(main.renders[0].start, c.render_start);
    EXPECT_DOUBLE_EQ(main.renders[0].end, c.render_end);
    EXPECT_EQ(main.renders[0].command, c.command.Command);
  }
}

TEST(HistoryButton, SettingTextIgnoresEffectWordsAndBadNumbers) {
  QWidget parent;
  FakeMain main;
  main.current = Command(36, 1, 1);
  Button b(&parent, &main);
  // One button takes the texts in turn, so "100 0" after "75 " shows that bad numbers bring back
  // the defaults instead of keeping the previous setting.
  struct Case {
    const char* text;
    const char* setting;
  } cases[] = {
      {"Twinkle 60% 20%", "60 20"},
      {"R 75% 75%", "75 "},
      {"abc def", "100 0"},  // not numbers: the defaults
      {"40", "100 0"},       // no blank: start stays 100, end 0
  };
  for (const auto& c : cases) {
    b.set_Setting(c.text);
    EXPECT_EQ(b.Setting(), c.setting) << c.text;
  }
}

TEST(HistoryButton, EveryPartPicksTheRecordBeforePicked) {
  QWidget parent;
  FakeMain main;
  main.current = Command(34, 10, 200);
  Button b(&parent, &main);
  b.SetCommand();
  std::vector<EventRecord> seen;
  // Copies the host's record at the moment Picked fires, which proves the record is in place
  // before listeners run.
  b.Picked.Connect([&] { seen.push_back(main.current); });

  std::vector<QWidget*> parts = {b.cmdButton().widget(), b.pbxButton().widget(),
                                 b.pbxShortcut().widget(), b.lblStartIntensity().widget(),
                                 b.lblEndIntensity().widget()};
  for (QWidget* w : parts) {
    // Zeroed before each click, so a record left by the previous part cannot pass for this one's.
    main.current = Command(0, 0, 0);
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(2, 2));
  }
  main.current = Command(0, 0, 0);
  QMimeData mime;
  mime.setData(velkin::forms::kControlDragMime, QByteArray("1"));
  // A drop is delivered to the widget that accepted the drag's entry.
  QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, {});
  QCoreApplication::sendEvent(b.frmButton().widget(), &enter);
  QDropEvent drop(QPointF(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, {});
  QCoreApplication::sendEvent(b.frmButton().widget(), &drop);

  // One pick for each click and one for the drop.
  ASSERT_EQ(seen.size(), parts.size() + 1);
  for (const auto& r : seen) EXPECT_EQ(r, Command(34, 10, 200));
  main.current = Command(0, 0, 0);
  b.GetCommand();
  EXPECT_EQ(main.current, Command(34, 10, 200));
}

TEST(HistoryButton, ShortcutBadgeIsWhiteWithABlackOutline) {
  QWidget parent;
  FakeMain main;
  Button b(&parent, &main);
  b.set_Shortcut("Key 3");
  EXPECT_EQ(b.lblShortcut().Caption(), "3");
  const auto& s = b.pbxShortcut().surface();
  int white = 0;
  // The one-pixel margin keeps all four neighbours inside the surface.
  for (int y = 1; y + 1 < s.PixelHeight(); ++y) {
    for (int x = 1; x + 1 < s.PixelWidth(); ++x) {
      if (At(s, x, y) != 0xFFFFFF) continue;
      ++white;
      for (QPoint d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
        const int32_t n = At(s, x + d.x(), y + d.y());
        EXPECT_TRUE(n == 0xFFFFFF || n == 0) << "glyph pixel " << x << "," << y << " is outlined";
      }
    }
  }
  // Without this the outline check would pass on a badge with no glyph at all.
  EXPECT_GT(white, 3);

  b.set_Shortcut("");
  for (int y = 0; y < s.PixelHeight(); ++y) {
    for (int x = 0; x < s.PixelWidth(); ++x) ASSERT_EQ(At(s, x, y), Button::kIdleColour);
  }
}

TEST(HistoryButton, ColorRecoloursEverythingButThePicture) {
  QWidget parent;
  FakeMain main;
  Button b(&parent, &main);
  b.set_Shortcut("Key 0");
  // The fake host paints nothing, so the test puts its own mark in the picture to see whether
  // recolouring wipes it.
  b.Picture().surface().Box(0, 0, 4, 4, 0x00FF00, true);  // something the main window painted
  b.set_Color(255);
  EXPECT_EQ(b.Color(), 255);
  EXPECT_EQ(b.frmButton().BackColor(), 255);
  EXPECT_EQ(b.lblEndIntensity().BackColor(), 255);
  EXPECT_EQ(At(b.pbxShortcut().surface(), 0, 0), 255);
  int white = 0;
  const auto& s = b.pbxShortcut().surface();
  for (int y = 0; y < s.PixelHeight(); ++y) {
    for (int x = 0; x < s.PixelWidth(); ++x) white += At(s, x, y) == 0xFFFFFF;
  }
  EXPECT_GT(white, 0) << "the badge is drawn again on the new colour";
  EXPECT_EQ(At(b.Picture().surface(), 2, 2), 0x00FF00);
}

}  // namespace
