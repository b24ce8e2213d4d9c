#include "scheduler/frm_main.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "platform/app/app_paths.h"
#include "platform/forms/message_pump.h"
#include "platform/forms/scripted_dialog_service.h"
#include "platform/gdi/colour.h"
#include "platform/process/stop_signal.h"
#include "platform/timing/manual_clock.h"
#include "tests/platform/media/media_fixtures.h"

namespace velkin::scheduler {
namespace {
using namespace std::chrono;

ScheduleItem Season(std::string key, std::string name) {
  ScheduleItem it;
  it.key = std::move(key);
  it.show_name = std::move(name);
  it.start_date = sys_days{year{2015} / 2 / 1};
  it.end_date = sys_days{year{2015} / 2 / 28};
  it.days.fill(true);
  it.start_minute = 18 * 60;
  it.end_minute = 23 * 60;
  return it;
}

TEST(SchedulerWindow, StartsIdleShowsTheMonthAndNavigates) {
  auto dialogs = std::make_shared<forms::ScriptedDialogService>();
  forms::ScopedDialogService scope(dialogs);
  frmMain f(StartOptions{});
  f.Show();
  EXPECT_EQ(f.Caption(), "Quintara (Velkin Scheduler)");
  EXPECT_EQ(f.lblStatus.Caption(), "Scheduler Stopped");
  EXPECT_TRUE(f.cmdStart.Enabled());
  EXPECT_FALSE(f.cmdStop.Enabled());
  EXPECT_TRUE(std::filesystem::exists(app::ProgramFolder() / "Shows" / "quintara.dat"));

  f.Store().Put(Season("A1", "Winter Lights"));
  f.ShowMonth(2015, 2);
  ASSERT_EQ(f.Layout().cells.size(), 35u);
  ASSERT_FALSE(f.Layout().cells[3].labels.empty());
  EXPECT_EQ(f.Layout().cells[3].labels[0].text.substr(0, 10), "6 pm-11 pm");

  // One redraw per arrow, across the year both ways.
  f.ShowMonth(2011, 12);
  int before = f.RepaintCount();
  f.NextMonth();
  EXPECT_EQ(f.cboMonth.ListIndex(), 0);
  EXPECT_EQ(f.cboYear.Text(), "2012");
  EXPECT_EQ(f.RepaintCount(), before + 1);
  f.PrevMonth();
  EXPECT_EQ(f.cboYear.Text(), "2011");
  EXPECT_EQ(f.RepaintCount(), before + 2);
  // Before January 2000 there is no year to show: nothing is drawn.
  f.ShowMonth(2000, 1);
  before = f.RepaintCount();
  f.PrevMonth();
  EXPECT_EQ(f.cboYear.ListIndex(), -1);
  EXPECT_EQ(f.RepaintCount(), before);
  // December 2100 is the last month.
  f.ShowMonth(2100, 12);
  f.NextMonth();
  EXPECT_EQ(f.cboMonth.ListIndex(), 11);
  EXPECT_EQ(f.cboYear.Text(), "2100");

  f.ShowMonth(2015, 2);
  f.widget()->grab().save("/tmp/scheduler_window.png");
  f.Unload();
}

// Today's cell is tinted with the mask pen: the picture's colour AND (255, 238, 238), so an
// ordinary day turns (255, 238, 224) and a grey day of the next month stays grey.
TEST(SchedulerWindow, TodayTintMasksTheCellColour) {
  auto dialogs = std::make_shared<forms::ScriptedDialogService>();
  forms::ScopedDialogService scope(dialogs);
  struct Case { const char* today; size_t cell; int32_t want; const char* what; } cases[] = {
      {"2015-02-10 12:00:00", 9, gdi::RGB(255, 238, 224), "an ordinary day"},
      {"2015-03-01 12:00:00", 28, gdi::RGB(204, 204, 204), "a grey day"},
  };
  for (const auto& c : cases) {
    setenv("VELKIN_TEST_LOCAL_TIME", c.today, 1);
    frmMain f(StartOptions{});
    f.Show();
    f.ShowMonth(2015, 2);
    const CalendarCell& cell = f.Layout().cells.at(c.cell);
    ASSERT_TRUE(cell.today) << c.what;
    EXPECT_EQ(f.pbxCalendar.surface().Point(cell.x1 - 5, cell.y1 - 5), c.want) << c.what;
    f.Unload();
  }
  unsetenv("VELKIN_TEST_LOCAL_TIME");
}

// Left open over midnight, the window moves the tint to the new day by itself.
TEST(SchedulerWindow, TodayTintMovesAtMidnight) {
  auto dialogs = std::make_shared<forms::ScriptedDialogService>();
  forms::ScopedDialogService scope(dialogs);
  timing::ManualClock ticks;
  auto wall = std::make_unique<MonotonicSchedulerClock>(
      ticks, ToInstant(local_days{year{2015} / 2 / 10} + hours{23} + minutes{59} + seconds{58}));
  frmMain f(StartOptions{});
  f.UseClock(std::move(wall));
  f.Show();
  f.ShowMonth(2015, 2);
  ASSERT_TRUE(f.Layout().cells.at(9).today);
  ticks.AdvanceSeconds(2);  // midnight
  for (int i = 0; i < 3000 && !f.Layout().cells.at(10).today; ++i) {
    forms::DoEvents();
    forms::Sleep(10);
  }
  const auto& cells = f.Layout().cells;
  ASSERT_TRUE(cells.at(10).today);
  EXPECT_FALSE(cells.at(9).today);
  const gdi::Surface& s = f.pbxCalendar.surface();
  EXPECT_EQ(s.Point(cells[10].x1 - 5, cells[10].y1 - 5), gdi::RGB(255, 238, 224));
  EXPECT_EQ(s.Point(cells[9].x1 - 5, cells[9].y1 - 5), gdi::RGB(255, 255, 240));
  f.Unload();
}

// "Show Video Output" shows the picture too while a video sequence runs; after a song, or with
// the video stopped, only the window.
TEST(SchedulerWindow, ShowVideoOutputShowsTheRunningVideo) {
  auto dialogs = std::make_shared<forms::ScriptedDialogService>();
  forms::ScopedDialogService scope(dialogs);
  const auto film = app::ProgramFolder() / "counter.avi";
  media::test::EncodeCounterVideo(film, "avi", "mpeg4", "", 4.0);
  struct Case { const char* av_file; bool run; bool picture; } cases[] = {
      {"C:\\Shows\\Tree.WMV", true, true},
      {"/shows/carol.mp3", true, false},
      {"/shows/tree.avi", false, false},
  };
  frmMain f(StartOptions{});
  f.Show();
  for (const auto& c : cases) {
    frmVideo& v = f.Video().Form();
    f.Video().RenderFile(film);
    v.pbxVideo->setVisible(false);  // as the run loop leaves it for a song
    if (c.run) v.Player().Run();
    f.Engine().Playback().AVFile = c.av_file;
    f.mnuShowVideoForm->action()->trigger();
    EXPECT_TRUE(v.Visible()) << c.av_file;
    EXPECT_EQ(v.pbxVideo->isVisible(), c.picture) << c.av_file;
    f.Video().StopMedia();
  }
  f.Unload();
}

// Playback settings open over the scheduler's window, as its other dialogs do, each time they
// are opened anew; at the screen's corner they opened away from it.
TEST(SchedulerWindow, PlaybackSettingsOpenCentredOverTheWindow) {
  auto dialogs = std::make_shared<forms::ScriptedDialogService>();
  forms::ScopedDialogService scope(dialogs);
  frmMain f(StartOptions{});
  f.Show();
  f.widget()->setGeometry(120, 60, 660, 520);
  forms::DoEvents();
  const QPoint centre = f.widget()->frameGeometry().center();
  for (int showing = 1; showing <= 2; ++showing) {
    SCOPED_TRACE(showing);
    f.mnuConfigurePlayback->action()->trigger();
    forms::DoEvents();
    QWidget* settings = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->isVisible() && w->windowTitle() == "Playback Settings") settings = w;
    }
    ASSERT_NE(settings, nullptr);
    const QRect screen = settings->screen()->availableGeometry();
    const QRect frame = settings->frameGeometry();
    EXPECT_TRUE(screen.contains(frame));
    // Centred, unless the screen's edge holds it back.
    if (frame.left() > screen.left() && frame.right() < screen.right()) {
      EXPECT_NEAR(frame.center().x(), centre.x(), 2);
    }
    if (frame.top() > screen.top() && frame.bottom() < screen.bottom()) {
      EXPECT_NEAR(frame.center().y(), centre.y(), 2);
    }
    EXPECT_NE(frame.topLeft(), screen.topLeft()) << "at the screen's corner";
    settings->close();
    forms::DoEvents();
  }
  f.Unload();
}

