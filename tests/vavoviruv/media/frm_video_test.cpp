/*
 * Tests the video window and its settings dialog against fake screens, a fake host and a silent
 * audio output. MoveTo() and RenderFile() only ask for a placement, which comes later from the
 * event loop, so tests pump events until PlacementCount() grows; ForceRefreshNow() places at once.
 * Positions on screen are pixels, stored coordinates are twips, 15 to a pixel. The host's kind
 * selects the behaviour: 1 is the editor, whose window floats on monitor 1, and 2 the scheduler,
 * which can go full screen there too. The dialog tests build on the window's fixture and edit an
 * AppParameters of their own.
 */
#include "vavoviruv/media/frm_video.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "platform/forms/message_pump.h"
#include "platform/forms/scripted_dialog_service.h"
#include "platform/media/null_audio_output.h"
#include "tests/support/typed_key.h"
#include "tests/platform/media/media_fixtures.h"
#include "tests/vavoviruv/media/fake_monitors.h"
#include "tests/vavoviruv/media/pump_until.h"
#include "vavoviruv/media/frm_video_settings.h"

namespace {
namespace fs = std::filesystem;
namespace media = velkin::media;
using frmVideoPlacement::Mode;
using MMonitors::MonitorList;
using MMonitors::test::FakeMonitors;

// Answers the window's questions from plain fields, which a test may change between calls, and
// records what the window does to its host.
struct FakeVideoHost : VideoWindowHost {
  int32_t kind = 1;
  int32_t play_state = 0;
  std::string media_file = "/music/film.avi";
  int32_t left = 1000, top = 1000;
  std::string logo;
  std::vector<std::pair<int32_t, int32_t>> stored;
  std::vector<std::string> log;
  int focus_calls = 0;
  QWidget* owner = nullptr;

  int32_t ProgramKind() override { return kind; }
  int32_t PlayState() override { return play_state; }
  std::string CurrentMediaFile() override { return media_file; }
  void FocusMainWindow() override { ++focus_calls; }
  int32_t StoredLeft() override { return left; }
  int32_t StoredTop() override { return top; }
  // Both remembers and records: StoredLeft() and StoredTop() give the new place from now on, while
  // `stored` shows how often it was saved.
  void StoreCoordinates(int32_t l, int32_t t) override {
    left = l;
    top = t;
    stored.emplace_back(l, t);
  }
  std::string VideoLogoImage() override { return logo; }
  void Log(std::string_view line) override { log.emplace_back(line); }
  QWidget* OwnerWindow() override { return owner; }
};

// Monitor 2 stands to the right of monitor 1, from x 1920 to 3199. The third screen repeats the
// first one's rectangle, as a mirrored display does, and must not count as a monitor of its own:
// the dialog tests expect two lines.
FakeMonitors TwoMonitors() {
  return FakeMonitors({{1, "A", "", "", {0, 0, 1920, 1080}, {}, true},
                       {2, "B", "", "", {1920, 0, 1280, 1024}, {}, false},
                       {3, "A-mirror", "", "", {0, 0, 1920, 1080}, {}, false}});
}

using vv_media_test::PumpUntil;

class FrmVideoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    // The random part keeps test processes that run side by side out of each other's folder.
    dir_ = fs::temp_directory_path() / ("vv_frm_video_" + std::to_string(rd()));
    fs::create_directories(dir_);
    form_ = std::make_unique<frmVideo>(host_, list_, std::make_unique<media::NullAudioOutput>());
    form_->Load();
  }
  void TearDown() override {
    // Without AllowClose the window answers a close by hiding. The form is destroyed before the
    // folder is removed, since it may have a film from there loaded, and the error code keeps a
    // failed removal from throwing.
    form_->AllowClose = true;
    form_->Unload();
    form_.reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // The count is read before the move, so an earlier placement cannot pass for this one. The
  // target must differ from the present place: a move to where the window already is places
  // nothing, and the wait would run out.
  void MoveAndSettle(int x, int y) {
    const int before = form_->PlacementCount();
    form_->MoveTo(x, y);
    ASSERT_TRUE(PumpUntil([&] { return form_->PlacementCount() > before; }));
  }

  fs::path dir_;
  QWidget owner_window_;  // the program's main window where a test needs one
  FakeVideoHost host_;
  // Order matters in these three: `list_` is built from `fake_`, and `form_` from `list_` and the
  // host. Destruction runs the other way, so the form goes first.
  FakeMonitors fake_ = TwoMonitors();
  MonitorList list_{fake_};
  std::unique_ptr<frmVideo> form_;
};

