/*
 * Drives the short editor timers, the editor loop and the outside-program wrapper with real timers
 * and threads, then checks which calls came out, how often and on which thread. The fakes append
 * to one shared log, so a test can compare order across interfaces. Ticks and posted calls are
 * delivered while the test thread pumps messages, so a test waits by pumping.
 */
#include "vavoviruv/editing/small_timers.h"

#include <gtest/gtest.h>

#include "platform/app/app_paths.h"
#include "platform/forms/message_pump.h"
#include "tests/vavoviruv/editing/editing_fakes.h"
#include "vavoviruv/editing/editor_loop.h"
#include "vavoviruv/editing/outside_programs.h"

#include <thread>

namespace vavoviruv {
namespace {

namespace forms = velkin::forms;

// Pumps messages for `ms` milliseconds.
void PumpFor(uint32_t ms) {
  const uint32_t end = velkin::app::TickCountMs() + ms;
  // A handler run inside DoEvents can outlast the deadline, so the pump may take longer than ms;
  // with 0 nothing is pumped at all.
  while (velkin::app::TickCountMs() < end) {
    forms::DoEvents();
    velkin::app::SleepMs(1);
  }
}

class FakeWindow : public ChannelPreview, public Heartbeat, public HostWindow {
 public:
  explicit FakeWindow(std::vector<std::string>& log) : log_(log) {}
  void ClearDisplay() override { log_.push_back("ClearDisplay"); }
  void ReloadPicture() override { log_.push_back("ReloadPicture"); }
  void ResizePreviewPicture() override { log_.push_back("ResizePreviewPicture"); }
  void DrawChannelPreview(int32_t ch, bool data) override {
    log_.push_back("DrawChannelPreview " + std::to_string(ch) + (data ? " data" : ""));
  }
  void ShowBackBuffer() override { log_.push_back("ShowBackBuffer"); }
  void SendHeartbeats() override { log_.push_back("Heartbeats"); }
  void ResetApp() override { log_.push_back("ResetApp"); }
  void SetSubStatus(std::string_view) override {}
  bool SerialPortExists(int32_t) const override { return false; }
  bool SerialPortOpen(int32_t) const override { return false; }
  void SetSerialPortOpen(int32_t, bool) override {}
  void SetDocumentAutoRefresh(bool) override {}
  int32_t UndoCount() const override { return 0; }
  void Undo() override {}