// "/test=" with a sequence that cannot be loaded rests 2 s under its skip text. A stop signal
// in that rest, with a message box open over it or none, is a stop of the sequence as on the
// run loop's path: the request holds, the rest is left and the window goes, without the rest
// being waited out (its nine slices left would take at least 1.8 s).
TEST(SchedulerWindow, AStopSignalEndsTheTestSequencesSkipRestWithOrWithoutABox) {
  auto dialogs = std::make_shared<forms::ScriptedDialogService>();
  forms::ScopedDialogService scope(dialogs);
  for (const bool under_box : {true, false}) {
    SCOPED_TRACE(under_box ? "under a box" : "no box");
    StartOptions options;
    options.test_path = (app::ProgramFolder() / "No Such Show.qvs").string();
    frmMain f(options);
    bool stopped = false, held = false;
    steady_clock::time_point requested{};
    process::StopSignal stop([&] {  // as the program wires it
      f.Unload();
      held = f.Runner().StopRequested();
      stopped = true;
    });
    auto request = [&] {
      requested = steady_clock::now();
      ::raise(SIGTERM);
    };
    bool in_rest = false;
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (in_rest || f.lblSubStatus.Caption().find("will be skipped") == std::string::npos) return;
      in_rest = true;
      watch.stop();
      if (!under_box) return request();
      QMessageBox box(QMessageBox::Information, "Quintara", "Left open", QMessageBox::Ok);
      QTimer::singleShot(100, &box, request);
      QTimer::singleShot(8000, &box, [&] { box.done(0); });  // held: give up
      box.exec();
    });
    watch.start();
    f.Show();  // plays the test sequence before it returns
    const auto returned = steady_clock::now();
    ASSERT_TRUE(in_rest);
    ASSERT_TRUE(stopped);
    EXPECT_TRUE(held) << "the stop request did not reach the sequence";
    EXPECT_LT(returned - requested, milliseconds{1400}) << "the rest was waited out";
    for (const auto until = steady_clock::now() + seconds{10};
         f.Loaded() && steady_clock::now() < until;) {
      forms::WaitForEvents(50);
    }
    EXPECT_FALSE(f.Loaded()) << "the window stayed after the stop request";
  }
}

