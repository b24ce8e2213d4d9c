// Keys held past the keyboard's repeat delay, as X11 gives them through Qt: after the delay (660
// ms on a desktop, 50 or 100 on some), 25 times a second, a release and a press of the key that
// carry one timestamp. Qt flags a pair as a repeat only when the press was already queued as it
// handled the release; the others come as an ordinary release and press, the more of them the
// busier the machine. A hold is one press, and what a held key does stops at its release.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/forms/key_state.h"
#include "platform/forms/message_pump.h"
#include "tests/support/service_ports.h"
#include "tests/vavoviruv/document/frm_main_input_fixture.h"
#include "vavoviruv/playback/playback_state.h"

namespace {

namespace forms = velkin::forms;
using velkin::test::FrmMainKeyTimingTest;

struct KeyEventAt {
  int at_ms;  // from the press
  QEvent::Type type;
  uint64_t stamp;
  bool flagged;
};

// How the window system's pairs reach the program.
enum class Pairs {
  kTogether,  // unflagged, the press right behind the release
  kFlagged,   // every one flagged
  // Every fourth flagged; of the others some with the press a little after the release, and once
  // only after the release would have settled.
  kMixed,
};

// The events of a key held `held_ms` with a repeat delay of `delay_ms`: its press, the window
// system's pairs 25 times a second, its release.
std::vector<KeyEventAt> Hold(int held_ms, int delay_ms = 660, Pairs pairs = Pairs::kMixed) {
  static uint64_t next_base = 50'000'000;  // the window system's clock, apart for every hold
  const uint64_t base = next_base += 100'000;
  std::vector<KeyEventAt> out{{0, QEvent::KeyPress, base, false}};
  int t = delay_ms;
  for (int k = 0; t < held_ms; ++k) {
    const uint64_t stamp = base + static_cast<uint64_t>(t);
    const bool mixed = pairs == Pairs::kMixed;
    const bool flagged = pairs == Pairs::kFlagged || (mixed && k % 4 == 1);
    const int gap = !mixed ? 0 : k % 4 == 2 ? 15 : k == 3 ? 120 : 0;
    out.push_back({t, QEvent::KeyRelease, stamp, flagged});
    out.push_back({t + gap, QEvent::KeyPress, stamp, flagged});
    t += std::max(40, gap + 40);
  }
  out.push_back({held_ms, QEvent::KeyRelease, base + static_cast<uint64_t>(held_ms), false});
  return out;
}

const char* PairsName(Pairs p) {
  switch (p) {
    case Pairs::kTogether:
      return "unflagged pairs";
    case Pairs::kFlagged:
      return "flagged pairs";
    case Pairs::kMixed:
      return "mixed pairs, some late";
  }
  return "";
}

// Posts a hold's events to the main window at their times, from a timer the window's own pumps
// serve, as the window system would queue them; notes when the window has the release.
class Hand : public QObject {
 public:
  Hand(QWindow* window, int key) : window_(window), key_(key) {
    timer_.setInterval(2);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
    window_->installEventFilter(this);
  }
  ~Hand() override { window_->removeEventFilter(this); }
  void Start(std::vector<KeyEventAt> events) {
    events_ = std::move(events);
    next_ = 0;
    released_ = false;
    clock_.start();
    Tick();
    timer_.start();
  }
  void Tick() {
    while (next_ < events_.size() && events_[next_].at_ms <= clock_.elapsed()) {
      const KeyEventAt& e = events_[next_++];
      auto* event = new QKeyEvent(e.type, key_, Qt::NoModifier, QString(), e.flagged);
      event->setTimestamp(e.stamp);
      QCoreApplication::postEvent(window_, event);
    }
  }
  bool Started() const { return next_ > 0; }
  bool Done() const { return next_ == events_.size(); }
  // The window has been handed the key's last release.
  bool Released() const { return released_; }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_ && event->type() == QEvent::KeyRelease && Started() && Done() &&
        static_cast<QKeyEvent*>(event)->timestamp() == events_.back().stamp)
      released_ = true;
    return false;
  }

 private:
  QWindow* window_;
  int key_;
  std::vector<KeyEventAt> events_;
  size_t next_ = 0;
  bool released_ = false;
  QElapsedTimer clock_;
  QTimer timer_;
};

