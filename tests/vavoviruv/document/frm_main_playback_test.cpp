// Play in the main window: the show leaves through the output sockets, the buttons work during
// the run, and the lights and preview toggles keep to their square.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QColor>
#include <QImage>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>

#include "importers/shared/importer.h"
#include "platform/app/app_paths.h"
#include "platform/app/file_io.h"
#include "platform/forms/key_state.h"
#include "platform/forms/message_pump.h"
#include "platform/forms/scripted_dialog_service.h"
#include "platform/media/wav_file_writer.h"
#include "platform/object/prog_id_registry.h"
#include "tests/support/play_script.h"
#include "tests/support/temp_home.h"
#include "tests/vavoviruv/document/main_window_fixture.h"
#include "tests/vavoviruv/document/play_window_fixture.h"
#include "tests/vavoviruv/document/window_driver.h"
#include "transport/unit_command_record.h"
#include "vavoviruv/document/frm_file_properties.h"
#include "vavoviruv/document/frm_main.h"
#include "vavoviruv/document/frm_startup_wizard.h"
#include "vavoviruv/media/frm_video.h"
#include "vavoviruv/playback/playback_engine.h"
#include "vavoviruv/playback/preview_display.h"

using velkin::test::Listener;
using velkin::test::PlayWindow;
using velkin::test::RecordsOf;
using velkin::test::WriteSilence;

namespace {

namespace forms = velkin::forms;
using Clock = std::chrono::steady_clock;
using modPlayback::UnitCommandRecord;

// What network 1's server got of the run: the unit set-up in a datagram of its own, then the
// show's four sets in order. A loop that falls behind sends several events in one datagram, so
// the records count, not the datagrams.
void ExpectSetUpThenTheShow(const std::vector<std::vector<uint8_t>>& datagrams) {
  ASSERT_FALSE(datagrams.empty());
  EXPECT_EQ(datagrams[0].size(), 29u);
  const auto records = RecordsOf(datagrams);
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records[0].Flags, modPlayback::UDP_CMD_SET_UNIT_TYPE);
  EXPECT_EQ(records[0].Unit, 5);
  EXPECT_EQ(records[0].Value1, 1);  // type 1 for the PL16 controller
  std::vector<int32_t> levels;
  for (size_t i = 1; i < records.size(); ++i) {
    if (records[i].Flags == 0) continue;  // padding the server ignores
    EXPECT_EQ(records[i].Unit, 5) << i;
    levels.push_back(records[i].Value1);
  }
  EXPECT_EQ(levels, (std::vector<int32_t>{1, 240, 1, 240}));
}

TEST(FrmMainPlayback, PlayWithLightsSendsTheSetUpAndTheShowToTheServerPort) {
  PlayWindow win;
  Listener net1;
  ASSERT_TRUE(net1.bound);
  win.w->State.OutputMode = modPlayback::kGridAndLights;
  // Sampled through the run: preparing can take long on a busy machine, so no fixed moment.
  bool seen_playing = false;
  QTimer sampler;
  sampler.setInterval(20);
  QObject::connect(&sampler, &QTimer::timeout,
                   [&] { seen_playing = seen_playing || win.w->State.PlayState == 2; });
  sampler.start();
  const auto start = Clock::now();
  win.w->cmdPlay_Click();
  sampler.stop();
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(1800));  // it played the media
  EXPECT_TRUE(seen_playing);
  EXPECT_EQ(win.w->State.PlayState, 0);
  EXPECT_TRUE(win.w->State.WindowSizeLocked);
  // The running time reached the label; the show is 2 s long.
  EXPECT_EQ(win.w->lblTimeIndex->Caption().substr(0, 5), "0:01.");
  EXPECT_FALSE(velkin::test::Composed(*win.w).empty());  // Play compiled with the lights on

  ExpectSetUpThenTheShow(net1.Drain());
}