// Stop from the button, Run > Stop Scheduler, File > Exit and the window manager's close, between
// shows: the log's one line names the command the operator used, so a log read next morning tells
// which of them ended the night.
TEST(SchedulerWindow, TheLogNamesTheCommandThatStoppedTheScheduler) {
  auto dialogs = std::make_shared<forms::ScriptedDialogService>();
  forms::ScopedDialogService scope(dialogs);
  const std::filesystem::path log_path = app::ProgramFolder() / "velkin.log";
  const struct {
    const char* why;
    std::function<void(frmMain&)> stop;
  } cases[] = {
      {"the Stop button", [](frmMain& f) { f.cmdStop.set_Value(true); }},
      {"Run > Stop Scheduler", [](frmMain& f) { f.mnuStopScheduler->Click.Raise(); }},
      {"File > Exit", [](frmMain& f) { f.mnuExit->Click.Raise(); }},
      // Alt+F4 or the title bar's close: the window manager asks the window to close.
      {"closing the window", [](frmMain& f) { f.widget()->close(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    std::filesystem::remove(log_path);
    frmMain f(StartOptions{});  // no show is scheduled: the run waits between shows
    f.Show();
    bool stopped = false;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (!f.Runner().Running()) return;
      watch.stop();
      stopped = true;
      c.stop(f);
    });
    watch.start();
    f.cmdStart.set_Value(true);  // runs until stopped
    watch.stop();
    ASSERT_TRUE(stopped);
    EXPECT_FALSE(f.Runner().Running());
    std::ifstream in(log_path, std::ios::binary);
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string line = std::string("Scheduler: stopped by ") + c.why + " between shows at ";
    EXPECT_EQ(log.rfind("Scheduler: stopped by "), log.find(line)) << log;
    EXPECT_NE(log.find(line), std::string::npos) << log;
    if (f.Loaded()) f.Unload();
  }
}

}  // namespace
}  // namespace velkin::scheduler