// The arrows and Page Down act at every pass while held. Held 0.15 to 0.3 s, with or without the
// window system's repeats, they act while held and on no pass that starts once the window has
// the release: the view stops where the key was let go.
TEST_F(FrmMainKeyTimingTest, AKeyThatActsWhileHeldStopsAtItsRelease) {
  PaintedRows();
  auto& s = w->State;
  struct Case {
    int key;
    const char* name;
    int held_ms;
    int delay_ms;
    Pairs pairs;
  } cases[] = {
      {Qt::Key_Right, "Right", 300, 660, Pairs::kMixed},
      {Qt::Key_Right, "Right", 300, 50, Pairs::kTogether},
      {Qt::Key_Right, "Right", 150, 100, Pairs::kMixed},
      {Qt::Key_Left, "Left", 220, 660, Pairs::kMixed},
      {Qt::Key_Left, "Left", 300, 100, Pairs::kTogether},
      {Qt::Key_Left, "Left", 150, 50, Pairs::kFlagged},
      {Qt::Key_PageDown, "Page Down", 150, 660, Pairs::kMixed},
      {Qt::Key_PageDown, "Page Down", 220, 50, Pairs::kMixed},
      {Qt::Key_PageDown, "Page Down", 300, 100, Pairs::kTogether},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " held " + std::to_string(c.held_ms) + " ms, a " +
                 std::to_string(c.delay_ms) + " ms delay, " + PairsName(c.pairs));
    // Room to move for the whole hold.
    s.ViewSpan = 44100;
    s.ViewStart = c.key == Qt::Key_Left ? 600000 : 0;
    w->RefreshGrid(-1, false);
    w->EDITOR_DISPLAY->SetFocus();
    const auto view = [&] { return std::to_string(s.ViewStart) + "+" + std::to_string(s.ViewSpan); };
    int32_t acted_held = 0, acted_after = 0, passes_after = 0;
    Hand hand(MainWindow(), c.key);
    hand.Start(Hold(c.held_ms, c.delay_ms, c.pairs));
    while (passes_after < 6) {
      forms::DoEvents();
      const bool released = hand.Released();
      const std::string before = view();
      Pass();
      const bool acted = view() != before;
      if (released) {
        ++passes_after;
        if (acted) ++acted_after;
      } else if (acted) {
        ++acted_held;
      }
      velkin::test::PumpUntil([] { return false; }, 0.01);
    }
    EXPECT_GT(acted_held, 0) << "passes that acted while the key was held";
    EXPECT_EQ(acted_after, 0) << "passes that acted after the release";
    forms::KeyState::Instance().Reset();
  }
}

// L and M switch the lights and the preview, D enters light drawing: held 1 to 2 s, whatever the
// repeat delay and however the pairs come, each acts once, and D leaves nothing to save. D's wait
// for the keys to be up ends only once the window has the release.
TEST_F(FrmMainKeyTimingTest, ASwitchKeyHeldPastTheRepeatDelayActsOnce) {
  PaintedRows();
  w->EDITOR_DISPLAY->SetFocus();
  int32_t lights = 0, monitor = 0;
  w->cmdLights->Click.DisconnectAll();
  w->cmdLights->Click.Connect([&] { ++lights; });
  w->cmdMonitor->Click.DisconnectAll();
  w->cmdMonitor->Click.Connect([&] { ++monitor; });
  auto& s = w->State;
  struct Case {
    const char* name;
    int key;
    int held_ms;
    int delay_ms;
    Pairs pairs;
  } cases[] = {{"L", Qt::Key_L, 1500, 660, Pairs::kMixed},
               {"L", Qt::Key_L, 1000, 50, Pairs::kTogether},
               {"L", Qt::Key_L, 2000, 100, Pairs::kMixed},
               {"M", Qt::Key_M, 1500, 660, Pairs::kMixed},
               {"M", Qt::Key_M, 1000, 50, Pairs::kMixed},
               {"D", Qt::Key_D, 1500, 660, Pairs::kTogether},
               {"D", Qt::Key_D, 1000, 50, Pairs::kTogether},
               {"D", Qt::Key_D, 2000, 100, Pairs::kFlagged},
               {"D", Qt::Key_D, 1000, 660, Pairs::kMixed}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " held " + std::to_string(c.held_ms) + " ms, a " +
                 std::to_string(c.delay_ms) + " ms delay, " + PairsName(c.pairs));
    lights = monitor = 0;
    int32_t drawing_entered = 0, drawing_left = 0;
    bool entered_while_held = false;
    const int32_t edits = s.EditCounter;
    Hand hand(MainWindow(), c.key);
    hand.Start(Hold(c.held_ms, c.delay_ms, c.pairs));
    bool drawing = s.InDrawingMode;
    // Passes until the key has been up a while; D's wait for the release runs inside one.
    QElapsedTimer after;
    while (!hand.Done() || !after.isValid() || after.elapsed() < 300) {
      forms::DoEvents();
      Pass();
      if (s.InDrawingMode != drawing) {
        ++(s.InDrawingMode ? drawing_entered : drawing_left);
        drawing = s.InDrawingMode;
        if (!hand.Released()) entered_while_held = true;
      }
      if (hand.Done() && !after.isValid()) after.start();
      velkin::test::PumpUntil([] { return false; }, 0.01);
    }
    EXPECT_EQ(forms::KeyState::Instance().GetAsyncKeyState(c.key), 0) << "still down";
    EXPECT_EQ(lights, c.key == Qt::Key_L ? 1 : 0) << "lights switched";
    EXPECT_EQ(monitor, c.key == Qt::Key_M ? 1 : 0) << "preview switched";
    EXPECT_EQ(drawing_entered, c.key == Qt::Key_D ? 1 : 0);
    EXPECT_EQ(drawing_left, 0);
    // A pair whose press comes only after the settle time may end the wait early.
    if (c.pairs != Pairs::kMixed) {
      EXPECT_FALSE(entered_while_held) << "the wait for the keys ended while D was held";
    }
    EXPECT_EQ(s.EditCounter, edits) << "a change to save";
    if (s.InDrawingMode) w->cmdDoneLines_Click();
    forms::KeyState::Instance().Reset();
  }
}