 private:
  std::vector<std::string>& log_;
};

class SmallTimersTest : public ::testing::Test {
 protected:
  // Members are built from top to bottom: f must exist before w borrows its log, and timers comes
  // last because it is handed all three.
  EditorState s;
  testing::FakeEditor f;
  FakeWindow w{f.log};
  SmallTimers timers{s, {f, w, w, w}};
};

TEST_F(SmallTimersTest, OneShotArmedThreeTimesRunsOnce) {
  // Long beside the pumps between the arms, which a busy machine can stretch well past 5 ms.
  forms::Timer tmrRefreshGrid(200, false);
  ConnectOneShot(tmrRefreshGrid, "test", [&] { timers.tmrRefreshGrid_Timer(); });
  for (int i = 0; i < 3; ++i) {
    // Each arm is meant to fall well inside the 200 ms interval of the one before, so three
    // requests collapse into a single tick.
    tmrRefreshGrid.set_Enabled(true);
    PumpFor(5);
  }
  // 600 ms covers three intervals, so a timer that stayed enabled after its first tick would push
  // the count past 1.
  PumpFor(600);
  EXPECT_EQ(f.Count("RefreshGrid -1"), 1);
  EXPECT_FALSE(tmrRefreshGrid.Enabled());
}

TEST_F(SmallTimersTest, RefreshGridRequestIsDroppedDuringALoadOrLightDrawing) {
  // The two flags are raised one at a time, so each must be enough by itself to drop the request.
  s.FileBusy = true;
  timers.tmrRefreshGrid_Timer();
  s.FileBusy = false;
  s.InDrawingMode = true;
  timers.tmrRefreshGrid_Timer();
  EXPECT_TRUE(f.log.empty());
  s.InDrawingMode = false;
  timers.tmrRedraw_Timer();  // the short redraw timer has no such guard
  EXPECT_EQ(f.Count("RefreshGrid -1"), 1);
}

TEST_F(SmallTimersTest, PreviewRedrawDrawsTheContextChannel) {
  s.ContextChannel = 4;
  timers.tmrRedrawPreview_Timer();
  // The whole log is compared, so an extra call or a changed order fails too: the display is
  // cleared before the channel is drawn, and the back buffer is shown last.
  EXPECT_EQ(f.log, (std::vector<std::string>{"ClearDisplay", "ReloadPicture",
                                             "ResizePreviewPicture", "DrawChannelPreview 4 data",
                                             "ShowBackBuffer"}));
}

TEST_F(SmallTimersTest, HeartbeatRepeatsAndResetRunsOnce) {
  forms::Timer tmrHeartbeatTimer(10, true);
  forms::Timer tmrResetApp(10, true);
  ConnectRepeating(tmrHeartbeatTimer, "test", [&] { timers.tmrHeartbeatTimer_Timer(); });
  ConnectOneShot(tmrResetApp, "test", [&] { timers.tmrResetApp_Timer(); });
  PumpFor(80);
  // About eight intervals fit in 80 ms; asking for just two leaves room for a slow machine, while
  // the one-shot count must be exact.
  EXPECT_GE(f.Count("Heartbeats"), 2);
  EXPECT_EQ(f.Count("ResetApp"), 1);
}

// A pass that pumps messages (a grid press in light drawing, waiting for a dialog) lets other
// timers tick but never starts a second pass inside itself.
TEST_F(SmallTimersTest, DoEventsInsideAPassDeliversOtherTicksButNoSecondPass) {
  PointerFeedback pointer{s, {f, f, f, f, f, f, f}};
  EditorLoop loop{s, {f, f, f, f, f, f, f, pointer}};
  forms::Timer Timer1(5, true);
  forms::Timer other(5, true);
  int other_ticks = 0;
  Timer1.Tick.Connect([&] { loop.Timer1_Timer(); });
  other.Tick.Connect([&] { ++other_ticks; });

  int steps = 0;
  int nested = 0;
  f.on_tool_step = [&] {
    ++steps;
    if (steps > 1) return;
    const int before = other_ticks;
    PumpFor(60);
    // steps was 1 when the pump began, so a pass started inside it would make this at least 2 - 1
    // = 1.
    nested = steps - 1;
    EXPECT_GT(other_ticks, before);
  };
  // The pass from the grid's mouse handler, not from Timer1: only the loop's own guard can
  // keep Timer1 out.
  s.CurrentTool = tool::kDrawLights;
  s.DrawingStyle = drawing::kShapeChosen;
  Timer1.set_Enabled(false);
  Timer1.set_Enabled(true);
  pointer.EDITOR_DISPLAY_MouseDown(1, [&] {
    s.DrawingStyle = 1;
    loop.RunPassNow();
  });
  EXPECT_EQ(nested, 0);
  // One step belongs to the mouse pass, so a second shows that the guard was released when that
  // pass ended.
  PumpFor(30);
  EXPECT_GT(steps, 1) << "Timer1 runs passes again afterwards";
}

// A stopper's exit arrives on the reaping thread; the box about it must open on the window's.
TEST(OutsideProgramsTest, StopperExitReachesTheWindowThread) {
  struct ThreadLauncher : modPlayback::ProgramLauncher {
    bool StartServer(const std::string&, const std::vector<std::string>&,
                     velkin::process::ReadyNotice&) override {
      return false;
    }
    bool StartStopper(const std::vector<std::string>& args,
                      std::function<void(int32_t)> on_exit) override {
      seen_args = args;
      reaper = std::thread([on_exit] { on_exit(0); });
      return true;
    }
    bool StopperRunning() const override { return false; }
    std::vector<std::string> seen_args;
    // Must be joined before the launcher is destroyed, since destroying a joinable std::thread
    // ends the program.
    std::thread reaper;
  } launcher;
  InstalledOutsidePrograms programs(launcher, PostToUiThread);
  const auto ui = std::this_thread::get_id();
  std::thread::id ran_on;
  int runs = 0;
  ASSERT_TRUE(programs.StartStopper({"-silent"}, [&](int32_t code) {
    EXPECT_EQ(code, 0);
    ran_on = std::this_thread::get_id();
    ++runs;
  }));
  // After the join the exit callback has returned, so a count still at 0 shows the call was
  // queued, not run; the pump below then delivers it.
  launcher.reaper.join();
  EXPECT_EQ(runs, 0) << "not on the reaping thread";
  PumpFor(20);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(ran_on, ui);
  EXPECT_EQ(launcher.seen_args, (std::vector<std::string>{"-silent"}));

  EXPECT_FALSE(programs.StartProgram("sh")) << "a bare name is never looked up";
}

}  // namespace
}  // namespace vavoviruv
