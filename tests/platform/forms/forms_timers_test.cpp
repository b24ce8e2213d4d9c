#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>
#include <vector>

#include "platform/forms/form.h"
#include "platform/forms/message_pump.h"
#include "platform/forms/timer.h"

namespace velkin::forms {
namespace {

void PumpFor(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    DoEvents();
    Sleep(1);
  }
}

// The handler pumps messages for longer than the interval: ticks falling due meanwhile are
// dropped instead of running the handler inside itself.
TEST(Timer, HandlerDoesNotReenterWhilePumping) {
  Timer t(5, true);
  int depth = 0, max_depth = 0, ticks = 0;
  t.Tick.Connect([&] {
    ++ticks;
    max_depth = std::max(max_depth, ++depth);
    PumpFor(40);
    --depth;
  });
  PumpFor(150);
  t.set_Enabled(false);
  EXPECT_GE(ticks, 2);
  EXPECT_EQ(max_depth, 1);
}

TEST(Timer, OneShotPatternAndZeroInterval) {
  Timer shot(20, true);
  int fired = 0;
  shot.Tick.Connect([&] {
    shot.set_Enabled(false);
    ++fired;
  });
  Timer idle(0, true);
  int idle_fired = 0;
  idle.Tick.Connect([&] { ++idle_fired; });
  PumpFor(100);
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(idle_fired, 0) << "interval 0 never ticks";
}

TEST(Timer, HandlerMayDeleteItsOwnTimer) {
  auto t = std::make_unique<Timer>(5, true);
  int fired = 0;
  t->Tick.Connect([&] {
    ++fired;
    t.reset();
  });
  PumpFor(60);
  EXPECT_EQ(fired, 1);
}

class ProbeForm : public Form {
 public:
  int loads = 0;
  int16_t cancel_query = 0;
  std::vector<int16_t> modes;

 protected:
  void Form_Load() override { ++loads; }
  void Form_QueryUnload(int16_t& cancel, int16_t mode) override {
    modes.push_back(mode);
    cancel = cancel_query;
  }
};

TEST(Form, QueryUnloadCanRefuseCloseBoxAndCode) {
  ProbeForm f;
  f.Show();
  EXPECT_EQ(f.loads, 1);
  f.cancel_query = 1;
  f.widget()->close();  // the close box
  EXPECT_TRUE(f.Visible());
  EXPECT_FALSE(f.Unload());
  EXPECT_TRUE(f.Loaded());
  f.cancel_query = 0;
  EXPECT_TRUE(f.Unload());
  EXPECT_FALSE(f.Visible());
  EXPECT_FALSE(f.Loaded());
  EXPECT_EQ(f.modes, (std::vector<int16_t>{vbFormControlMenu, vbFormCode, vbFormCode}));
  f.Show();
  EXPECT_EQ(f.loads, 2) << "showing an unloaded form loads it again";
  f.Unload();
}

TEST(Form, ModalShowReturnsWhenTheFormCloses) {
  ProbeForm owner, dialog;
  owner.Show();
  bool ran_inside = false;
  QTimer::singleShot(20, [&] {
    ran_inside = dialog.Visible();
    dialog.widget()->close();
  });
  dialog.Show(vbModal, &owner);
  EXPECT_TRUE(ran_inside) << "events run while the modal form is up";
  EXPECT_FALSE(dialog.Visible());
  EXPECT_FALSE(dialog.Loaded());
  owner.Unload();
}

// The wait of an idle loop: an event that arrives ends it (a posted call and a due timer both
// run inside it), and with nothing to do it still returns once its bound passes.
TEST(WaitForEvents, EndsAtTheFirstEventOrItsBound) {
  bool posted = false;
  QTimer::singleShot(0, [&] { posted = true; });
  QElapsedTimer t;
  t.start();
  while (!posted && t.elapsed() < 60'000) WaitForEvents(60'000);
  EXPECT_TRUE(posted);
  EXPECT_LT(t.elapsed(), 30'000) << "the call waited out its bound although an event came";

  Timer tick(20, true);
  int ticks = 0;
  tick.Tick.Connect([&] { ++ticks; });
  t.restart();
  while (ticks < 2 && t.elapsed() < 60'000) WaitForEvents(60'000);
  tick.set_Enabled(false);
  EXPECT_GE(ticks, 2);

  // Nothing at all to do: the bound ends the wait.
  WaitForEvents(5);
  WaitForEvents(0);
}

}  // namespace
}  // namespace velkin::forms
