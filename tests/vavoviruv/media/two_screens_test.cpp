// The video window on a desktop of two real Qt screens side by side (the offscreen platform
// configured with two screens): the monitor list read from Qt, a drop on the second screen
// filling that screen, and the way back to a floating window on the first.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QMouseEvent>
#include <QScreen>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/forms/message_pump.h"
#include "platform/media/null_audio_output.h"
#include "tests/vavoviruv/media/pump_until.h"
#include "vavoviruv/media/frm_video.h"
#include "vavoviruv/media/qt_monitor_provider.h"

namespace {
namespace fs = std::filesystem;
using frmVideoPlacement::Mode;

const QRect kFirst(0, 0, 1600, 1000);
const QRect kSecond(1600, 0, 1280, 1024);

// Stands in for the main program. It answers as the editor (1) until a test sets kind to 2, which
// the form takes up at a later placement. The stored position stays at 0,0 because
// StoreCoordinates keeps nothing.
struct Host : VideoWindowHost {
  int32_t kind = 1;
  int32_t ProgramKind() override { return kind; }
  int32_t PlayState() override { return 0; }
  std::string CurrentMediaFile() override { return "/music/film.avi"; }
  void FocusMainWindow() override {}
  int32_t StoredLeft() override { return 0; }
  int32_t StoredTop() override { return 0; }
  void StoreCoordinates(int32_t, int32_t) override {}
  std::string VideoLogoImage() override { return {}; }
  void Log(std::string_view) override {}
  QWidget* owner = nullptr;
  QWidget* OwnerWindow() override { return owner; }
};

using vv_media_test::PumpUntil;

class TwoScreensTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The Qt screens are selected before the form receives the monitor list, and the owner is set
    // before the form is loaded and shown.
    MMonitors::UseQtScreens();
    main_window_.show();
    host_.owner = &main_window_;
    form_ = std::make_unique<frmVideo>(host_, MMonitors::Monitors(),
                                       std::make_unique<velkin::media::NullAudioOutput>());
    form_->Load();
    form_->Show();
  }
  void TearDown() override {
    form_->AllowClose = true;
    form_->Unload();
  }
  void DropAt(int x, int y) {
    // Read before the move, since the placement may run inside MoveTo or later from the message
    // loop; either way the count grows. A failed ASSERT leaves only this helper, and the test body
    // goes on.
    const int before = form_->PlacementCount();
    form_->MoveTo(x, y);
    ASSERT_TRUE(PumpUntil([&] { return form_->PlacementCount() > before; }));
    velkin::forms::DoEvents();
  }
  QScreen* ScreenOf() const { return form_->widget()->screen(); }

  // Declaration order matters: members are destroyed in reverse, so the form goes before the host
  // and the main window it was given.
  QWidget main_window_;
  Host host_;
  std::unique_ptr<frmVideo> form_;
};

TEST_F(TwoScreensTest, TheMonitorListIsReadFromQt) {
  ASSERT_EQ(QGuiApplication::screens().size(), 2);
  MMonitors::MonitorList& m = MMonitors::Monitors();
  ASSERT_EQ(m.Count(), 3);
  EXPECT_TRUE(m.Monitor(1).Primary());
  EXPECT_EQ(m.Monitor(1).Rect().width, 1600);
  EXPECT_EQ(m.Monitor(2).Rect().left, 1600);
  // 1600 + 1280 wide, and as high as the taller screen.
  EXPECT_EQ(m.Monitor(0).Rect().width, 2880);
  EXPECT_EQ(m.Monitor(0).Rect().height, 1024);
  EXPECT_EQ(m.MonitorIndexFromPoint(2000, 500), 2);
}