TEST_F(FrmVideoTest, ClosingOnlyHidesUntilAllowClose) {
  form_->Show();
  ASSERT_TRUE(form_->Visible());
  form_->widget()->close();  // the close box
  EXPECT_FALSE(form_->Visible());
  EXPECT_TRUE(form_->Loaded());
  form_->Show();
  // The same close now really unloads the form.
  form_->AllowClose = true;
  form_->widget()->close();
  EXPECT_FALSE(form_->Loaded());
  EXPECT_EQ(form_->Caption(), "Video Playback Preview");
}

TEST_F(FrmVideoTest, ABurstOfMovesPlacesOnceAndSavesTwips) {
  form_->AutoSaveCoordinates = true;
  // Each move comes before the quiet time of the last has passed, so only the sixth takes effect:
  // x = 1930 + 50 = 1980 and y = 105, which lies on monitor 2 and is stored as 29700 and 1575
  // twips.
  for (int i = 0; i < 6; ++i) {
    form_->MoveTo(1930 + 10 * i, 100 + i);
    velkin::forms::DoEvents();
  }
  ASSERT_TRUE(PumpUntil([&] { return form_->PlacementCount() > 0; }));
  // Waits well past the quiet time and lets due timers run, so that a second, late placement would
  // show in the count.
  velkin::forms::Sleep(2 * frmVideo::kMoveQuietMs);
  velkin::forms::DoEvents();
  EXPECT_EQ(form_->PlacementCount(), 1);
  EXPECT_EQ(form_->LastPlacement().monitor, 2);
  EXPECT_TRUE(form_->FullScreen());
  ASSERT_EQ(host_.stored.size(), 1u);
  EXPECT_EQ(host_.stored[0], std::make_pair(1980 * 15, 105 * 15));
  EXPECT_TRUE(form_->cmdReturnToMain.Visible());

  // Placed where it already is: nothing more happens without ForceRefresh.
  form_->MoveTo(1980, 105);
  velkin::forms::Sleep(2 * frmVideo::kMoveQuietMs);
  velkin::forms::DoEvents();
  EXPECT_EQ(form_->PlacementCount(), 1);
  // Places again although the position is unchanged.
  form_->ForceRefreshNow();
  EXPECT_EQ(form_->PlacementCount(), 2);
}

TEST_F(FrmVideoTest, ReturnActionsOfTheEditorAndTheScheduler) {
  // 2500 lies between 1920 and 3199, so this is monitor 2, where the editor's window fills the
  // screen.
  MoveAndSettle(2500, 300);
  ASSERT_TRUE(form_->FullScreen());
  // The floating window's fixed size must not hold the frameless one back.
  EXPECT_EQ(form_->widget()->size(), QSize(1280, 1024));
  // The editor: back to the middle of monitor 1, floating.
  form_->ReturnToMain();
  // The editor's return goes through the delayed placement, so the test has to pump; the
  // scheduler's return below is checked without pumping.
  ASSERT_TRUE(PumpUntil([&] { return !form_->FullScreen(); }));
  EXPECT_EQ(form_->LastPlacement().mode, Mode::kWindowed);
  // The middle of monitor 1 is where the window's top left corner goes: 1920 / 2 and 1080 / 2.
  EXPECT_EQ(form_->LastPlacement().window.left, 960);
  EXPECT_EQ(form_->LastPlacement().window.top, 540);
  // 320 wide at the unknown aspect 1.33, the caption's 26 pixels off the height.
  EXPECT_EQ(form_->widget()->size(), QSize(320, 241));
  EXPECT_FALSE(form_->cmdReturnToMain.Visible());

  // The scheduler: the return toggles full screen on monitor 1 and places at once.
  host_.kind = 2;
  form_->ReturnToMain();
  EXPECT_TRUE(form_->AllowFullscreenOnMonitor1);
  EXPECT_TRUE(form_->FullScreen());
  EXPECT_EQ(form_->LastPlacement().monitor, 1);
  EXPECT_TRUE(form_->HideCursor);
  // A second return undoes the first, back to the floating window.
  form_->ReturnToMain();
  EXPECT_FALSE(form_->AllowFullscreenOnMonitor1);
  EXPECT_FALSE(form_->FullScreen());
}