// The scheduler, sharing the program folder, compiles its own show into "composed.tmp" right
// after the editor's compile for a run: the run plays the editor's show all the same.
TEST(FrmMainPlayback, TheRunPlaysItsOwnCompileThoughAnotherProgramRewritesTheFile) {
  PlayWindow win;
  Listener net1;
  ASSERT_TRUE(net1.bound);
  win.w->State.OutputMode = modPlayback::kGridAndLights;
  std::string other(2 * 40, '\0');
  other[16] = other[40 + 16] = 99;  // a Command no editor made
  std::vector<VelkinData3::EventRecord> compiled;
  win.w->CurrentFile()->ComposeComplete.Connect([&] {
    compiled = velkin::test::Composed(*win.w);  // the editor's handler ran first
    velkin::app::WriteFileAtomic(velkin::app::ProgramFolder() / "composed.tmp", other);
  });
  win.w->cmdPlay_Click();
  ASSERT_FALSE(compiled.empty());
  EXPECT_EQ(velkin::test::Composed(*win.w), compiled);
  ExpectSetUpThenTheShow(net1.Drain());
}

TEST(FrmMainPlayback, PlayDuringARunTogglesLoopingAndStopEndsIt) {
  PlayWindow win;
  win.w->State.OutputMode = modPlayback::kGridPreview;
  std::vector<std::pair<int32_t, int32_t>> seen;  // PlayState, LoopPlayback after each click
  auto script = win.Script();
  script.At(200, [&] {
    win.w->cmdPlay_Click();
    seen.push_back({win.w->State.PlayState, win.w->State.LoopPlayback});
  });
  script.At(400, [&] {
    win.w->cmdPlay_Click();
    seen.push_back({win.w->State.PlayState, win.w->State.LoopPlayback});
  });
  script.At(600, [&] {
    win.w->cmdPlay_Click();
    seen.push_back({win.w->State.PlayState, win.w->State.LoopPlayback});
  });
  script.At(800, [&] { win.w->cmdStop_Click(); });
  win.w->cmdPlay_Click();
  const auto took = script.SinceStart();
  ASSERT_TRUE(script.started());
  EXPECT_EQ(seen, (std::vector<std::pair<int32_t, int32_t>>{{3, -1}, {2, 0}, {3, -1}}));
  EXPECT_LT(took, std::chrono::milliseconds(1700));  // Stop ended the looping run early
  EXPECT_EQ(win.w->State.PlayState, 0);
  EXPECT_EQ(win.w->State.LoopPlayback, 0);
  EXPECT_TRUE(velkin::test::Composed(*win.w).empty());  // no compile with the lights off
}

// The active-cell box is parked for the run: it would stand over the preview.
TEST(FrmMainPlayback, ARunHidesTheActiveCell) {
  PlayWindow win;
  win.w->State.OutputMode = modPlayback::kVisualizerPreview;
  win.w->shpActiveCell->Move(1500, 1500, 600, 300);
  int32_t left_during_run = 0;
  auto script = win.Script();
  script.At(100, [&] { left_during_run = win.w->shpActiveCell->Left(); });
  script.At(200, [&] { win.w->cmdStop_Click(); });
  win.w->cmdPlay_Click();
  ASSERT_TRUE(script.started());
  EXPECT_LT(left_during_run, 0);
}

// The lights button keeps its bulb: the colour shows on the icon's face around it.
TEST(FrmMainPlayback, TheLightsButtonShowsItsColourAroundTheBulb) {
  const QColor face(236, 236, 236), bulb(250, 220, 40);
  PlayWindow win([&](int32_t) {
    QImage image(32, 32, QImage::Format_RGB32);
    image.fill(face);
    for (int y = 10; y < 22; ++y)
      for (int x = 10; x < 22; ++x) image.setPixelColor(x, y, bulb);
    return velkin::gdi::Picture::FromImage(std::move(image));
  });
  win.w->State.OutputMode = modPlayback::kGridPreview;
  const auto& button = win.w->cmdLights->surface();
  const int cx = button.PixelWidth() / 2, cy = button.PixelHeight() / 2;
  struct Step {
    int32_t mode;
    QColor around;
  };
  for (const Step& s : {Step{4, QColor(255, 0, 0)}, Step{3, QColor(0x90, 0xBB, 0xFF)}}) {
    win.w->cmdLights_Click();
    ASSERT_EQ(win.w->State.OutputMode, s.mode);
    EXPECT_EQ(QColor(button.image().pixel(cx, cy)), bulb) << s.mode;
    EXPECT_EQ(QColor(button.image().pixel(2, 2)), s.around) << s.mode;
  }
}

