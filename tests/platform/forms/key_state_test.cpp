#include "platform/forms/key_state.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <memory>
#include <vector>

#include "platform/forms/form.h"
#include "platform/forms/message_pump.h"
#include "platform/forms/window_helpers.h"
#include "platform/timing/manual_clock.h"

namespace velkin::forms {
namespace {

void SendKey(QWidget* w, QEvent::Type type, int key, Qt::KeyboardModifiers mods = {},
             quint32 native_vk = 0) {
  QKeyEvent e(type, key, mods, 0, native_vk, 0);
  QCoreApplication::sendEvent(w, &e);
}

class KeyStateTest : public ::testing::Test {
 protected:
  void SetUp() override { KeyState::Instance().Reset(); }
  void TearDown() override {
    KeyState::Instance().Reset();
    KeyState::Instance().SetHeldModifiersQuery(nullptr);
  }
  QWidget w;
};

// A wait for the keys that never ends is ended by a reset after two seconds, and noted.
struct StuckWatchdog {
  StuckWatchdog() {
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [this] {
      stuck = true;
      KeyState::Instance().Reset();
    });
    timer.start(2000);
  }
  bool stuck = false;
  QTimer timer;
};

TEST_F(KeyStateTest, KeyTappedBetweenPollsIsSeenOnce) {
  SendKey(&w, QEvent::KeyPress, Qt::Key_A);
  SendKey(&w, QEvent::KeyRelease, Qt::Key_A);
  EXPECT_EQ(GetAsyncKeyState(65), 1) << "pressed since the last query, not down";
  EXPECT_EQ(GetAsyncKeyState(65), 0);
}

// Each press is taken by one query: taps quicker than the polls are all seen, while the same
// press seen again on its way up the widgets, or the window system's repeats of a held key, add
// none. A key Discard took stays up until it is pressed again, repeats or not.
TEST_F(KeyStateTest, EachPressIsTakenByOneQuery) {
  QWidget child(&w);
  struct Step {
    enum { kPress, kRelease, kRepeat, kPressOnChild, kDiscard } what;
  };
  using S = Step;
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<int16_t> reads;  // successive queries of A afterwards
  } cases[] = {
      {"one tap", {{S::kPress}, {S::kRelease}}, {1, 0}},
      {"two taps", {{S::kPress}, {S::kRelease}, {S::kPress}, {S::kRelease}}, {1, 1, 0}},
      {"three taps", {{S::kPress}, {S::kRelease}, {S::kPress}, {S::kRelease}, {S::kPress},
                      {S::kRelease}}, {1, 1, 1, 0}},
      {"a press seen by the child and again by its window",
       {{S::kPressOnChild}, {S::kPress}, {S::kRelease}}, {1, 0}},
      {"held with repeats", {{S::kPress}, {S::kRepeat}, {S::kRepeat}},
       {static_cast<int16_t>(0x8001), static_cast<int16_t>(0x8000),
        static_cast<int16_t>(0x8000)}},
      {"repeats after a discard", {{S::kPress}, {S::kDiscard}, {S::kRepeat}, {S::kRepeat}},
       {0, 0}},
      {"pressed again after a discard", {{S::kPress}, {S::kDiscard}, {S::kRelease}, {S::kPress}},
       {static_cast<int16_t>(0x8001), static_cast<int16_t>(0x8000)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyState::Instance().Reset();
    for (const Step& step : c.steps) {
      switch (step.what) {
        case S::kPress:
          SendKey(&w, QEvent::KeyPress, Qt::Key_A);
          break;
        case S::kRelease:
          SendKey(&w, QEvent::KeyRelease, Qt::Key_A);
          break;
        case S::kRepeat: {
          QKeyEvent e(QEvent::KeyPress, Qt::Key_A, {}, QString(), true);
          QCoreApplication::sendEvent(&w, &e);
          break;
        }
        case S::kPressOnChild:
          SendKey(&child, QEvent::KeyPress, Qt::Key_A);
          break;
        case S::kDiscard:
          KeyState::Instance().Discard();
          break;
      }
    }
    std::vector<int16_t> reads;
    for (size_t i = 0; i < c.reads.size(); ++i) reads.push_back(GetAsyncKeyState(65));
    EXPECT_EQ(reads, c.reads);
  }
}

// X11 repeats a held key as a release and a press that carry one timestamp, 25 times a second
// after the repeat delay (660 ms on a desktop, 50 or 100 on some); Qt flags a pair as a repeat only
// when it finds the press already queued as it handles the release. Flagged or not, a repeat is no
// press, whatever the delay, and the key reads held again after it. A release reads up at once,
// also between the halves of a pair, so a key that acts while held stops where it is let go; what
// waits for the keys to be up is told the release may be a repeat's for a settle time, and never
// sees a held key come up. A press after the settle time with its release's timestamp is still no
// press. Every event reaches the focus widget and again its window.
TEST_F(KeyStateTest, TheWindowSystemsRepeatsOfAHeldKeyAreNoPressHoweverQtFlagsThem) {
  auto clock = std::make_shared<timing::ManualClock>();
  KeyState::Instance().SetClock(clock);
  struct Step {
    enum { kPress, kRelease, kPair, kFlaggedPair, kLatePair, kWait, kRead, kDiscard } what;
    uint64_t at = 0;       // the window system's timestamp, ms
    int16_t read = 0;      // kRead: what a query of A gives
    bool waited = false;   // kRead: a wait for the keys still waits for A
  };
  using S = Step;
  constexpr int16_t kHeld = static_cast<int16_t>(0x8000);
  constexpr int16_t kPressed = static_cast<int16_t>(0x8001);
  struct Case {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"held 1.5 s, a 660 ms delay, pairs unflagged and flagged, read between the halves",
       {{S::kPress, 1000},
        {S::kRead, 0, kPressed},
        {S::kPair, 1660},
        {S::kRead, 0, kHeld},
        {S::kFlaggedPair, 1700},
        {S::kPair, 1740},
        {S::kPair, 1780},
        {S::kRead, 0, kHeld},
        {S::kFlaggedPair, 1820},
        {S::kPair, 2460},
        {S::kRelease, 2500},
        {S::kRead, 0, 0, true},
        {S::kWait, 100},
        {S::kRead, 0, 0}}},
      {"held 0.3 s, a 50 ms delay",
       {{S::kPress, 1000},
        {S::kRead, 0, kPressed},
        {S::kPair, 1050},
        {S::kRead, 0, kHeld},
        {S::kPair, 1090},
        {S::kRead, 0, kHeld},
        {S::kFlaggedPair, 1130},
        {S::kPair, 1170},
        {S::kPair, 1210},
        {S::kRead, 0, kHeld},
        {S::kPair, 1250},
        {S::kRelease, 1300},
        {S::kRead, 0, 0, true},
        {S::kWait, 100},
        {S::kRead, 0, 0}}},
      {"held 0.15 s, a 100 ms delay",
       {{S::kPress, 1000},
        {S::kRead, 0, kPressed},
        {S::kPair, 1100},
        {S::kPair, 1140},
        {S::kRead, 0, kHeld},
        {S::kRelease, 1150},
        {S::kRead, 0, 0, true}}},
      {"held 0.3 s before the repeats begin",
       {{S::kPress, 1000},
        {S::kRead, 0, kPressed},
        {S::kRelease, 1300},
        {S::kRead, 0, 0, true},
        {S::kWait, 30},
        {S::kRead, 0, 0, true},
        {S::kWait, 70},
        {S::kRead, 0, 0}}},
      {"the press of a pair handed over after the settle time",
       {{S::kPress, 1000},
        {S::kRead, 0, kPressed},
        {S::kLatePair, 1660},
        {S::kRead, 0, kHeld},
        {S::kRelease, 1700},
        {S::kWait, 100},
        {S::kRead, 0, 0}}},
      {"pressed again soon after a long hold's release",
       {{S::kPress, 1000},
        {S::kRead, 0, kPressed},
        {S::kPair, 1660},
        {S::kRelease, 1700},
        {S::kPress, 1720},
        {S::kRead, 0, kPressed},
        {S::kRelease, 1760},
        {S::kRead, 0, 0, true}}},
      {"a short press", {{S::kPress, 1000}, {S::kRelease, 1050}, {S::kRead, 0, 1, true},
                         {S::kRead, 0, 0, true}}},
      // As a test's window-system events come, stamped to the millisecond.
      {"two taps in one millisecond",
       {{S::kPress, 1000},
        {S::kRelease, 1000},
        {S::kPress, 1000},
        {S::kRelease, 1000},
        {S::kRead, 0, 1},
        {S::kRead, 0, 1},
        {S::kRead, 0, 0}}},
      {"discarded while held, the repeats leave it up",
       {{S::kPress, 1000},
        {S::kDiscard},
        {S::kPair, 1660},
        {S::kRead, 0, 0},
        {S::kLatePair, 1700},
        {S::kRead, 0, 0},
        {S::kRelease, 1740},
        {S::kRead, 0, 0},
        {S::kPress, 3000},
        {S::kRead, 0, kPressed}}},
  };
  QWidget child(&w);
  const auto send = [&](QEvent::Type type, uint64_t at, bool flagged) {
    for (QWidget* to : {&child, &w}) {
      QKeyEvent e(type, Qt::Key_A, {}, QString(), flagged);
      e.setTimestamp(at);
      QCoreApplication::sendEvent(to, &e);
    }
  };
  KeyState& keys = KeyState::Instance();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    keys.Reset();
    int step = 0;
    for (const Step& st : c.steps) {
      SCOPED_TRACE(step++);
      switch (st.what) {
        case S::kPress:
          send(QEvent::KeyPress, st.at, false);
          break;
        case S::kRelease:
          send(QEvent::KeyRelease, st.at, false);
          break;
        case S::kPair:
        case S::kFlaggedPair: {
          // Where a latch is due, it is read before the pair.
          const bool held = GetAsyncKeyState(65) < 0;
          const bool flagged = st.what == S::kFlaggedPair;
          send(QEvent::KeyRelease, st.at, flagged);
          // Qt's flagged pairs never reach the key state.
          EXPECT_EQ(GetAsyncKeyState(65) < 0, held && flagged) << "between the halves of a pair";
          EXPECT_EQ(keys.ReleaseMayBeRepeat(65), held && !flagged)
              << "a wait for the keys, between the halves of a pair";
          send(QEvent::KeyPress, st.at, flagged);
          break;
        }
        case S::kLatePair:
          send(QEvent::KeyRelease, st.at, false);
          clock->AdvanceNs(200'000'000);
          EXPECT_EQ(GetAsyncKeyState(65), 0);
          EXPECT_FALSE(keys.ReleaseMayBeRepeat(65)) << "the key let go as far as anyone knows";
          send(QEvent::KeyPress, st.at, false);
          break;
        case S::kWait:
          clock->AdvanceNs(static_cast<int64_t>(st.at) * 1'000'000);
          break;
        case S::kRead:
          EXPECT_EQ(GetAsyncKeyState(65), st.read);
          EXPECT_EQ(keys.ReleaseMayBeRepeat(65), st.waited) << "a wait for the keys waits";
          break;
        case S::kDiscard:
          keys.Discard();
          break;
      }
    }
  }
  keys.SetClock(nullptr);
}