// New window flags unmap a shown window, and a window manager may then drop its state; placing
// again, loading a file or floating it over the main window again must leave it mapped, owned by
// the main window and never stay-on-top.
TEST_F(FrmVideoTest, PlacingAgainLeavesAShownWindowMapped) {
  QWidget& main_window = owner_window_;
  main_window.show();
  host_.owner = &main_window;
  form_->Show();
  MoveAndSettle(100, 100);
  ASSERT_EQ(form_->Owner(), main_window.windowHandle());
  // Counts Hide events. A window unmapped and shown again would look right at the end, so the
  // final state alone could not prove that it stayed mapped. Returning false lets the events
  // through.
  struct HideCounter : QObject {
    int hides = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Hide) ++hides;
      return false;
    }
  } counter;
  // Installed only after the first placement, whose change of flags is not what is tested here,
  // and removed before the test hides the window itself.
  form_->widget()->installEventFilter(&counter);
  form_->ForceRefreshNow();
  // ForceRefreshNow() has placed already, so the count taken here makes the wait below see the
  // placement that RenderFile() asks for, even though the file is missing.
  const int before = form_->PlacementCount();
  form_->RenderFile(dir_ / "missing.avi");
  ASSERT_TRUE(PumpUntil([&] { return form_->PlacementCount() > before; }));
  form_->FloatOverOwner();
  form_->widget()->removeEventFilter(&counter);
  EXPECT_EQ(counter.hides, 0);
  EXPECT_TRUE(form_->Visible());
  EXPECT_EQ(form_->Owner(), main_window.windowHandle());
  EXPECT_FALSE(form_->TopMost());
  form_->Hide();
}

// A click on the video while a question of the program is open gives the question the focus
// back, over the video, rather than the main window it blocks.
TEST_F(FrmVideoTest, ActivatedDuringAQuestionItBringsTheQuestionBack) {
  owner_window_.show();
  host_.owner = &owner_window_;
  form_->Show();
  QDialog question(&owner_window_);
  bool question_active = false;
  // exec() blocks in an event loop of its own, so the click has to be played from inside that
  // loop; the zero timer fires once it runs.
  QTimer::singleShot(0, [&] {
    ASSERT_TRUE(PumpUntil([&] { return QApplication::activeModalWidget() == &question; }));
    form_->widget()->activateWindow();
    // Both must hold: the question is active again, and the window did not ask the host for the
    // main window on the way.
    question_active = PumpUntil([&] {
      return QApplication::activeWindow() == &question && host_.focus_calls == 0;
    }, 2000);
    // Ends exec(), so the test can go on.
    question.reject();
  });
  question.exec();
  EXPECT_TRUE(question_active);
  EXPECT_EQ(host_.focus_calls, 0);
  // Without a question the focus goes back to the main window, as before.
  form_->widget()->activateWindow();
  EXPECT_TRUE(PumpUntil([&] { return host_.focus_calls > 0; }));
  form_->Hide();
}

// Keys typed while the editor's video window has the focus (for a moment after a click, before
// it hands the focus on) reach the main window it floats over, not the video.
TEST_F(FrmVideoTest, KeysTypedInTheVideoWindowReachTheMainWindow) {
  auto* edit = new QLineEdit(&owner_window_);
  owner_window_.show();
  edit->setFocus();
  host_.owner = &owner_window_;
  form_->Show();
  for (QWidget* at : {form_->widget(), form_->pbxBackground.widget()}) {
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
      // sendEvent() delivers at once and does not take ownership, so the event may live on the
      // stack.
      QKeyEvent key(type, Qt::Key_A, Qt::NoModifier, "a");
      QApplication::sendEvent(at, &key);
    }
  }
  // One letter for each of the two targets: the press types it, and the release must add nothing.
  EXPECT_EQ(edit->text().toStdString(), "aa");
  form_->Hide();
}