// Space held 1 to 2 s starts a run that plays on; a second Space held 1.5 s stops it, once: its
// repeats start nothing after. With the lights off and on, whatever the repeat delay.
TEST_F(FrmMainKeyTimingTest, ASpaceHeldPastTheRepeatDelayStartsOrStopsARunOnce) {
  velkin::test::ServerPorts ports(velkin::test::StopperPorts());
  if (!ports.Free()) GTEST_SKIP() << ports.Why();
  const double song = 30;
  ArchSong(song);
  auto& s = w->State;
  int32_t plays = 0;  // counted after the real handler: one per run the keys started
  w->cmdPlay->Click.Connect([&] { ++plays; });
  struct Case {
    const char* name;
    int32_t mode;
    int start_ms;  // how long the starting Space is held
    int delay_ms;
    Pairs pairs;
  } cases[] = {
      {"lights off, held 1 s, a 50 ms delay", modPlayback::kGridPreview, 1000, 50,
       Pairs::kTogether},
      {"lights off, held 1.5 s", modPlayback::kGridPreview, 1500, 660, Pairs::kMixed},
      {"lights off, held 2 s, a 100 ms delay", modPlayback::kGridPreview, 2000, 100,
       Pairs::kMixed},
      {"lights on, held 1 s", modPlayback::kGridAndLights, 1000, 660, Pairs::kMixed},
      {"lights on, held 2 s, a 50 ms delay", modPlayback::kGridAndLights, 2000, 50,
       Pairs::kMixed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s.OutputMode = c.mode;
    s.LoopPlayback = 0;
    w->lblTimeIndex->set_Caption("");
    plays = 0;
    Hand start(MainWindow(), Qt::Key_Space), stop(MainWindow(), Qt::Key_Space);
    // Once the starting Space is up and the show plays, the stopping one comes 0.3 s later. A
    // run after the one stopped is the keys' fault: it is stopped at once.
    bool run_over = false, ran_again = false;
    QElapsedTimer starting_done;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (s.PlayState < 2) return;  // preparing: the compile, the pages
      if (run_over) {
        ran_again = true;
        w->cmdStop_Click();
        return;
      }
      if (!start.Done() || stop.Started()) return;
      if (!starting_done.isValid()) starting_done.start();
      if (starting_done.elapsed() >= 300) stop.Start(Hold(1500, c.delay_ms, c.pairs));
    });
    watch.start();
    start.Start(Hold(c.start_ms, c.delay_ms, c.pairs));
    forms::DoEvents();
    Pass();  // the run plays inside this pass until a press stops it
    run_over = true;
    const double stopped_at = Shown();
    EXPECT_TRUE(stop.Started()) << "the run stopped at " << stopped_at
                                << " s, before the stopping press";
    EXPECT_LT(stopped_at, song - 1) << "the show played to its end";
    EXPECT_EQ(s.PlayState, 0);
    // The stopping Space, held on, starts nothing.
    QElapsedTimer after;
    while (!stop.Done() || !after.isValid() || after.elapsed() < 300) {
      forms::DoEvents();
      Pass();
      if (stop.Done() && !after.isValid()) after.start();
      velkin::test::PumpUntil([] { return false; }, 0.01);
    }
    watch.stop();
    EXPECT_EQ(plays, 1) << "runs the keys started";
    EXPECT_FALSE(ran_again);
    forms::KeyState::Instance().Reset();
  }
}

}  // namespace