// A wait for the keys to be up waits out a hold with its unflagged repeats, whatever the repeat
// delay, the wait's passes falling between the halves of each pair, and ends once the real
// release has settled.
TEST_F(KeyStateTest, WaitKeysReleasedWaitsOutARepeatingKeyAndEndsAfterItsRelease) {
  // The settle time passes only at the release, however slowly the machine hands the pairs over.
  auto clock = std::make_shared<timing::ManualClock>();
  KeyState::Instance().SetClock(clock);
  const auto send = [&](QEvent::Type type, uint64_t at) {
    QKeyEvent e(type, Qt::Key_D, {});
    e.setTimestamp(at);
    QCoreApplication::sendEvent(&w, &e);
  };
  struct At {
    int ms;
    QEvent::Type type;
    uint64_t stamp;
  };
  for (int delay : {50, 100, 660}) {
    SCOPED_TRACE(delay);
    KeyState::Instance().Reset();
    const uint64_t base = 5000 + static_cast<uint64_t>(delay) * 10;
    send(QEvent::KeyPress, base);
    // Pairs every 40 ms after the delay, their halves 10 ms apart; the release 0.8 s after the
    // press. One timer hands them over in order, as the window system queues them.
    const int held = 800;
    std::vector<At> script;
    for (int ms = delay; ms < held; ms += 40) {
      const uint64_t stamp = base + static_cast<uint64_t>(ms);
      script.push_back({ms, QEvent::KeyRelease, stamp});
      script.push_back({ms + 10, QEvent::KeyPress, stamp});
    }
    script.push_back({held, QEvent::KeyRelease, base + held});
    size_t next = 0;
    QElapsedTimer since_press;
    since_press.start();
    QTimer hand;
    hand.setTimerType(Qt::PreciseTimer);
    hand.setInterval(2);
    QObject::connect(&hand, &QTimer::timeout, [&] {
      while (next < script.size() && script[next].ms <= since_press.elapsed()) {
        send(script[next].type, script[next].stamp);
        if (++next == script.size()) clock->AdvanceNs(100'000'000);
      }
    });
    hand.start();
    StuckWatchdog watchdog;
    watchdog.timer.start(10000);
    WaitKeysReleased(true);
    EXPECT_EQ(next, script.size()) << "the wait ended while the key was held";
    EXPECT_FALSE(watchdog.stuck);
    EXPECT_EQ(GetAsyncKeyState(68), 0);
  }
  KeyState::Instance().SetClock(nullptr);
}

