// A command that leaves the document in place acts while a run plays, and the run plays on what
// it compiled: Save compiles the show again, the edits change the events and the channels, the
// dialogs open over the run. None of it may change or free what the run reads.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "platform/forms/message_pump.h"
#include "tests/support/temp_home.h"
#include "tests/vavoviruv/document/play_window_fixture.h"
#include "tests/vavoviruv/document/window_driver.h"
#include "vavoviruv/document/frm_main.h"
#include "vavoviruv/playback/playback_state.h"

namespace {

namespace forms = velkin::forms;
using Clock = std::chrono::steady_clock;
using velkin::test::PlayWindow;

struct PlayingCommand {
  const char* name;
  // What the command needs of the dialogs, given before it.
  std::function<void(PlayWindow&, const std::filesystem::path& other)> answers;
  // The command, given from the run's pump as a click or a key would.
  std::function<void(PlayWindow&)> give;
  // A file the command writes.
  bool writes_other = false;
};
void PrintTo(const PlayingCommand& c, std::ostream* os) { *os << c.name; }

void Menu(forms::MenuItem* item) { item->action()->trigger(); }
// Several commands, a moment apart, as a hand gives them.
void OneAfterAnother(const std::vector<std::function<void()>>& steps) {
  for (const auto& step : steps) {
    step();
    velkin::test::PumpUntil([] { return false; }, 0.15);
  }
}

void Ok(PlayWindow& win, const std::filesystem::path&) { win.dialogs->AnswerMsgBox(forms::vbOK); }
void Yes(PlayWindow& win, const std::filesystem::path&) { win.dialogs->AnswerMsgBox(forms::vbYes); }
void SaveAsOther(PlayWindow& win, const std::filesystem::path& other) {
  win.dialogs->AnswerFileDialog(other.string());
  win.dialogs->AnswerMsgBox(forms::vbOK);  // "File Saved ..."
}
void Nothing(PlayWindow&, const std::filesystem::path&) {}

// Closes each window that the command opened once it has stood a moment, as a user closes it
// by its close box, while the run plays under it.
class WindowCloser {
 public:
  WindowCloser() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->isVisible()) before_.insert(w);
    }
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || before_.count(w) > 0) continue;
        const auto now = Clock::now();
        const auto [at, fresh] = seen_.try_emplace(w, now);
        if (!fresh && now - at->second > std::chrono::milliseconds(300)) {
          ++closed_;
          w->close();
        }
      }
    });
    timer_.start();
  }
  int closed() const { return closed_; }

 private:
  std::set<QWidget*> before_;
  std::map<QWidget*, Clock::time_point> seen_;
  QTimer timer_;
  int closed_ = 0;
};

class PlaysOn : public ::testing::TestWithParam<PlayingCommand> {};