TEST_F(FrmVideoTest, SchedulerHidesTheReturnButtonOnAShowMonitor) {
  host_.kind = 2;
  MoveAndSettle(2500, 300);
  EXPECT_TRUE(form_->FullScreen());
  // The editor's window shows the button on this same monitor; for the scheduler it stays hidden,
  // along with the cursor.
  EXPECT_FALSE(form_->cmdReturnToMain.Visible());
  EXPECT_TRUE(form_->HideCursor);
}

TEST_F(FrmVideoTest, ShowVideoFrameAtShowsTheFrameUnlessPlaying) {
  const fs::path film = dir_ / "counter.avi";
  media::test::EncodeCounterVideo(film, "avi", "mpeg4", "pcm_s16le", 3.0);
  form_->RenderFile(film);
  // The true ratio, 1.3333, and not the 1.33 that stands for an unknown one.
  EXPECT_EQ(form_->VideoAspectRatio(), 160.0 / 120.0);
  const double first = media::test::FirstPictureTime(film);
  // Reads the number drawn into the picture on show, so a test can tell exactly which frame it is;
  // -1 means that no picture has been set.
  auto shown = [&] {
    const QImage image = form_->pbxVideo->CurrentImage();
    if (image.isNull()) return -1;
    media::VideoFrame f;
    f.width = image.width();
    f.height = image.height();
    f.bgra.assign(image.constBits(), image.constBits() + image.sizeInBytes());
    return media::test::ReadCounter(f);
  };
  // State 2 stands for playing here: the call must leave the picture alone, and as none was shown
  // yet the result is still -1.
  host_.play_state = 2;
  form_->ShowVideoFrameAt(1.0);
  EXPECT_EQ(shown(), -1);
  host_.play_state = 0;
  // The times go back and then forward again, so the window has to seek both ways. Each is counted
  // from the film's first picture, which need not lie at zero.
  for (double t : {1.0, 0.3, 2.5}) {
    form_->ShowVideoFrameAt(first + t + 0.02);
    EXPECT_EQ(shown(), media::test::CounterAt(first + t + 0.02, first)) << t;
    EXPECT_TRUE(form_->pbxVideo->isVisibleTo(form_->widget()));
  }
}

TEST_F(FrmVideoTest, AFileThatCannotPlayIsLoggedAndTheWindowStillPlaces) {
  form_->RenderFile(dir_ / "missing.avi");
  ASSERT_FALSE(host_.log.empty());
  EXPECT_NE(host_.log[0].find("missing.avi"), std::string::npos);
  EXPECT_EQ(form_->VideoAspectRatio(), 1.33);
  ASSERT_TRUE(PumpUntil([&] { return form_->PlacementCount() == 1; }));
  // 320 / 1.33 gives 241 rows of picture, and the caption's 26 make 267.
  EXPECT_EQ(form_->LastPlacement().window.height, 267);
}

TEST_F(FrmVideoTest, BackgroundIsTheStretchedPictureOrBlack) {
  QImage picture(40, 20, QImage::Format_RGB32);
  picture.fill(QColor(220, 30, 30));
  // Left half red, right half blue: sampling at 20% and 80% of the width then shows that the whole
  // picture was stretched over the surface, not cropped or tiled.
  for (int y = 0; y < 20; ++y) {
    for (int x = 20; x < 40; ++x) picture.setPixelColor(x, y, QColor(30, 30, 220));
  }
  const fs::path jpeg = dir_ / "logo.jpg";
  ASSERT_TRUE(picture.save(QString::fromStdString(jpeg.string()), "JPEG", 95));

  auto pixel = [&](double fx, double fy) {
    const QImage& image = form_->pbxBackground.surface().image();
    return image.pixelColor(static_cast<int>(image.width() * fx),
                            static_cast<int>(image.height() * fy));
  };
  struct Case {
    std::string logo;
    bool picture;
  };
  // The first name carries 40 trailing blanks, which must not keep the picture from being found.
  // It also leaves a picture in place, so the cases after it show that black replaces the old
  // background.
  const Case cases[] = {{jpeg.string() + std::string(40, ' '), true},
                        {"", false},
                        {(dir_ / "gone.jpg").string(), false},
                        {(dir_ / "counter.txt").string(), false}};
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // loop reads it.
  std::ofstream(dir_ / "counter.txt") << "not a picture";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.logo);
    host_.logo = c.logo;
    form_->ReloadBackground();
    const QColor left = pixel(0.2, 0.5);
    const QColor right = pixel(0.8, 0.5);
    if (c.picture) {
      // JPEG is lossy, so the colours are compared by wide limits and not for equality; black is
      // exact.
      EXPECT_GT(left.red(), 180);
      EXPECT_LT(left.blue(), 80);
      EXPECT_GT(right.blue(), 180);
      EXPECT_LT(right.red(), 80);
    } else {
      EXPECT_EQ(left, QColor(0, 0, 0));
      EXPECT_EQ(right, QColor(0, 0, 0));
    }
  }
}