TEST(FrmMainPlayback, ALoopRepeatsUntilStop) {
  PlayWindow win;
  win.w->State.LoopPlayback = -1;  // Shift+Space
  auto script = win.Script();
  // A step 2 s or more ahead was taken up to 5% early, in the second round's first moment.
  Clock::duration stopped_at{};
  script.At(2600, [&] {
    stopped_at = script.SinceStart();
    win.w->cmdStop_Click();
  });
  win.w->cmdPlay_Click();
  EXPECT_GE(stopped_at, std::chrono::milliseconds(2600));
  EXPECT_GE(script.SinceStart(), std::chrono::milliseconds(2500));  // a second round began
  EXPECT_EQ(win.w->State.PlayState, 0);
}

// Steps a few seconds into a run are taken on time, never early: a loop stopped before its
// second round truly began looked like a loop that stopped by itself.
TEST(FrmMainPlayback, ScriptedStepsAreNeverTakenEarly) {
  velkin::test::PlayScript script([] { return true; });
  std::vector<std::pair<int, Clock::duration>> taken;
  for (int ms = 2000; ms <= 2800; ms += 40) {
    script.At(ms, [&, ms] { taken.emplace_back(ms, script.SinceStart()); });
  }
  velkin::test::PumpUntil([&] { return taken.size() == 21; }, 6.0);
  ASSERT_EQ(taken.size(), 21u);
  for (const auto& [ms, at] : taken) EXPECT_GE(at, std::chrono::milliseconds(ms)) << ms;
}

// An error while a run is prepared ("composed.tmp" cannot be replaced) ends the run: a PlayState
// left at "preparing" made every later Play only switch the repeat until the program was started
// again, and the workspace backup stayed off.
TEST(FrmMainPlayback, AnErrorWhileARunIsPreparedLeavesPlayWorking) {
  PlayWindow win;
  win.w->State.OutputMode = modPlayback::kGridAndLights;
  const auto composed = velkin::app::ProgramFolder() / "composed.tmp";
  std::filesystem::remove_all(composed);
  std::filesystem::create_directories(composed / "in the way");
  auto failed_run = win.Script();
  win.w->cmdPlay_Click();
  std::filesystem::remove_all(composed);
  ASSERT_FALSE(failed_run.started()) << "the compile failed";
  EXPECT_EQ(win.w->State.PlayState, 0);
  EXPECT_EQ(win.w->State.LoopPlayback, 0);
  EXPECT_FALSE(win.w->State.BackupSuppressed) << "the workspace backup runs again";
  velkin::test::PumpUntil([] { return false; }, 0.3);  // the reset, if one was asked for
  EXPECT_EQ(win.w->State.PlayState, 0);

  win.LoadShow();
  win.w->State.VavoviruVeady = true;
  win.w->State.OutputMode = modPlayback::kGridPreview;
  auto script = win.Script();
  script.At(100, [&] { win.w->cmdStop_Click(); });
  win.w->cmdPlay_Click();
  EXPECT_TRUE(script.started()) << "Play played";
  EXPECT_EQ(win.w->State.PlayState, 0);
}

// While the song plays the editor loop idles: no key command, no tool step. A pass during a
// run painted cells and zoomed, and its Space turned Stop into a loop.
TEST(FrmMainPlayback, TheEditorLoopIdlesWhileTheMediaRuns) {
  enum class Run { kByPlay, kMediaAlone };
  for (Run run : {Run::kByPlay, Run::kMediaAlone}) {
    SCOPED_TRACE(static_cast<int>(run));
    PlayWindow win;
    forms::SetMainWindow(nullptr);  // keys count only in front; offscreen nothing is
    win.w->State.OutputMode = modPlayback::kGridPreview;
    win.w->State.ViewStart = 0;
    win.w->State.ViewSpan = 705600;
    auto& keys = forms::KeyState::Instance();
    int32_t span_after_pass = 0;
    const auto pass_with_page_down = [&] {
      keys.Press(34);
      keys.Release(34);
      win.w->Timer1.Tick.Raise();
      span_after_pass = win.w->State.ViewSpan;
      keys.Reset();
    };
    if (run == Run::kByPlay) {
      auto script = win.Script();
      script.At(100, pass_with_page_down);
      script.At(200, [&] { win.w->cmdStop_Click(); });
      win.w->cmdPlay_Click();
      ASSERT_TRUE(script.started());
    } else {
      auto& player = win.w->VideoForm().Player();
      player.RenderFile(win.w->CurrentFile()->AVFile);
      player.Run();
      pass_with_page_down();
      player.Stop();
    }
    EXPECT_EQ(span_after_pass, 705600) << "Page Down zoomed during the run";
  }
}

