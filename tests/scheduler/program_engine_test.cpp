// The scheduler's playback engine as the program binds it: the COM engine on a pseudo-terminal
// standing in for COM3, the compiled data a load hands over, and windows opened during a show.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "data_model/event_command.h"
#include "data_model/file.h"
#include "platform/app/app_paths.h"
#include "platform/app/file_io.h"
#include "platform/forms/message_pump.h"
#include "platform/forms/scripted_dialog_service.h"
#include "platform/media/audio_output.h"
#include "platform/media/wav_file_writer.h"
#include "platform/process/stop_signal.h"
#include "tests/scheduler/com_engine_fixture.h"
#include "scheduler/frm_main.h"
#include "tests/platform/media/media_fixtures.h"
#include "tests/scheduler/editor_window_fixture.h"
#include "tests/scheduler/schedule_fixture.h"
#include "tests/support/pty.h"
#include "tests/support/temp_home.h"
#include "tests/support/window_stacking.h"
#include "transport/adapter_assignment_file.h"
#include "vavoviruv/common/mod_parameters.h"
#include "vavoviruv/media/mod_audio_cache.h"
#include "vavoviruv/playback/playback_engine.h"
#include "vavoviruv/playback/serial_event_encoder.h"
#include "vavoviruv/transport_forms/frm_network_configuration.h"