// A lit show of 4.5 s on network 1 whose light goes on and off four times; the command comes as
// the wire first shows the light on. The wire must then carry the whole show, in order, to its
// own close: a run that plays freed records strobes or freezes, one ended early sends its
// all-off in the middle, one that lost its records sends nothing more. Under the sanitizers a
// read of freed records ends the test at once.
TEST_P(PlaysOn, TheRunPlaysWhatItCompiledToItsEnd) {
  const PlayingCommand& c = GetParam();
  PlayWindow win;
  velkin::test::Listener net1;
  ASSERT_TRUE(net1.bound);
  const double song = 4.5;
  const auto media = velkin::test::FreshDir("media") / "song.wav";
  velkin::test::WriteSilence(media, song);
  velkin::test::LoadArchShow(*win.w, media, song, 8);
  const auto folder = velkin::test::FreshDir("saved");
  const auto saved = folder / "show.qvs", other = folder / "other.qvs";
  ASSERT_TRUE(win.w->SaveSequence(saved.string(), false, true));
  // Something for the edits to act on: the whole channel selected, an edit to undo.
  win.w->State.GridSelection = {0, 1, win.w->CurrentFile()->Length, 1, true, 0, 1};
  win.w->State.ContextChannel = 1;
  win.w->State.OutputMode = modPlayback::kGridAndLights;
  ASSERT_TRUE(QTest::qWaitForWindowActive(win.w->widget()));

  std::vector<std::vector<uint8_t>> wire;
  bool commanded = false;
  std::unique_ptr<WindowCloser> closer;
  QTimer watch;
  watch.setInterval(5);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    for (auto& d : net1.Drain()) wire.push_back(std::move(d));
    if (velkin::test::SentLevels(wire).empty()) return;
    watch.stop();
    closer = std::make_unique<WindowCloser>();
    c.answers(win, other);
    c.give(win);
    commanded = true;
  });
  watch.start();
  win.w->cmdPlay_Click();
  watch.stop();
  velkin::test::PumpUntil([] { return false; }, 0.5);  // anything sent late
  for (auto& d : net1.Drain()) wire.push_back(std::move(d));

  ASSERT_TRUE(commanded) << "the light was never on";
  EXPECT_EQ(velkin::test::SentLevels(wire), (std::vector<int32_t>{1, 240, 1, 240, 1, 240, 1, 240}));
  EXPECT_EQ(win.w->State.PlayState, 0);
  EXPECT_TRUE(win.w->widget()->isVisible());
  EXPECT_EQ(win.dialogs->UnusedAnswers(), 0u);
  if (c.writes_other) {
    EXPECT_TRUE(std::filesystem::exists(other));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Commands, PlaysOn,
    ::testing::Values(
        PlayingCommand{"SaveByMenu", Ok, [](PlayWindow& win) { Menu(win.w->mnuSave); }},
        PlayingCommand{"SaveByCtrlS", Ok,
                       [](PlayWindow& win) { velkin::test::PressShortcut(*win.w, Qt::Key_S); }},
        PlayingCommand{"SaveAsByMenu", SaveAsOther, [](PlayWindow& win) { Menu(win.w->mnuSaveAs); },
                       true},
        PlayingCommand{"SaveAsByCtrlA", SaveAsOther,
                       [](PlayWindow& win) { velkin::test::PressShortcut(*win.w, Qt::Key_A); },
                       true},
        PlayingCommand{"CutUndoRedoByKeys", Nothing,
                       [](PlayWindow& win) {
                         OneAfterAnother({[&] { velkin::test::PressShortcut(*win.w, Qt::Key_X); },
                                          [&] { velkin::test::PressShortcut(*win.w, Qt::Key_Z); },
                                          [&] { velkin::test::PressShortcut(*win.w, Qt::Key_Y); }});
                       }},
        PlayingCommand{
            "CopyPasteByMenu", Nothing,
            [](PlayWindow& win) {
              OneAfterAnother({[&] { Menu(win.w->mnuCopy); }, [&] { Menu(win.w->mnuPaste); }});
            }},
        PlayingCommand{"DeleteSelectionThenSplit", Nothing,
                       [](PlayWindow& win) {
                         OneAfterAnother({[&] { Menu(win.w->mnuDeleteSelection); },
                                          [&] { Menu(win.w->mnuSplitCells); }});
                       }},
        PlayingCommand{"ShiftTimingAndRefresh", Nothing,
                       [](PlayWindow& win) {
                         OneAfterAnother({[&] { Menu(win.w->mnuShiftTiming); },
                                          [&] {
                                            velkin::test::PressShortcut(*win.w, Qt::Key_F5,
                                                                        Qt::NoModifier);
                                          }});
                       }},
        PlayingCommand{"NewChannel", Nothing, [](PlayWindow& win) { Menu(win.w->mnuNewChannel); }},
        PlayingCommand{"DeleteChannel", Yes,
                       [](PlayWindow& win) { Menu(win.w->mnuDeleteChannel); }},
        PlayingCommand{"ViewMenu", Nothing,
                       [](PlayWindow& win) {
                         OneAfterAnother({[&] { Menu(win.w->mnuViewSpectrogram); },
                                          [&] { Menu(win.w->mnuViewMusicNote); },
                                          [&] { Menu(win.w->mnuViewAmplitude); },
                                          [&] { Menu(win.w->mnuVideoPreview); }});
                       }},
        PlayingCommand{"PlaybackOptions", Nothing,
                       [](PlayWindow& win) { Menu(win.w->mnuConfigurePlayback); }},
        PlayingCommand{"MonitorAssignment", Nothing,
                       [](PlayWindow& win) { Menu(win.w->mnuVideoPlaybackSettings); }},
        PlayingCommand{"Memory", Nothing, [](PlayWindow& win) { Menu(win.w->mnuMemorySettings); }},
        PlayingCommand{"D2XXRampRate", Nothing,
                       [](PlayWindow& win) { Menu(win.w->mnuD2XXRampRate); }},
        PlayingCommand{"UseD2XXEngine", Ok, [](PlayWindow& win) { Menu(win.w->mnuUseD2XX); }},
        PlayingCommand{"About", Nothing, [](PlayWindow& win) { Menu(win.w->mnuAbout); }},
        PlayingCommand{"DataSpy", Nothing,
                       [](PlayWindow& win) { win.w->lblPlaybackTitle->DblClick.Raise(); }}),
    [](const ::testing::TestParamInfo<PlayingCommand>& info) {
      return std::string(info.param.name);
    });

}  // namespace