TEST(FrmMainPlayback, PlayWithoutMediaOnlyTellsTheUser) {
  PlayWindow win;
  win.w->CurrentFile()->AVFile = "   ";
  win.dialogs->AnswerMsgBox(forms::vbOK);
  win.w->cmdPlay_Click();
  ASSERT_EQ(win.dialogs->asked().size(), 1u);
  EXPECT_EQ(win.dialogs->asked()[0].text,
            "Velkin can not begin playback until a media file is specified.  Please select one "
            "in File/Properties.");
  EXPECT_EQ(win.w->State.PlayState, 0);
  EXPECT_FALSE(win.w->State.WindowSizeLocked);
}

TEST(FrmMainPlayback, LightsAndPreviewMakeASquareAndLightsWaitWhileTheMediaRuns) {
  PlayWindow win;
  struct Step {
    const char* button;
    int32_t mode;
  };
  const Step steps[] = {{"lights", 4}, {"monitor", 5}, {"lights", 2}, {"monitor", 3}};
  win.w->State.OutputMode = 3;
  for (const Step& s : steps) {
    if (std::string(s.button) == "lights") {
      win.w->cmdLights_Click();
    } else {
      win.w->cmdMonitor_Click();
    }
    EXPECT_EQ(win.w->State.OutputMode, s.mode) << s.button;
    EXPECT_EQ(win.w->tmrHeartbeatTimer.Enabled(), s.mode >= 4) << s.button;
  }
  EXPECT_EQ(win.w->lblVisualizerMode->Caption(), "Preview: Grid");
  EXPECT_TRUE(win.w->ForcePageRefresh);

  // During a run: the lights refuse, the preview switches and the run follows it.
  int32_t after_lights = 0, after_monitor = 0, run_mode = 0;
  auto script = win.Script();
  script.At(300, [&] {
    win.w->cmdLights_Click();
    after_lights = win.w->State.OutputMode;
    win.w->cmdMonitor_Click();
    after_monitor = win.w->State.OutputMode;
    run_mode = win.w->PlaybackHostWindow().Playback().OutputMode;
  });
  script.At(600, [&] { win.w->cmdStop_Click(); });
  win.w->cmdPlay_Click();
  EXPECT_EQ(after_lights, 3);
  EXPECT_EQ(after_monitor, 2);
  EXPECT_EQ(run_mode, 2);
}

TEST(FrmMainPlayback, PreviewPagesAreTheGridAtEachSpan) {
  PlayWindow win;
  win.w->CurrentFile()->Length = 3 * 88200;
  win.w->State.ViewSpan = 88200;
  win.w->memory_figures = [] { return modPlayback::MemoryFigures{16'000'000'000, 8'000'000'000}; };
  win.w->GeneratePreviewGrid();
  ASSERT_TRUE(win.w->PagesReady());
  EXPECT_EQ(win.w->PageSpan(), 88200);
  EXPECT_FALSE(win.w->frmStatus->Visible());
  auto& host = dynamic_cast<modPlayback::PreviewSurfaces&>(win.w->PlaybackHostWindow());
  for (int32_t page = 0; page <= 3; ++page) {
    win.w->RefreshGrid(88200 * page, true);
    const QImage expected = win.w->EDITOR_DISPLAY_BACKBUFFER->surface().image();
    host.ShowPage(page);
    ASSERT_TRUE(win.w->EDITOR_DISPLAY->Picture()) << page;
    EXPECT_EQ(win.w->EDITOR_DISPLAY->Picture()->image().convertToFormat(expected.format()),
              expected)
        << page;
  }
}