TEST_F(TwoScreensTest, ADropOnTheSecondScreenFillsItAndADoubleClickBringsItBack) {
  DropAt(100, 100);
  ASSERT_FALSE(form_->FullScreen());
  EXPECT_EQ(ScreenOf(), QGuiApplication::screens().at(0));

  DropAt(2000, 300);
  ASSERT_TRUE(form_->FullScreen());
  // The form's own state can change before the widget reports its new geometry, hence a separate
  // wait.
  ASSERT_TRUE(PumpUntil([&] { return form_->widget()->geometry() == kSecond; }))
      << form_->widget()->geometry().x() << "," << form_->widget()->geometry().width();
  EXPECT_EQ(ScreenOf(), QGuiApplication::screens().at(1));
  EXPECT_TRUE(form_->Visible());
  // Full screen on another screen, it is still the main window's and not stay-on-top.
  EXPECT_EQ(form_->Owner(), main_window_.windowHandle());
  EXPECT_FALSE(form_->TopMost());
  EXPECT_EQ(form_->pbxVideo->size(), kSecond.size());
  EXPECT_TRUE(form_->cmdReturnToMain.Visible());

  // A double-click on the picture: back to the middle of the first screen, floating.
  QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(50, 50), QPointF(1650, 50), Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
  // sendEvent delivers at once and takes no ownership, so the event can live on the stack.
  QApplication::sendEvent(form_->widget(), &dbl);
  ASSERT_TRUE(PumpUntil([&] { return !form_->FullScreen(); }));
  ASSERT_TRUE(PumpUntil([&] { return ScreenOf() == QGuiApplication::screens().at(0); }));
  EXPECT_EQ(form_->LastPlacement().mode, Mode::kWindowed);
  // The top-left corner goes to the middle of the 1600 by 1000 screen; the window itself is not
  // centred.
  EXPECT_EQ(form_->widget()->frameGeometry().topLeft(), QPoint(800, 500));
  EXPECT_EQ(form_->widget()->size(), QSize(320, 241));
  EXPECT_TRUE(form_->Visible());
  EXPECT_FALSE(form_->cmdReturnToMain.Visible());
}

TEST_F(TwoScreensTest, TheSchedulerFillsTheShowScreenWithoutItsWayBack) {
  host_.kind = 2;
  DropAt(2000, 300);
  ASSERT_TRUE(PumpUntil([&] { return form_->widget()->geometry() == kSecond; }));
  EXPECT_FALSE(form_->cmdReturnToMain.Visible());
  EXPECT_TRUE(form_->HideCursor);
  // Full screen on the first screen too, from the operator's side, and back again.
  form_->AllowFullscreenOnMonitor1 = true;
  // Without the flag set above, a drop here on the first screen would float.
  DropAt(300, 200);
  ASSERT_TRUE(PumpUntil([&] { return form_->widget()->geometry() == kFirst; }));
  EXPECT_EQ(ScreenOf(), QGuiApplication::screens().at(0));
  EXPECT_TRUE(form_->cmdReturnToMain.Visible());
  form_->ReturnToMain();
  // Left set, the flag would let the next placement on the first screen fill it again.
  EXPECT_FALSE(form_->AllowFullscreenOnMonitor1);
  ASSERT_TRUE(PumpUntil([&] { return !form_->FullScreen(); }));
  EXPECT_EQ(form_->widget()->size(), QSize(320, 241));
}

}  // namespace

// Two screens for the offscreen platform, the first the primary one.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // The final 0 keeps a driver already set in the environment.
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  // The process id keeps parallel runs from sharing, and deleting, one file.
  const fs::path config =
      fs::temp_directory_path() / ("vv_two_screens_" + std::to_string(::getpid()) + ".json");
  // The temporary stream closes at the end of this statement, so the file is complete before
  // QApplication starts.
  std::ofstream(config) << R"({"screens": [
    {"name": "First", "x": 0, "y": 0, "width": 1600, "height": 1000, "logicalDpi": 96},
    {"name": "Second", "x": 1600, "y": 0, "width": 1280, "height": 1024, "logicalDpi": 96}]})";
  std::string platform = "offscreen:configfile=" + config.string();
  std::vector<char*> args(argv, argv + argc);
  // QApplication takes writable char pointers and refers to the count and arguments as long as it
  // lives, so they are declared outside its block.
  char option[] = "-platform";
  args.push_back(option);
  args.push_back(platform.data());
  // Taken before the null terminator is added, which argc must not count.
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  int result = 0;
  {
    QApplication app(count, args.data());
    result = RUN_ALL_TESTS();
  }
  fs::remove(config);
  return result;
}
