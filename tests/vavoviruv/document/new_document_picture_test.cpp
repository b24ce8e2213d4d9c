// What the window shows after New and Cancel in File Properties: the pictures as painted, read
// from the grid's and the ruler's widgets, after an Open of a sequence and the runs around it.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QImage>
#include <QPixmap>
#include <QTest>
#include <QWidget>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/app/app_paths.h"
#include "platform/forms/scripted_dialog_service.h"
#include "tests/support/typed_key.h"
#include "tests/support/play_script.h"
#include "tests/vavoviruv/document/window_driver.h"
#include "vavoviruv/document/frm_file_properties.h"
#include "vavoviruv/document/frm_main.h"
#include "vavoviruv/playback/playback_state.h"

namespace {

namespace forms = velkin::forms;
namespace fs = std::filesystem;
using velkin::test::PumpUntil;
using velkin::test::WhenReady;

constexpr int32_t kSecond = 88200;

// What a picture box shows inside its border.
QImage Painted(forms::PictureBox& box) {
  const QImage grab = box.widget()->grab().toImage();
  const int inset = forms::PictureBox::kBorderPixels;
  return grab.copy(inset, inset, grab.width() - 2 * inset, grab.height() - 2 * inset);
}

// Pixels unlike the top-left one: zero for a cleared picture.
int Drawn(const QImage& image) {
  int drawn = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) drawn += image.pixel(x, y) != image.pixel(0, 0);
  }
  return drawn;
}

class NewDocumentPictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("VELKIN_AUDIO_OUTPUT", "null", 1);
    dialogs = std::make_shared<forms::ScriptedDialogService>();
    scoped = std::make_unique<forms::ScopedDialogService>(dialogs);
    home = velkin::app::ProgramFolder();
    const fs::path song = velkin::test::WriteTone(home / "song.wav", 6.0);
    // Sixteen coloured channels, each switching on and off through its first four seconds.
    VelkinData3::File f;
    f.Version = 1.1;
    f.AVFile = song.string();
    f.Length = 6 * kSecond;
    auto& events = *f.Events();
    for (int32_t c = 1; c <= 16; ++c) {
      const int32_t row = f.Channels()->Add(1, 1, c, "Channel " + std::to_string(c), c);
      f.Channels()->SetColor(row, c % 2 ? 0x00FFFF : 0x40FF40);
      for (int32_t k = 0; k < 8; ++k) {
        for (const int32_t level : {240, 0}) {
          const int32_t i = events.Add(1, 1, c, k * kSecond / 2 + (level ? 0 : kSecond / 4), true);
          events.SetCommand(i, 33);
          events.SetStartIntensity(i, level);
          events.SetEndIntensity(i, level);
        }
      }
    }
    for (int32_t k = 0; k <= 12; ++k) f.Timeline()->Add(k * kSecond / 2);
    sequence = home / "sixteen.qvs";
    f.Save(sequence.string(), VelkinData3::FileTypeQVS);

    frmMain::Startup s;
    s.command_line = "-nohook";
    s.program_folder = home;
    w = std::make_unique<frmMain>(std::move(s));
    // The wizard is modal: the window's timers run while it is open, and it is looked at then.
    w->show_wizard = [this](frmMain&) {
      ++wizards;
      PumpUntil([] { return false; }, 0.3);
      grid = Painted(*w->EDITOR_DISPLAY);
      ruler = Painted(*w->EDITOR_TIMELINE);
      grid_surface = w->EDITOR_DISPLAY->surface().image().copy();
    };
    w->Show();
    PumpUntil([&] { return wizards == 1 && !w->State.RedrawBlocked; });
    wizards = 0;
  }
  void TearDown() override {
    w.reset();
    scoped.reset();
  }

  void Open() {
    dialogs->AnswerFileDialog(sequence.string());
    dialogs->AnswerMsgBox(forms::vbOK);  // "Opened ..."
    w->mnuOpen_Click();
    ASSERT_EQ(w->CurrentFile()->Channels()->GetBounds(), 16);
    ASSERT_TRUE(PumpUntil([&] { return !w->State.RedrawBlocked; }));
    w->RefreshGrid(-1, false);
    PumpUntil([] { return false; }, 0.1);
    ASSERT_GT(Drawn(Painted(*w->EDITOR_DISPLAY)), 0) << "the sequence's events are shown";
  }

  // Play on the grid, its pages turning, stopped after a while.
  void Run() {
    w->State.OutputMode = modPlayback::kGridPreview;
    velkin::test::PlayScript script([&] { return w->State.PlayState >= 2; });
    script.At(500, [&] { w->cmdStop_Click(); });
    w->cmdPlay_Click();
    ASSERT_TRUE(script.started());
    ASSERT_EQ(w->State.PlayState, 0);
  }

  std::shared_ptr<forms::ScriptedDialogService> dialogs;
  std::unique_ptr<forms::ScopedDialogService> scoped;
  fs::path home, sequence;
  std::unique_ptr<frmMain> w;
  int wizards = 0;
  QImage grid, ruler, grid_surface;
};

// New, then Cancel in File Properties: the reset's wizard comes over an empty window, whatever
// ran before. A grid run's last page came back as the cleared grid's and ruler's picture.
TEST_F(NewDocumentPictureTest, TheWizardAfterACancelledNewStandsOverAnEmptyGrid) {
  struct Case {
    const char* name;
    bool run_before_open, run_after_open;
    bool esc = false;  // Esc in the title box, which is Cancel
  };
  for (const Case& c :
       {Case{"no run", false, false}, Case{"a run since the Open", false, true},
        Case{"a run before the Open", true, false}, Case{"no run, Esc", false, false, true}}) {
    SCOPED_TRACE(c.name);
    Open();
    if (c.run_before_open) {
      Run();
      Open();
    }
    if (c.run_after_open) Run();
    ASSERT_EQ(w->State.EditCounter, w->CurrentFile()->EditCount) << "New asks nothing";

    WhenReady([&] { return w->PropertiesDialog() && w->PropertiesDialog()->Visible(); },
              [&] {
                frmFileProperties& p = *w->PropertiesDialog();
                if (!c.esc) {
                  p.cmdCancel_Click();
                  return;
                }
                velkin::test::TypeKey(p.txtTitle->widget(), Qt::Key_Escape);
              });
    w->mnuNew_Click();
    ASSERT_TRUE(PumpUntil([&] { return wizards == 1; }));
    wizards = 0;
    EXPECT_LT(w->CurrentFile()->Channels()->GetBounds(), 1);
    EXPECT_EQ(Drawn(grid), 0) << "the wizard stood over a drawn grid";
    EXPECT_EQ(Drawn(grid_surface), 0);
    EXPECT_EQ(Drawn(ruler), 0) << "the wizard stood over a drawn ruler";
    EXPECT_EQ(dialogs->UnusedAnswers(), 0u);
  }
}

}  // namespace