// --- the settings dialog

class FrmVideoSettingsTest : public FrmVideoTest {
 protected:
  // The base goes first, because Open() hands its form to the dialog. The scripted service then
  // answers message boxes and file dialogs in place of a user, until TearDown() resets `scoped_`.
  void SetUp() override {
    FrmVideoTest::SetUp();
    dialogs_ = std::make_shared<velkin::forms::ScriptedDialogService>();
    scoped_ = std::make_unique<velkin::forms::ScopedDialogService>(dialogs_);
    params_.PictureLocation = "/pictures/";
    params_.VideoLogoImage = "/pictures/old.jpg";
    params_.EnablePreviewFromTimeline = true;
  }
  void TearDown() override {
    scoped_.reset();
    FrmVideoTest::TearDown();
  }
  // The dialog gets a pointer to `params_`, so what it stores shows there directly. Each save adds
  // a copy to `saved_`, which gives both the number of saves and the values at that moment.
  std::unique_ptr<frmVideoSettings> Open(int32_t kind = 1) {
    VideoSettingsHost h;
    h.params = &params_;
    h.SaveParams = [this] { saved_.push_back(params_); };
    h.video = form_.get();
    h.program_kind = kind;
    auto dlg = std::make_unique<frmVideoSettings>(h, list_);
    dlg->Load();
    return dlg;
  }
  std::vector<std::string> Lines(frmVideoSettings& d) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < d.lstMonitors.ListCount(); ++i) out.push_back(d.lstMonitors.List(i));
    return out;
  }

  std::shared_ptr<velkin::forms::ScriptedDialogService> dialogs_;
  std::unique_ptr<velkin::forms::ScopedDialogService> scoped_;
  vavoviruv::AppParameters params_;
  std::vector<vavoviruv::AppParameters> saved_;
};

TEST_F(FrmVideoSettingsTest, ListsTheMonitorsAndSelectsTheStoredOne) {
  struct Case {
    int32_t kind;
    int32_t left, top;  // twips
    int32_t selected;
    std::vector<std::string> lines;
  };
  const std::vector<std::string> editor = {"Monitor 1 (1920x1080) [floating window]",
                                           "Monitor 2 (1280x1024) [full screen]"};
  const std::vector<std::string> scheduler = {"Monitor 1 (1920x1080) [full screen]",
                                              "Monitor 2 (1280x1024) [full screen]"};
  // Stored twips become pixels before the monitor is looked up: 1000 is pixel 66, on monitor 1,
  // and 1930 * 15 + 14 is still on monitor 2, the odd twips making no difference. At pixel 9000 no
  // screen matches, and monitor 2, ending at 3200, is the nearest.
  const Case cases[] = {
      {1, 1000, 1000, 0, editor},
      {1, 2000 * 15, 20 * 15, 1, editor},
      {1, 9000 * 15, 20 * 15, 1, editor},  // off every screen: the nearest
      {2, 1000, 1000, 0, scheduler},
      {2, 1930 * 15 + 14, 5, 1, scheduler},
  };
  for (const auto& c : cases) {
    params_.AlternateMediaLeft = c.left;
    params_.AlternateMediaTop = c.top;
    auto d = Open(c.kind);
    EXPECT_EQ(Lines(*d), c.lines);
    EXPECT_EQ(d->lstMonitors.ListIndex(), c.selected);
    // List positions count from 0, but the item data holds the monitor's number, so the second
    // line carries 2.
    EXPECT_EQ(d->lstMonitors.ItemData(1), 2);
    EXPECT_EQ(d->txtPicture.Text(), "/pictures/old.jpg");
    EXPECT_EQ(d->chkEnablePreview.Value(), 1);
    d->Unload();
  }
}