namespace velkin::scheduler {
namespace {

TEST_F(ComEngineScheduler, ShowGreetsPlaysAndBeatsOnTheStoredPort) {
  frmMain f(StartOptions{});
  f.Show();
  ASSERT_FALSE(f.UsbEngine());
  ASSERT_TRUE(f.Runner().RunSequence(MakeSequence(songs, "blink", 2)));
  const Bytes got = com3.Read();
  Bytes opening;
  for (int i = 0; i < 7; ++i) opening.insert(opening.end(), kGreeting.begin(), kGreeting.end());
  opening.insert(opening.end(), kBeat.begin(), kBeat.end());
  ASSERT_GE(got.size(), opening.size());
  EXPECT_EQ(Bytes(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(opening.size())), opening);
  EXPECT_GE(Count(got, kBeat), 4u) << "a heartbeat every half second of the show";
  EXPECT_GE(UnitOnePackets(got), 15u) << "the show's 20 switchings";

  // Between shows the port stays open and the window's timer keeps the controllers alive.
  PumpFor(milliseconds(1300));
  EXPECT_GE(Count(com3.Read(), kBeat), 2u);
  f.Unload();
}

// The dialog the Settings menu opens, driven in place of a person.
struct ComDialogWindows : ProgramWindows {
  std::function<void(vavoviruv::frmNetworkConfiguration&)> act;
  void ShowComNetworks(forms::Form&, modCOMPorts::ComPorts& ports, forms::Timer* heartbeat,
                       vavoviruv::ShellDialogHost host) override {
    vavoviruv::frmNetworkConfiguration dialog(ports, std::move(host), heartbeat);
    dialog.Show();
    act(dialog);
    if (dialog.Loaded()) dialog.Unload();
  }
};

TEST_F(ComEngineScheduler, SerialNetworksAddsANetworkAndDoneStoresIt) {
  auto owned = std::make_unique<ComDialogWindows>();
  std::vector<std::string> lines;
  owned->act = [&](vavoviruv::frmNetworkConfiguration& d) {
    // The stored binding is listed as the load made it.
    ASSERT_EQ(d.lstNetworkDevices.ListCount(), 1);
    EXPECT_EQ(d.lstNetworkDevices.List(0), "Network 1; COM Port: 3; Data Rate: 56000");
    d.cmdAddNew_Click();
    ASSERT_EQ(d.cboAddNetworkNumber.Text(), "NET 2");
    d.cboAddCOMPort.set_ListIndex(6);  // COM 7
    EXPECT_NO_THROW(d.cmdAddNetworkNow_Click());
    for (int32_t i = 0; i < d.lstNetworkDevices.ListCount(); ++i)
      lines.push_back(d.lstNetworkDevices.List(i));
    d.cmdDone_Click();
  };
  frmMain f(StartOptions{}, std::move(owned));
  f.Show();
  f.mnuNetworkConfiguration->action()->trigger();
  EXPECT_EQ(lines, (std::vector<std::string>{"Network 1; COM Port: 3; Data Rate: 56000",
                                             "Network 2; COM Port: 7; Data Rate: 56000"}));
  // Done saved both bindings in the shared settings.
  transport::MMCommArray controls;
  modCOMPorts::ComPorts read(&controls);
  const fs::path home = app::ProgramFolder();
  modParameters::SettingsStore reader(home / modParameters::kFileName, home, {&read, {}, {}});
  vavoviruv::AppParameters p;
  reader.Load(p);
  EXPECT_EQ(read.CommPort(read.NetworkPortIndex(1)), 3);
  EXPECT_EQ(read.CommPort(read.NetworkPortIndex(2)), 7);
  f.Unload();
}

// The running item's editor, opened from the calendar in the middle of a show, leaves the show's
// frames flowing to the port while it stays open.
TEST_F(ComEngineScheduler, ItemEditorOpenedDuringAShowLeavesTheFramesFlowing) {
  const auto window = ShowNightWindow();
  frmMain& f = *window;
  f.Move(0, 0, 18000, 12000);
  f.Store().Put(test::SeasonItem());
  f.Store().SaveList("SEASON", {MakeSequence(songs, "blink", 2)});
  f.ShowMonth(2026, 11);
  const CalendarCell& today = f.Layout().cells.at(19);  // 20 November; the 1st is a Sunday
  ASSERT_EQ(today.labels.size(), 1u);
  const CalendarLabel label = today.labels[0];

  // Opened from the show's pump once its frames reach the port (a loaded machine may take
  // seconds to set the show up).
  Bytes before;
  poll_ = std::make_unique<QTimer>();
  poll_->setInterval(20);
  QObject::connect(poll_.get(), &QTimer::timeout, [&] {
    const Bytes got = com3.Read(0);
    before.insert(before.end(), got.begin(), got.end());
    if (UnitOnePackets(before) == 0) return;
    poll_->stop();
    f.ClickCalendarAt(label.x + 3, label.y + 3);
  });
  poll_->start();
  UnderWindow under;
  StopOnceFramesFlowUnderAWindow(f, under);
  f.cmdStart.set_Value(true);  // runs until Stop
  ASSERT_TRUE(under.seen) << "the editor never opened";
  EXPECT_GE(UnitOnePackets(under.heard), 8u)
      << "the show's frames stopped while the editor was open";
  EXPECT_GE(Count(under.heard, kBeat), 2u);
  f.Unload();
}

// A window the operator opens while a sequence's port and media are being started, from the
// set-up's pump: the show starts and its frames reach the port while the window is up.
TEST_F(ComEngineScheduler, AWindowOpenedDuringASequencesSetUpLeavesTheShowStarting) {
  struct Case {
    const char* name;
    std::function<void(frmMain&)> open;
  };
  const Case cases[] = {
      {"About", [](frmMain& f) { f.mnuAbout->action()->trigger(); }},
      {"Monitor Assignment", [](frmMain& f) { f.mnuVideoPlaybackSettings->action()->trigger(); }},
      {"New schedule item", [](frmMain& f) { f.mnuNewSchedule->action()->trigger(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto window = ShowNightWindow();
    frmMain& f = *window;
    ScheduleLitSeason(f);
    com3.Read(0);
    bool asked_in_set_up = false;
    poll_ = std::make_unique<QTimer>();
    poll_->setInterval(0);
    QObject::connect(poll_.get(), &QTimer::timeout, [&] {
      if (!f.SettingUpSequence()) return;
      poll_->stop();
      asked_in_set_up = true;
      c.open(f);
    });
    poll_->start();
    UnderWindow under;
    StopOnceFramesFlowUnderAWindow(f, under);
    f.cmdStart.set_Value(true);  // runs until Stop
    EXPECT_TRUE(asked_in_set_up);
    ASSERT_TRUE(under.seen) << "the window never opened";
    EXPECT_GE(UnitOnePackets(under.heard), 8u) << "the show did not start under the window";
    EXPECT_GE(Count(under.heard, kBeat), 2u);
    EXPECT_FALSE(f.Runner().Running());
    f.Unload();
  }
}

// A message box the user opens in the middle of a sequence runs its own loop inside the show's
// pump. The sequence ends while it is up: the next one starts and its frames reach the port
// although the box stays open, and the show goes on once the box is closed.
TEST_F(ComEngineScheduler, TheNextSequenceStartsUnderAMessageBoxOpenedDuringAShow) {
  const auto window = ShowNightWindow();
  frmMain& f = *window;
  ScheduleItem it;
  it.key = "SEASON";
  it.show_name = "Season";
  it.start_date = sys_days{year{2026} / 11 / 1};
  it.end_date = sys_days{year{2027} / 1 / 6};
  it.days.fill(true);
  it.start_minute = 18 * 60;
  it.end_minute = 18 * 60 + 15;
  f.Store().Put(it);
  const std::string first = MakeSequence(songs, "blink", 2);
  const std::string second = MakeSequence(songs, "wink", 2);
  f.Store().SaveList("SEASON", {first, second});

  bool second_started_under_box = false, box_returned = false;
  Bytes under_box;
  // Open from the show's pump, as a menu command would, halfway through the first sequence.
  WhenPlaying(f, first, [&] {
    QMessageBox box(QMessageBox::Information, "Velkin", "A message left open", QMessageBox::Ok);
    QTimer watch;
    watch.setInterval(20);
    const auto opened = steady_clock::now();
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (!second_started_under_box && f.lblSubStatus.Caption() == "Playing " + second) {
        second_started_under_box = true;
        com3.Read(0);  // the first sequence's tail and the change-over
        QTimer::singleShot(1000, [&] {
          under_box = com3.Read(0);
          box.done(0);
        });
      }
      if (steady_clock::now() - opened > seconds{8}) box.done(0);  // held: give up
    });
    watch.start();
    box.exec();
    box_returned = true;
    f.cmdStop.set_Value(true);
  });
  f.cmdStart.set_Value(true);  // runs until Stop
  EXPECT_TRUE(box_returned);
  EXPECT_TRUE(second_started_under_box) << "the show waited for the message box";
  EXPECT_GE(UnitOnePackets(under_box), 8u) << "no frames of the next sequence under the box";
  EXPECT_FALSE(f.Runner().Running());
  f.Unload();
}

// A stop signal while a message box is open over a show, as an unattended scheduler gets it from
// a service manager: the lights go off, and the box's loop, the run loop and the window end at
// once, without anyone closing the box.
TEST_F(ComEngineScheduler, AStopSignalUnderAMessageBoxTurnsTheLightsOffAndEndsEveryLoop) {
  const auto window = ShowNightWindow();
  frmMain& f = *window;
  const std::string lit = ScheduleLitSeason(f);
  process::StopSignal stop([&f] { f.Unload(); });  // as the program wires it

  bool box_opened = false;
  steady_clock::time_point requested{}, box_returned{};
  Bytes before;
  WhenPlaying(f, lit, [&] {
    QMessageBox box(QMessageBox::Information, "Velkin", "A message left open", QMessageBox::Ok);
    QTimer::singleShot(500, &box, [&] {
      before = com3.Read(0);
      requested = steady_clock::now();
      ::raise(SIGTERM);
    });
    QTimer::singleShot(8000, &box, [&] { box.done(0); });  // held: give up
    box_opened = true;
    box.exec();
    box_returned = steady_clock::now();
  });
  f.cmdStart.set_Value(true);  // runs until the run loop ends
  const auto run_returned = steady_clock::now();
  const Bytes after = com3.Read();
  ASSERT_TRUE(box_opened);
  EXPECT_LT(box_returned - requested, seconds{1}) << "the box waited for a person";
  EXPECT_LT(run_returned - requested, seconds{1}) << "the run loop waited under the box";
  EXPECT_FALSE(f.Runner().Running());
  EXPECT_FALSE(f.Loaded()) << "the window stayed after the stop request";
  const auto lit_bodies = UnitOneBodies(before);
  const auto off_bodies = UnitOneBodies(after);
  ASSERT_FALSE(lit_bodies.empty());
  ASSERT_FALSE(off_bodies.empty()) << "nothing sent after the stop request";
  EXPECT_NE(off_bodies.back(), lit_bodies.back()) << "the circuit was left on";
}

// Stop, or a stop signal as the program wires it, while a sequence's set-up greets its port: the
// sequence ends there. Its media used to start after the stop and play the sequence lit to its
// end (and a stop while the media started waited out the 10 s media start). The bound, 5 s,
// tells a stop taken at once, on a busy machine, from either.
TEST_F(ComEngineScheduler, AStopWhileASequenceIsSetUpEndsItAtOnceAndDark) {
  enum class By { kStopButton, kSignal };
  const Bytes off = UnitOneOffBody();
  for (const By by : {By::kStopButton, By::kSignal}) {
    SCOPED_TRACE(by == By::kSignal ? "a stop signal" : "Stop");
    const auto window = ShowNightWindow();
    frmMain& f = *window;
    const std::string lit = ScheduleLitSeason(f);
    std::optional<process::StopSignal> stop;
    if (by == By::kSignal) stop.emplace([&f] { f.Unload(); });  // as the program wires it
    com3.Read(0);
    const auto log_before = LogSize();

    // The greeting is the first the port hears of a run: the run is setting up.
    Bytes before;
    bool setting_up = false;
    steady_clock::time_point stopped{};
    QTimer watch;
    AtPump(watch, before, [&] { return !before.empty(); }, [&] {
      setting_up = f.Engine().Engine().RunSettingUp();
      stopped = steady_clock::now();
      if (by == By::kSignal) {
        ::raise(SIGTERM);
      } else {
        f.cmdStop.set_Value(true);
      }
    });
    f.cmdStart.set_Value(true);  // runs until stopped
    const auto returned = steady_clock::now();
    watch.stop();
    const Bytes after = com3.Read();

    ASSERT_NE(stopped, steady_clock::time_point{}) << "the port was never greeted";
    EXPECT_TRUE(setting_up);
    EXPECT_LT(returned - stopped, seconds{5}) << "the sequence went on after the stop";
    EXPECT_FALSE(f.Runner().Running());
    EXPECT_EQ(f.Loaded(), by != By::kSignal);
    // The greeting broke off (a signal is taken at the pump after it), and only the all-off of
    // the one circuit the show drives came after the stop.
    EXPECT_LT(Count(before, kGreeting) + Count(after, kGreeting), 7u);
    const auto bodies = UnitOneBodies(after);
    EXPECT_FALSE(bodies.empty()) << "no all-off";
    for (const Bytes& body : bodies) {
      EXPECT_EQ(body, off) << "the show went on after the stop";
    }
    const std::string log = LogSince(log_before);
    EXPECT_EQ(log.find("abandoned"), std::string::npos) << log;
    EXPECT_NE(log.find("stopped during its set-up"), std::string::npos) << log;
    if (f.Loaded()) f.Unload();
  }
}

// Settings > Kill Communications Servers during a show: the circuit goes off on its port before
// the stopper runs, nothing of the show follows it, and the status line says why.
TEST_F(ComEngineScheduler, KillCommunicationsServersMidShowLeavesTheLightsOff) {
  const auto window = ShowNightWindow();
  frmMain& f = *window;
  const std::string lit = ScheduleLitSeason(f);
  dialogs->AnswerMsgBox(forms::vbOK);  // the stopper's news

  Bytes before, at_stop, later;
  std::string sub_status;
  WhenPlaying(f, lit, [&] {
    before = com3.Read(0);
    f.mnuQuellport->action()->trigger();
    sub_status = f.lblSubStatus.Caption();
    // What was on its way, and the off; then two seconds of the show that would follow.
    QTimer::singleShot(300, [&] { at_stop = com3.Read(0); });
    QTimer::singleShot(2300, [&] {
      later = com3.Read(0);
      f.cmdStop.set_Value(true);
    });
  });
  f.cmdStart.set_Value(true);  // runs until Stop
  const auto lit_bodies = UnitOneBodies(before);
  const auto stop_bodies = UnitOneBodies(at_stop);
  ASSERT_FALSE(lit_bodies.empty()) << "the show never played";
  ASSERT_FALSE(stop_bodies.empty()) << "nothing sent at the stopper";
  EXPECT_NE(stop_bodies.back(), lit_bodies.back()) << "the circuit was left on";
  EXPECT_TRUE(UnitOneBodies(later).empty()) << "the show went on after the stopper";
  EXPECT_EQ(sub_status, modPlayback::kOutputStoppedStatus);
  f.Unload();
}

// Saving a schedule item during a show, its media check converting a video for seconds: the
// show's frames keep flowing, and its status is back once the save is done.
TEST_F(ComEngineScheduler, SavingAnItemDuringAShowKeepsTheFramesAndTheShowsStatus) {
  const auto window = ShowNightWindow();
  frmMain& f = *window;
  f.Store().Put(test::SeasonItem());
  const std::string blink = MakeSequence(songs, "blink", 30);
  f.Store().SaveList("SEASON", {blink});
  // Another item, whose film is not cached yet.
  const fs::path film = songs / "film.avi";
  media::test::EncodeCounterVideo(film, "avi", "mpeg4", "pcm_s16le", 20.0);
  const ScheduleItem other = test::EveryDay("FILM", "Film night", sys_days{year{2027} / 2 / 1},
                                            sys_days{year{2027} / 2 / 28}, 20 * 60, 21 * 60);
  f.Store().Put(other);
  f.Store().SaveList("FILM",
                     {test::WriteSequenceHeader(songs / "film.qvs", "Film", film.string())});

  bool saved = false;
  milliseconds save_took{};
  Bytes during;
  std::string status, sub_status;
  WhenPlaying(f, blink, [&] {
    test::WhenEditorShown(f, [&](frmScheduleItem& e) {
      com3.Read(0);
      const auto t0 = steady_clock::now();
      e.cmdSave.set_Value(true);
      save_took = duration_cast<milliseconds>(steady_clock::now() - t0);
      during = com3.Read(0);
      saved = !e.Visible();
      status = f.lblStatus.Caption();
      sub_status = f.lblSubStatus.Caption();
      f.cmdStop.set_Value(true);
    });
    f.OpenItem("FILM");
  });
  f.cmdStart.set_Value(true);  // runs until Stop
  ASSERT_TRUE(saved);
  EXPECT_TRUE(modAudioCache::IsMediaCached(film.string()));
  ASSERT_GE(save_took, milliseconds{300}) << "the check was too quick to show anything";
  EXPECT_GE(UnitOnePackets(during), static_cast<size_t>(save_took.count() / 100 / 2))
      << "the show's frames stopped during the " << save_took.count() << " ms save";
  EXPECT_EQ(status, "Show Running: \"Season\"");
  EXPECT_EQ(sub_status, "Playing " + blink);
  f.Unload();
}

// A load takes the compiled bytes it made, whatever another program (an editor saving in the
// same folder) writes to "composed.tmp" meanwhile.
TEST(SchedulerEngine, LoadHandsOverItsOwnCompiledBytes) {
  setenv("VELKIN_AUDIO_OUTPUT", "null", 1);
  const fs::path dir = test::FreshDir("songs");
  const std::string mine = MakeSequence(dir, "mine", 1);
  media::MediaPlayer player(media::CreateAudioOutput());
  ProgramSequenceEngine engine(EngineWindow{}, true, player);
  const Bytes want = engine.Load(mine).composed;
  ASSERT_EQ(want, app::ReadFileBytes(app::ProgramFolder() / "composed.tmp"));
  ASSERT_EQ(want.size() % 40, 0u);
  ASSERT_GE(want.size(), 400u);

  const fs::path composed = app::ProgramFolder() / "composed.tmp";
  const fs::path temp = app::ProgramFolder() / "theirs.part";
  std::atomic<bool> stop{false};
  std::thread editor([&] {
    const std::string theirs(80, '\x5A');
    while (!stop) {
      std::ofstream(temp, std::ios::binary) << theirs;
      std::rename(temp.c_str(), composed.c_str());
    }
  });
  for (int i = 0; i < 20; ++i) {
    const Bytes got = engine.Load(mine).composed;
    EXPECT_TRUE(got == want) << "load " << i << " handed over " << got.size() << " other bytes";
  }
  stop = true;
  editor.join();
}

}  // namespace
}  // namespace velkin::scheduler