TEST_F(KeyStateTest, HeldKeyReadsBelowMinus128UntilReleased) {
  SendKey(&w, QEvent::KeyPress, Qt::Key_Space);
  EXPECT_LT(GetAsyncKeyState(32), -128);
  EXPECT_LT(GetAsyncKeyState(32), -128) << "still down after the latch is cleared";
  SendKey(&w, QEvent::KeyRelease, Qt::Key_Space);
  EXPECT_EQ(GetAsyncKeyState(32), 0);
}

TEST_F(KeyStateTest, ShiftSidesAndMouseButtons) {
  constexpr quint32 kXkShiftR = 0xFFE2;
  SendKey(&w, QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier, kXkShiftR);
  EXPECT_LT(GetAsyncKeyState(vk::kShift), 0);
  EXPECT_LT(GetAsyncKeyState(vk::kRShift), 0);
  EXPECT_EQ(GetAsyncKeyState(vk::kLShift), 0);
  SendKey(&w, QEvent::KeyRelease, Qt::Key_Shift, {}, kXkShiftR);
  EXPECT_EQ(GetAsyncKeyState(vk::kShift), 0);

  QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::RightButton,
                    Qt::RightButton, {});
  QCoreApplication::sendEvent(&w, &press);
  EXPECT_LT(GetAsyncKeyState(vk::kRButton), 0);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(1, 1), Qt::RightButton,
                      Qt::NoButton, {});
  QCoreApplication::sendEvent(&w, &release);
  EXPECT_EQ(GetAsyncKeyState(vk::kRButton), 0);
  EXPECT_EQ(GetAsyncKeyState(0), 0);
  EXPECT_EQ(GetAsyncKeyState(256), 0);
}