TEST_F(FrmVideoSettingsTest, SaveOnMonitorTwoMovesTheWindowThereFullScreen) {
  auto d = Open();
  d->lstMonitors.set_ListIndex(1);
  d->chkEnablePreview.set_Value(0);
  d->cmdDone_Click();
  ASSERT_EQ(saved_.size(), 1u);
  EXPECT_FALSE(saved_[0].EnablePreviewFromTimeline);
  EXPECT_EQ(saved_[0].VideoLogoImage, "/pictures/old.jpg");
  // Checked without pumping events: Done has to place the window before it returns.
  EXPECT_TRUE(form_->FullScreen());
  EXPECT_EQ(form_->LastPlacement().monitor, 2);
  EXPECT_EQ(form_->LastPlacement().window, (MMonitors::PixelRect{1920, 0, 1280, 1024}));
  EXPECT_FALSE(d->Loaded());
}

TEST_F(FrmVideoSettingsTest, CancelChangesNothing) {
  auto d = Open();
  d->lstMonitors.set_ListIndex(1);
  d->cmdClearPicture_Click();
  d->chkEnablePreview.set_Value(0);
  // Taken after the edits, so it also shows that Cancel itself stores nothing.
  const auto before = params_;
  d->cmdCancel_Click();
  EXPECT_TRUE(saved_.empty());
  EXPECT_EQ(params_, before);
  EXPECT_EQ(form_->PlacementCount(), 0);
  EXPECT_FALSE(d->Loaded());
}

TEST_F(FrmVideoSettingsTest, EscIsCancel) {
  auto d = Open();
  d->Show();
  d->lstMonitors.set_ListIndex(1);
  d->chkEnablePreview.set_Value(0);
  const auto before = params_;
  // Typed into the list and not the dialog, so the key has to work while a control has the focus.
  velkin::test::TypeKey(d->lstMonitors.widget(), Qt::Key_Escape);
  EXPECT_FALSE(d->Loaded());
  EXPECT_TRUE(saved_.empty());
  EXPECT_EQ(params_, before);
  EXPECT_EQ(form_->PlacementCount(), 0);
}

TEST_F(FrmVideoSettingsTest, ClearThenSaveStoresNoPicture) {
  auto d = Open();
  d->cmdClearPicture_Click();
  d->cmdDone_Click();
  ASSERT_EQ(saved_.size(), 1u);
  EXPECT_EQ(params_.VideoLogoImage, "");
  // The fake host does not read the parameters, so the cleared name is handed over by hand.
  host_.logo = params_.VideoLogoImage;
  form_->ReloadBackground();
  EXPECT_EQ(form_->pbxBackground.surface().image().pixelColor(5, 5), QColor(0, 0, 0));
}

// The settings file keeps at most 1,024 bytes of the name: a longer one is refused at Done, with
// the dialog left open and nothing stored.
TEST_F(FrmVideoSettingsTest, APictureNameTooLongForTheSettingsIsRefused) {
  struct Case {
    size_t length;
    bool kept;
  };
  for (const Case& c : {Case{1024, true}, Case{1025, false}}) {
    SCOPED_TRACE(c.length);
    // The round before may have saved and stored its long name, so both are put back.
    saved_.clear();
    params_.VideoLogoImage = "/pictures/old.jpg";
    auto d = Open();
    // The slash counts too, so the name is exactly c.length bytes: the limit itself, then one
    // more.
    const std::string name = "/" + std::string(c.length - 1, 'p');
    d->txtPicture.set_Text(name);
    if (!c.kept) dialogs_->AnswerMsgBox(velkin::forms::vbOK);
    // The service keeps its questions from round to round, so only the growth counts: one for the
    // refused name, none for the accepted.
    const size_t asked = dialogs_->asked().size();
    d->cmdDone_Click();
    EXPECT_EQ(saved_.size(), c.kept ? 1u : 0u);
    EXPECT_EQ(params_.VideoLogoImage, c.kept ? name : "/pictures/old.jpg");
    EXPECT_EQ(d->Loaded(), !c.kept);
    ASSERT_EQ(dialogs_->asked().size(), asked + (c.kept ? 0 : 1));
    if (!c.kept) {
      // rfind() with position 0 can match only at the start, so this tests how the message begins.
      EXPECT_EQ(dialogs_->asked().back().text.rfind("The picture's name is too long", 0), 0u);
    }
    // Closes the dialog that the refusal left open.
    d->Unload();
  }
}