TEST(FrmMainPlayback, LowMemoryIsToldOncePerGenerationAndAPlayRangeInViewNeedsNoPages) {
  PlayWindow win;
  win.w->CurrentFile()->Length = 60 * 88200;
  win.w->State.ViewSpan = 44100;
  win.w->memory_figures = [] { return modPlayback::MemoryFigures{16'000'000'000, 1'000'000}; };
  win.dialogs->AnswerMsgBox(forms::vbOK);
  win.w->GeneratePreviewGrid();
  EXPECT_EQ(win.dialogs->asked().size(), 1u);  // the plan counted many times
  EXPECT_GE(win.w->State.ViewSpan, modPlayback::kWidenBelow);

  win.w->State.ViewStart = 0;
  win.w->State.ViewSpan = 705600;
  win.w->State.PlayRange = {true, 1000, 700000};
  win.w->GeneratePreviewGrid();
  EXPECT_FALSE(win.w->PagesReady());
  EXPECT_FALSE(win.w->frmStatus->Visible());
}

}  // namespace

// ---- A command that replaces or closes the document during a run ----------------------------

namespace {

// How a command is given: its menu item, its shortcut, or the window's close box.
enum class By { kMenu, kShortcut, kCall };

struct RunCommand {
  const char* name;
  By by;
  // What the command needs of the dialogs, given before it; then the command itself.
  std::function<void(PlayWindow&, const std::filesystem::path& saved)> answers;
  std::function<void(PlayWindow&)> give;
  bool closes = false;  // the window goes
  // What the log's stop line names; unchecked when empty. The window manager's close is no
  // File > Exit.
  std::string stopped_by = {};
};
void PrintTo(const RunCommand& c, std::ostream* os) { *os << c.name; }

using velkin::test::kOffLevel;

void Trigger(PlayWindow& win, forms::MenuItem* item, By by, Qt::Key key) {
  if (by == By::kMenu) {
    item->action()->trigger();
    return;
  }
  velkin::test::PressShortcut(*win.w, key);
}

class CommandDuringRun : public ::testing::TestWithParam<RunCommand> {};

// An importer plug-in whose import is the sequence it is given, read as Open reads it.
class ScopedImporter {
 public:
  static constexpr char kProgId[] = "RunTest.Import";
  ScopedImporter() {
    velkin::object::ProgIdRegistry::Global().RegisterClass(
        kProgId, velkin::importers::Importer::kInterfaceId, [] {
          std::shared_ptr<velkin::importers::Importer> o = std::make_shared<Reader>();
          return std::static_pointer_cast<void>(o);
        });
  }
  ~ScopedImporter() { velkin::object::ProgIdRegistry::Global().Unregister(kProgId); }

 private:
  class Reader : public velkin::importers::Importer {
   public:
    void SetHost(std::shared_ptr<velkin::importers::ImporterHost>) override {}
    std::shared_ptr<VelkinData3::File> Process(const std::string& file_name) override {
      auto f = std::make_shared<VelkinData3::File>();
      f->Load(file_name, VelkinData3::FileTypeQVS);
      return f;
    }
  };
};

// A 30 s show on network 1 switching every half second, the lights on, and a command given while
// the show has the light on. From then on nothing of the
// show may reach the wire but the all-off, whatever the command opens meanwhile, and the run is
// over once the command is: New's box, Open's load and Exit's closed window all left the show
// playing to its end, Open and Exit without the all-off.
TEST_P(CommandDuringRun, EndsTheRunFirstAndLeavesOnlyTheAllOffOnTheWire) {
  const RunCommand& c = GetParam();
  const ScopedImporter importer;
  PlayWindow win({}, std::string(ScopedImporter::kProgId) + ",Test Sequences,*.qvs\r\n");
  Listener net1;
  ASSERT_TRUE(net1.bound);
  const double song = 30;
  const auto media = velkin::test::FreshDir("media") / "song.wav";
  WriteSilence(media, song);
  velkin::test::LoadArchShow(*win.w, media, song, 60);
  // A saved copy for Open and the backup for the wizard's restore.
  const auto saved = velkin::test::FreshDir("saved") / "show.qvs";
  win.w->CurrentFile()->Save(saved.string(), VelkinData3::FileTypeQVS);
  win.w->State.EditCounter = win.w->CurrentFile()->EditCount;
  win.w->BackupWorkspace();
  win.w->State.OutputMode = modPlayback::kGridAndLights;
  ASSERT_TRUE(QTest::qWaitForWindowActive(win.w->widget()));

  const auto log_path = velkin::app::ProgramFolder() / "velkin.log";
  std::error_code ec;
  const auto log_before = std::filesystem::exists(log_path) ? std::filesystem::file_size(log_path, ec) : 0;
  const auto levels = velkin::test::SentLevels;
  // The command comes as soon as the wire shows the light on, from the run's pump as a click or
  // a key would.
  std::vector<std::vector<uint8_t>> before, after;
  bool run_over_after_command = false;
  Clock::time_point commanded{};
  QTimer watch;
  watch.setInterval(5);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    for (auto& d : net1.Drain()) before.push_back(std::move(d));
    const auto sent = levels(before);
    if (sent.empty() || sent.back() == kOffLevel) return;
    watch.stop();
    c.answers(win, saved);
    commanded = Clock::now();
    c.give(win);
    run_over_after_command = win.w->State.PlayState == 0;
  });
  watch.start();
  win.w->cmdPlay_Click();
  watch.stop();
  const auto returned = Clock::now();
  ASSERT_NE(commanded, Clock::time_point{}) << "the light was never on";
  // What a run left playing would send on: a second and a half more.
  velkin::test::PumpUntil([] { return false; }, 1.5);
  after = net1.Drain();

  EXPECT_TRUE(run_over_after_command) << "the command returned over a playing show";
  EXPECT_LT(returned - commanded, std::chrono::seconds(10)) << "the show played on";
  const auto sent_after = levels(after);
  ASSERT_FALSE(sent_after.empty()) << "no all-off after the command";
  for (int32_t level : sent_after) {
    EXPECT_EQ(level, kOffLevel) << "a level of the show after the command";
  }
  if (c.closes) {
    EXPECT_FALSE(win.w->widget()->isVisible());
  }
  EXPECT_EQ(win.w->State.PlayState, 0);
  EXPECT_EQ(win.dialogs->UnusedAnswers(), 0u);
  if (!c.stopped_by.empty()) {
    std::ifstream in(log_path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(log_before));
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(log.find("Playback: The run was stopped by " + c.stopped_by + " at "), std::string::npos)
        << log;
  }
}