// A key remembers whether Shift was down at its press, for a reader that comes after both were
// let go (a quick Shift+Space between two polls).
TEST_F(KeyStateTest, AKeyRemembersWhetherShiftWasDownAtItsPress) {
  struct Case {
    const char* name;
    bool shift_first;    // Shift pressed before the key
    bool shift_between;  // Shift pressed while the key is down
    bool with_shift;
  };
  const Case cases[] = {
      {"Shift, Space, both let go", true, false, true},
      {"Space alone", false, false, false},
      {"Shift pressed only once Space was down", false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.shift_first) SendKey(&w, QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
    SendKey(&w, QEvent::KeyPress, Qt::Key_Space, c.shift_first ? Qt::ShiftModifier : Qt::NoModifier);
    if (c.shift_between) SendKey(&w, QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
    SendKey(&w, QEvent::KeyRelease, Qt::Key_Space, Qt::ShiftModifier);
    SendKey(&w, QEvent::KeyRelease, Qt::Key_Shift);
    EXPECT_EQ(GetAsyncKeyState(vk::kShift) & 0x8000, 0) << "Shift is up";
    EXPECT_EQ(KeyState::Instance().PressedWithShift(vk::kSpace), c.with_shift);
    EXPECT_EQ(GetAsyncKeyState(vk::kSpace), 1);
  }
}

TEST(VirtualKeys, QtKeysMapToTheWindowsCodes) {
  struct Case {
    int qt_key;
    bool keypad;
    int32_t expected;
  } cases[] = {
      {Qt::Key_A, false, 65},           {Qt::Key_Z, false, 90},
      {Qt::Key_0, false, 48},           {Qt::Key_Exclam, false, 49},  // Shift+1
      {Qt::Key_ParenRight, false, 48},  {Qt::Key_0, true, 96},
      {Qt::Key_Escape, false, 27},      {Qt::Key_Tab, false, 9},
      {Qt::Key_Backtab, false, 9},      {Qt::Key_PageUp, false, 33},
      {Qt::Key_Down, false, 40},        {Qt::Key_Equal, false, 187},
      {Qt::Key_Plus, false, 187},       {Qt::Key_Minus, false, 189},
      {Qt::Key_Underscore, false, 189}, {Qt::Key_F1, false, 112},
      {Qt::Key_F5, false, 116},         {Qt::Key_Control, false, 162},
      {Qt::Key_unknown, false, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VirtualKeyFromQt(c.qt_key, c.keypad), c.expected) << std::hex << c.qt_key;
  }
}

TEST_F(KeyStateTest, WaitKeysReleasedHonoursTheShiftFlag) {
  SendKey(&w, QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
  SendKey(&w, QEvent::KeyPress, Qt::Key_M);
  SendKey(&w, QEvent::KeyRelease, Qt::Key_M);
  WaitKeysReleased(false);  // returns although Shift is held; clears the M latch
  EXPECT_EQ(GetAsyncKeyState(77), 0);
  EXPECT_LT(GetAsyncKeyState(vk::kShift), 0);

  bool released = false;
  QTimer::singleShot(30, [&] {
    released = true;
    SendKey(&w, QEvent::KeyRelease, Qt::Key_Shift);
  });
  WaitKeysReleased(true);
  EXPECT_TRUE(released) << "with Shift included it waits for the release";
}

// Return pressed in a file dialog closes it; the release then goes to whatever has the focus,
// often no window of the program. The editor then waited for ever in WaitKeysReleased.
TEST_F(KeyStateTest, KeyThatClosedItsWindowCountsAsUp) {
  enum class After { kStayOpen, kHide, kDelete };
  // The hand keeps Shift down throughout.
  KeyState::Instance().SetHeldModifiersQuery([] { return Qt::ShiftModifier; });
  for (After after : {After::kStayOpen, After::kHide, After::kDelete}) {
    SCOPED_TRACE(static_cast<int>(after));
    KeyState::Instance().Reset();
    auto dialog = std::make_unique<QWidget>();
    auto* field = new QWidget(dialog.get());
    dialog->show();
    SendKey(field, QEvent::KeyPress, Qt::Key_Return);
    SendKey(field, QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_LT(GetAsyncKeyState(vk::kReturn), 0);
    if (after == After::kHide) dialog->hide();
    if (after == After::kDelete) dialog.reset();
    const bool held = after == After::kStayOpen;
    ASSERT_EQ(GetAsyncKeyState(vk::kReturn) < 0, held);
    ASSERT_EQ(GetAsyncKeyState(vk::kShift) < 0, held);
    if (!held) WaitKeysReleased(true);  // returns at once
  }
}

// The window system sends a release to the window the press went to, or to the one it thinks
// has the focus. While a modal dialog blocks that window the release is dropped before the
// program sees it: a right button held on a palette button that opens the tool's options, or
// Ctrl+S let go before the Save As box has the focus. The key or button must count as up once a
// dialog took the input, or the dialog's wait for the keys spins for ever.
TEST_F(KeyStateTest, AReleaseDroppedAtABlockedWindowCountsAsUp) {
  struct Case {
    const char* name;
    bool mouse;
    bool release_before_dialog_has_focus;
  } cases[] = {
      {"right button held on the main window", true, false},
      {"right button let go at once", true, true},
      {"Ctrl+S let go before the dialog has the focus", false, true},
      {"Ctrl+S let go after", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyState::Instance().Reset();
    QWidget main;
    main.resize(200, 200);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    QWindow* window = main.windowHandle();
    if (c.mouse) {
      QTest::mousePress(window, Qt::RightButton, {}, QPoint(20, 20));
    } else {
      QTest::keyPress(window, Qt::Key_Control, Qt::ControlModifier);
      QTest::keyPress(window, Qt::Key_S, Qt::ControlModifier);
    }
    const int32_t code = c.mouse ? vk::kRButton : vk::kControl;
    ASSERT_LT(GetAsyncKeyState(code), 0);

    QWidget dialog(&main, Qt::Dialog);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    // The button's release goes to the window it was pressed in; the keys' to the window the
    // system gives the focus, which is the dialog only once it has taken it.
    const auto release = [&] {
      if (c.mouse) {
        QTest::mouseRelease(window, Qt::RightButton, {}, QPoint(20, 20));
      } else {
        QWindow* focus = c.release_before_dialog_has_focus ? window : dialog.windowHandle();
        QTest::keyRelease(focus, Qt::Key_S, Qt::ControlModifier);
        QTest::keyRelease(focus, Qt::Key_Control, {});
      }
    };
    if (c.release_before_dialog_has_focus) release();
    DoEvents();  // the dialog takes the focus
    if (!c.release_before_dialog_has_focus) release();
    EXPECT_GE(GetAsyncKeyState(code), 0);

    // The dialog closes and waits for the keys, as every dialog of the editor does.
    StuckWatchdog watchdog;
    WaitKeysReleased(true);
    EXPECT_FALSE(watchdog.stuck);
  }
}

// A dialog of the editor waits for the keys to be up as it closes.
class WaitingDialog : public Form {
  void Form_Unload(int16_t&) override { WaitKeysReleased(true); }
};

// Alt+F4 closes a window through the window manager, which grabs the keyboard for its shortcut:
// the program sees the Alt press, then the close, but neither F4 nor the Alt release. The
// dialog's closing waited for Alt until it was pressed again.
TEST_F(KeyStateTest, AModifierReleasedIntoTheWindowManagersGrabCountsAsUp) {
  struct Case {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifier modifier;
    int32_t code;
    bool still_held;
  } cases[] = {
      {"Alt+F4, Alt let go", Qt::Key_Alt, Qt::AltModifier, vk::kMenu, false},
      {"a Ctrl shortcut of the window manager", Qt::Key_Control, Qt::ControlModifier, vk::kControl,
       false},
      {"Alt+F4 with Alt still held", Qt::Key_Alt, Qt::AltModifier, vk::kMenu, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyState::Instance().Reset();
    Qt::KeyboardModifiers held_in_server = c.modifier;
    KeyState::Instance().SetHeldModifiersQuery([&] { return held_in_server; });
    WaitingDialog dialog;
    dialog.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.widget()));
    QWindow* window = dialog.widget()->windowHandle();
    QTest::keyPress(window, c.key, c.modifier);
    ASSERT_LT(GetAsyncKeyState(c.code), 0);
    if (!c.still_held) held_in_server = {};
    EXPECT_EQ(GetAsyncKeyState(c.code) < 0, c.still_held);

    bool released = false;
    QTimer hand;
    hand.setSingleShot(true);
    QObject::connect(&hand, &QTimer::timeout, [&] {
      released = true;
      held_in_server = {};
      QTest::keyRelease(window, c.key, {});
    });
    if (c.still_held) hand.start(30);
    StuckWatchdog watchdog;
    window->close();  // the window manager's close request
    EXPECT_FALSE(watchdog.stuck);
    EXPECT_FALSE(dialog.widget()->isVisible());
    EXPECT_EQ(released, c.still_held) << "a modifier still held is waited for";
  }
}

// A press in a window that closes or gives the input away belongs to that window: its latch
// must not reach the main window's next poll as a click there.
TEST_F(KeyStateTest, APressInAWindowThatLostTheInputLeavesNoLatch) {
  QWidget main;
  main.resize(200, 200);
  main.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
  QWidget dialog(&main, Qt::Dialog);
  dialog.resize(100, 100);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  QTest::mouseClick(dialog.windowHandle(), Qt::LeftButton, {}, QPoint(10, 10));
  dialog.hide();  // the click was on its OK button
  EXPECT_EQ(GetAsyncKeyState(vk::kLButton), 0);

  // A click in the main window itself is still seen once, though both halves came between two
  // polls.
  QTest::mouseClick(main.windowHandle(), Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(GetAsyncKeyState(vk::kLButton), 1);
  EXPECT_EQ(GetAsyncKeyState(vk::kLButton), 0);
}

// A pop-up menu takes every press and release while it is open, yet the main window stays the
// active window. The main window's tools must see neither the press that opened the menu nor
// one made in it, and the main window must not count as having the input meanwhile.
TEST_F(KeyStateTest, APopUpTakesTheInputThoughTheMainWindowStaysActive) {
  QWidget main;
  main.resize(300, 300);
  main.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
  SetMainWindow(&main);
  struct Case {
    const char* name;
    bool press_in_main_first;  // the press that opens the menu
    bool press_in_menu;
    bool key;
  } cases[] = {
      {"the right press that opened it", true, false, false},
      {"a click on an item", false, true, false},
      {"a key pressed in it", false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyState::Instance().Reset();
    const int32_t code = c.key ? 33 : (c.press_in_main_first ? vk::kRButton : vk::kLButton);
    if (c.press_in_main_first) QTest::mousePress(main.windowHandle(), Qt::RightButton, {}, {9, 9});
    QWidget popup(&main, Qt::Popup);
    popup.resize(80, 80);
    popup.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&popup));
    EXPECT_EQ(QApplication::activeWindow(), &main);
    EXPECT_FALSE(IsForeground());
    if (c.press_in_menu && c.key) QTest::keyPress(popup.windowHandle(), Qt::Key_PageUp);
    if (c.press_in_menu && !c.key) {
      QTest::mousePress(popup.windowHandle(), Qt::LeftButton, {}, {9, 9});
    }
    EXPECT_EQ(MainWindowKeyState(code), 0);
    if (c.press_in_main_first)
      QTest::mouseRelease(popup.windowHandle(), Qt::RightButton, {}, {9, 9});
    popup.hide();
    EXPECT_TRUE(IsForeground());
    EXPECT_EQ(MainWindowKeyState(code), 0) << "after the menu closed";
  }
  // The main window's own presses still count.
  QTest::mouseClick(main.windowHandle(), Qt::LeftButton, {}, {9, 9});
  EXPECT_EQ(MainWindowKeyState(vk::kLButton), 1);
  SetMainWindow(nullptr);
}

TEST(PlaceFormAtCursor, StaysInsideScreenAndAboveMainWindowBottom) {
  struct Case {
    QPoint cursor;
    bool centre;
    int32_t left, top;
  } cases[] = {
      {{100, 50}, false, 1500, 750},
      {{100, 50}, true, 1500 - 1500, 750 - 501},  // 3001 \ 2 = 1500, 1003 \ 2 = 501
      {{1270, 700}, false, 19200 - 3001, 9000 - 1003},
      {{2, 3}, true, 0, 0},
  };
  for (const auto& c : cases) {
    const Placement p = PlacementAtCursor(c.cursor, 3001, 1003, c.centre, 19200, 9000);
    EXPECT_EQ(p.left, c.left) << c.cursor.x();
    EXPECT_EQ(p.top, c.top) << c.cursor.y();
  }
}

TEST(PlaceFormAtCursor, MovesTheFormToThePointer) {
  Form main, dialog;
  main.Move(0, 0, 9000, 9000);
  dialog.Move(0, 0, 1500, 1500);
  QCursor::setPos(40, 30);
  PlaceFormAtCursor(dialog, false, &main);
  EXPECT_EQ(dialog.Left(), CursorPos().x() * 15);
  EXPECT_EQ(dialog.Top(), CursorPos().y() * 15);
}

}  // namespace
}  // namespace velkin::forms