TEST_F(FrmVideoSettingsTest, ChoosingAPicture) {
  auto d = Open();
  // Cancelled, or handed back unchanged: the message and nothing else.
  dialogs_->AnswerFileDialog(std::nullopt);
  dialogs_->AnswerMsgBox(velkin::forms::vbOK);
  dialogs_->AnswerFileDialog("/pictures/*.jpg");
  dialogs_->AnswerMsgBox(velkin::forms::vbOK);
  d->cmdPicture_Click();
  d->cmdPicture_Click();
  EXPECT_EQ(d->txtPicture.Text(), "/pictures/old.jpg");
  ASSERT_EQ(dialogs_->asked().size(), 4u);
  EXPECT_EQ(dialogs_->asked()[0].request.title, "Select Media File");
  EXPECT_EQ(dialogs_->asked()[0].request.filter, "JPEG Files (*.jpg) |*.jpg");
  EXPECT_EQ(dialogs_->asked()[0].request.file_name, "/pictures/*.jpg");
  EXPECT_EQ(dialogs_->asked()[1].text, "Filename not specified!");
  EXPECT_TRUE(saved_.empty());

  // A picture elsewhere: its folder is remembered at once, its whole name shown.
  dialogs_->AnswerFileDialog("/home/show/photo.jpeg");
  d->cmdPicture_Click();
  EXPECT_EQ(d->txtPicture.Text(), "/home/show/photo.jpeg");
  // The folder is saved by the choice itself, before Done, so it would survive a Cancel; the
  // picture's name waits for Done.
  ASSERT_EQ(saved_.size(), 1u);
  EXPECT_EQ(saved_[0].PictureLocation, "/home/show/");
  d->cmdDone_Click();
  EXPECT_EQ(params_.VideoLogoImage, "/home/show/photo.jpeg");
  // No scripted answer is left over, so each expected question was really asked.
  EXPECT_EQ(dialogs_->UnusedAnswers(), 0u);
}

TEST_F(FrmVideoSettingsTest, SaveWithNoLineSelectedKeepsTheWindowWhereItIs) {
  auto d = Open();
  // With no line selected there is no monitor to move to: the other settings are saved, but the
  // window is not placed.
  d->lstMonitors.set_ListIndex(-1);
  d->chkEnablePreview.set_Value(0);
  d->cmdDone_Click();
  ASSERT_EQ(saved_.size(), 1u);
  EXPECT_FALSE(params_.EnablePreviewFromTimeline);
  EXPECT_EQ(form_->PlacementCount(), 0);
}

}  // namespace

namespace {

// For a person to look at: with VELKIN_SAVE_GRABS set, the dialog and the floating window with
// a frame are saved as PNG files in that folder.
TEST_F(FrmVideoSettingsTest, GrabsForAPersonToLookAt) {
  const char* out = std::getenv("VELKIN_SAVE_GRABS");
  // The pictures are for the eye and are compared with nothing, so ordinary runs skip the work.
  if (!out) GTEST_SKIP() << "VELKIN_SAVE_GRABS not set";
  auto d = Open();
  d->Show();
  velkin::forms::DoEvents();
  d->widget()->grab().save(QString::fromStdString(std::string(out) + "/video_settings.png"));

  const fs::path film = dir_ / "counter.avi";
  media::test::EncodeCounterVideo(film, "avi", "mpeg4", "pcm_s16le", 2.0);
  form_->RenderFile(film);
  form_->Show();
  form_->ForceRefreshNow();
  form_->ShowVideoFrameAt(1.0);
  // The condition never holds, so this simply keeps the event loop running until the limit, giving
  // the window time to paint before it is grabbed.
  PumpUntil([] { return false; }, 300);
  form_->widget()->grab().save(QString::fromStdString(std::string(out) + "/video_window.png"));
  // The same frame once more, now full screen on monitor 2.
  MoveAndSettle(2500, 300);
  PumpUntil([] { return false; }, 300);
  form_->widget()->grab().save(QString::fromStdString(std::string(out) + "/video_full.png"));
  d->Unload();
}

}  // namespace