// File Properties, which New opens, is cancelled once it has stood a while over the new document.
void CancelPropertiesLater(PlayWindow& win, const std::filesystem::path&) {
  auto* w = win.w.get();
  velkin::test::WhenReady([w] { return w->PropertiesDialog() && w->PropertiesDialog()->Visible(); },
                          [w] {
                            velkin::test::PumpUntil([] { return false; }, 0.5);
                            w->PropertiesDialog()->cmdCancel_Click();
                          });
}
void OpenSaved(PlayWindow& win, const std::filesystem::path& saved) {
  win.dialogs->AnswerFileDialog(saved.string());
  win.dialogs->AnswerMsgBox(forms::vbOK);  // "Opened ..."
}
void Nothing(PlayWindow&, const std::filesystem::path&) {}
void AcceptPropertiesLater(PlayWindow& win) {
  auto* w = win.w.get();
  velkin::test::WhenReady([w] { return w->PropertiesDialog() && w->PropertiesDialog()->Visible(); },
                          [w] { w->PropertiesDialog()->cmdSave_Click(); });
}

INSTANTIATE_TEST_SUITE_P(
    Commands, CommandDuringRun,
    ::testing::Values(
        RunCommand{"NewByMenu", By::kMenu, CancelPropertiesLater,
                   [](PlayWindow& win) { Trigger(win, win.w->mnuNew, By::kMenu, Qt::Key_N); }},
        RunCommand{"NewByCtrlN", By::kShortcut, CancelPropertiesLater,
                   [](PlayWindow& win) { Trigger(win, win.w->mnuNew, By::kShortcut, Qt::Key_N); }},
        RunCommand{"OpenByMenu", By::kMenu, OpenSaved,
                   [](PlayWindow& win) { Trigger(win, win.w->mnuOpen, By::kMenu, Qt::Key_O); }},
        RunCommand{"OpenByCtrlO", By::kShortcut, OpenSaved,
                   [](PlayWindow& win) { Trigger(win, win.w->mnuOpen, By::kShortcut, Qt::Key_O); }},
        RunCommand{"ImportByMenu", By::kMenu,
                   [](PlayWindow& win, const std::filesystem::path& saved) {
                     win.dialogs->AnswerFileDialog(saved.string());
                     AcceptPropertiesLater(win);
                   },
                   [](PlayWindow& win) { win.w->mnuImporterPlugins.at(1)->action()->trigger(); }},
        RunCommand{"BackupRestore", By::kCall, Nothing,
                   [](PlayWindow& win) {
                     auto* w = win.w.get();
                     w->show_wizard = nullptr;
                     velkin::test::WhenReady(
                         [w] { return w->StartupWizard() && w->StartupWizard()->Visible(); },
                         [w] { w->StartupWizard()->cmdUseLastState_Click(); });
                     w->ShowStartupWizard();
                   }},
        RunCommand{"ExitByMenu", By::kMenu, Nothing,
                   [](PlayWindow& win) { win.w->mnuExit->action()->trigger(); }, true,
                   "File > Exit"},
        RunCommand{"CloseBox", By::kCall, Nothing,
                   [](PlayWindow& win) { win.w->widget()->close(); }, true,
                   "closing the window"}),
    [](const ::testing::TestParamInfo<RunCommand>& info) { return std::string(info.param.name); });

}  // namespace

