// The window manager's close aimed at the audience's video output (Alt+F4 on it, or the small
// window's close box): the output is put away and nothing else happens. The show plays on with its
// lights, the program runs, the next video sequence brings the output back, and the log has no
// line for it.

#include <QMouseEvent>
#include <sstream>
#include <string>
#include <vector>

#include "tests/scheduler/com_engine_fixture.h"
#include "vavoviruv/media/frm_video.h"

namespace velkin::scheduler {
namespace {

// A click on the full-screen video, as the operator's mouse gives it.
void ClickOn(QWidget* video) {
  const QPointF at(video->width() / 2.0, video->height() / 2.0);
  QMouseEvent press(QEvent::MouseButtonPress, at, video->mapToGlobal(at), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(video, &press);
}

// The log's lines that tell of a stop.
std::vector<std::string> StopLines(const std::string& log) {
  std::vector<std::string> out;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    if (line.find("stopped") != std::string::npos) out.push_back(line);
  }
  return out;
}

TEST_F(ComEngineScheduler, TheWindowManagersCloseOfTheOutputPutsItAwayAndTheShowPlaysOn) {
  const fs::path film = songs / "film.avi";
  media::test::EncodeCounterVideo(film, "avi", "mpeg4", "pcm_s16le", 5.0);
  const std::string first = MakeSequence(songs, "first", 5, true, film);
  const std::string second = MakeSequence(songs, "second", 5, true, film);
  const struct {
    const char* name;
    bool small;  // closed as the small framed window a click on the full-screen output makes
  } cases[] = {
      {"the full-screen output", false},
      {"the small window", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto window = ShowNightWindow();
    frmMain& f = *window;
    f.Store().Put(test::SeasonItem());
    f.Store().SaveList("SEASON", {first, second});
    frmVideo& output = f.Video().Form();
    const auto log_before = LogSize();

    enum Phase { kWaitFirst, kWaitSmall, kClosed, kWaitShownAgain, kDone } phase = kWaitFirst;
    bool hidden = false, running = false, loaded = false, full_screen_again = false;
    Bytes after_close;
    steady_clock::time_point due{};
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
      const std::string sub = f.lblSubStatus.Caption();
      switch (phase) {
        case kWaitFirst:
          if (sub != "Playing " + first || !output.Visible() || !output.FullScreen()) return;
          if (c.small) {
            ClickOn(output.pbxVideo);
            phase = kWaitSmall;
            return;
          }
          break;
        case kWaitSmall:
          if (output.FullScreen() || !output.Visible()) return;
          break;
        case kClosed:
          if (steady_clock::now() < due) return;
          // A moment after the close: what the close set going has run.
          running = f.Runner().Running();
          loaded = f.Loaded();
          com3.Read(0);  // what came before
          phase = kWaitShownAgain;
          return;
        case kWaitShownAgain: {
          const Bytes got = com3.Read(0);
          after_close.insert(after_close.end(), got.begin(), got.end());
          if (sub != "Playing " + second || !output.Visible()) return;
          full_screen_again = output.FullScreen();
          phase = kDone;
          watch.stop();
          f.cmdStop.set_Value(true);
          return;
        }
        case kDone:
          return;
      }
      output.widget()->close();  // as the window manager asks
      hidden = !output.Visible();
      due = steady_clock::now() + milliseconds{500};
      phase = kClosed;
    });
    watch.start();
    QTimer give_up;  // the moment never came: end the run all the same
    give_up.setSingleShot(true);
    QObject::connect(&give_up, &QTimer::timeout, [&f] {
      if (f.Loaded()) f.cmdStop.set_Value(true);
    });
    give_up.start(120000);
    f.cmdStart.set_Value(true);  // runs until stopped
    give_up.stop();
    watch.stop();

    ASSERT_GE(phase, kClosed) << "the output was never closed";
    EXPECT_TRUE(hidden) << "the output stayed up";
    EXPECT_TRUE(running) << "the show ended";
    EXPECT_TRUE(loaded) << "the program closed";
    EXPECT_TRUE(f.Loaded());
    EXPECT_EQ(phase, kDone) << "the next video sequence did not bring the output back";
    EXPECT_TRUE(full_screen_again) << "the output came back small";
    EXPECT_GE(UnitOnePackets(after_close), 10u) << "the lights stopped with the output";
    // Only the Stop button stopped anything.
    const std::string log = LogSince(log_before);
    EXPECT_EQ(log.find("video output"), std::string::npos) << log;
    const std::vector<std::string> stops = StopLines(log);
    ASSERT_EQ(stops.size(), 1u) << log;
    EXPECT_NE(stops[0].find("by the Stop button"), std::string::npos) << log;
    if (f.Loaded()) f.Unload();
  }

  // No show: the output is only put away too.
  const auto idle = ShowNightWindow();
  frmVideo& idle_output = idle->Video().Form();
  idle->Video().Show();
  ASSERT_TRUE(idle_output.Visible());
  idle_output.widget()->close();
  PumpFor(milliseconds{200});
  EXPECT_FALSE(idle_output.Visible());
  EXPECT_TRUE(idle->Loaded());
  idle->Unload();
}

}  // namespace
}  // namespace velkin::scheduler