// ---- Stop while a run is set up -------------------------------------------------------------

namespace {

// Stop clicked while a lit run is still being set up: as it prepares (the compile), or once its
// media is asked to run. The run ends there, as Stop ends it later: nothing of the show reaches
// the wire after the click, the all-off goes where the set-up had sent anything, and the
// transport stands stopped. Stop used to stop only the media: a run still preparing then played
// the show all the same, and one starting its media waited 10 s for it and logged a failed start.
// The bound, 5 s, tells a stop taken at once on a busy machine from that wait.
TEST(FrmMainStopInSetUp, EndsTheRunAtOnceWithOnlyTheAllOffOnTheWire) {
  struct Case {
    const char* name;
    std::function<bool(frmMain&)> now;  // the moment of the click, asked from every pump
    bool set_up_sent;                   // the set-up had sent something: the all-off follows
  };
  const Case cases[] = {
      {"preparing", [](frmMain& w) { return w.State.PlayState == 1; }, false},
      {"starting the media", [](frmMain& w) { return w.Playback().RunSettingUp(); }, true},
  };
  const auto log_path = velkin::app::ProgramFolder() / "velkin.log";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlayWindow win;
    Listener net1;
    ASSERT_TRUE(net1.bound);
    win.w->State.OutputMode = modPlayback::kGridAndLights;
    std::error_code ec;
    const auto log_before =
        std::filesystem::exists(log_path) ? std::filesystem::file_size(log_path, ec) : 0;

    std::vector<std::vector<uint8_t>> before;
    Clock::time_point clicked{};
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (!c.now(*win.w)) return;
      watch.stop();
      before = net1.Drain();
      clicked = Clock::now();
      win.w->cmdStop_Click();
    });
    watch.start();
    win.w->cmdPlay_Click();
    const auto returned = Clock::now();
    watch.stop();
    // What a run left playing would send on.
    velkin::test::PumpUntil([] { return false; }, 1.0);
    const auto after = RecordsOf(net1.Drain());

    ASSERT_NE(clicked, Clock::time_point{}) << "never clicked";
    EXPECT_LT(returned - clicked, std::chrono::seconds(5)) << "the run went on after Stop";
    EXPECT_EQ(win.w->State.PlayState, 0);
    EXPECT_EQ(win.w->State.LoopPlayback, 0);
    EXPECT_FALSE(win.w->Playback().RunActive());
    std::vector<int32_t> levels;
    for (const auto& r : after) {
      if (r.Flags != 0 && r.Flags != modPlayback::UDP_CMD_SET_UNIT_TYPE) levels.push_back(r.Value1);
    }
    for (int32_t level : levels) {
      EXPECT_EQ(level, kOffLevel) << "a level of the show after Stop";
    }
    EXPECT_EQ(!levels.empty(), c.set_up_sent) << "the all-off";
    std::ifstream in(log_path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(log_before));
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(log.find("abandoned"), std::string::npos) << log;
    // Told once, however early the stop came.
    const std::string told = "Playback: The run was stopped during its set-up by the Stop button at ";
    size_t lines = 0;
    for (size_t at = log.find(told); at != std::string::npos; at = log.find(told, at + 1)) ++lines;
    EXPECT_EQ(lines, 1u) << log;
  }
}

}  // namespace
