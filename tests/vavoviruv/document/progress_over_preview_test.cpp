// The progress the user waits on, over a video sequence: the preview floats over the editor's
// window, the status frame too, and must never lie over the frame while it shows a step.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QRect>
#include <QWidget>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/app/app_paths.h"
#include "platform/forms/scripted_dialog_service.h"
#include "tests/importers/lor_one/lms_fixture.h"
#include "tests/platform/media/media_fixtures.h"
#include "tests/support/play_script.h"
#include "tests/vavoviruv/document/window_driver.h"
#include "vavoviruv/document/frm_main.h"
#include "vavoviruv/media/frm_video.h"
#include "vavoviruv/playback/playback_state.h"

namespace {

namespace forms = velkin::forms;
namespace fs = std::filesystem;
using velkin::test::PumpUntil;

// Takes one main window through a save, an import, a run and an open, and checks that the preview
// is not both visible and overlapping the status frame while that frame shows a step. Before each
// operation the film's sequence is reopened and the preview is moved onto the frame's place, so it
// would cover the frame unless the editor takes it away. Changes of the two status labels, and the
// end of the compile during the run, go through Look, whose record is then compared with the steps
// the case expects.
constexpr int32_t kSecond = 88200;

class ProgressOverPreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("VELKIN_AUDIO_OUTPUT", "null", 1);
    home = velkin::app::ProgramFolder();
    film = home / "film.avi";
    velkin::media::test::EncodeCounterVideo(film, "avi", "mpeg4", "pcm_s16le", 3.0);
    // A saved sequence with the video: two channels with events, snap points each second.
    VelkinData3::File f;
    f.Version = 1.1;
    f.AVFile = film.string();
    f.Length = 3 * kSecond;
    for (int32_t c = 1; c <= 2; ++c) {
      f.Channels()->Add(1, 1, c, "Channel " + std::to_string(c), c);
      const int32_t i = f.Events()->Add(1, 1, c, kSecond, true);
      f.Events()->SetCommand(i, 33);
      f.Events()->SetStartIntensity(i, 200);
      f.Events()->SetEndIntensity(i, 200);
    }
    // Gives 0, 88200, 176400 and 264600; the last one equals the file's Length.
    for (int32_t s = 0; s <= 3; ++s) f.Timeline()->Add(s * kSecond);
    sequence = home / "film.qvs";
    f.Save(sequence.string(), VelkinData3::FileTypeQVS);
    // The built-in importer's show with the same video.
    lms = home / "show.lms";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before an import can read it.
    std::ofstream(lms, std::ios::binary) << lms_test::Sequence(
        lms_test::FieldList({lms_test::Field(film.u16string())}),
        lms_test::FieldList({lms_test::ChannelField(u"Arch", 1, 1)}),
        lms_test::Records({{5, 100, 0, 100, 100}, {5, 300, 0, 0, 0}}),
        lms_test::FieldList({lms_test::Field(u"1"), lms_test::Field(u"2"), lms_test::Field(u"Pat"),
                             lms_test::Field(u"4"), lms_test::Field(u"5"),
                             lms_test::Field(u"Winter"), lms_test::Field(u"Carol")}));

    FreshDialogs();
    frmMain::Startup s;
    s.command_line = "-nohook";
    s.program_folder = home;
    w = std::make_unique<frmMain>(std::move(s));
    w->show_wizard = [this](frmMain&) {
      ++wizards;
      PumpUntil([] { return false; }, 0.05);
    };
    w->Show();
    PumpUntil([&] { return wizards == 1 && !w->State.RedrawBlocked; });
  }
  void TearDown() override {
    // The window goes first, so the scripted service is still installed while it is destroyed.
    w.reset();
    scoped.reset();
  }

  void FreshDialogs() {
    // The old scope must end first: a plain assignment would build the new scope while the old one
    // still existed.
    scoped.reset();
    dialogs = std::make_shared<forms::ScriptedDialogService>();
    scoped = std::make_unique<forms::ScopedDialogService>(dialogs);
  }

  // The video sequence open, its preview shown where the status frame lies.
  void OpenTheFilmUnderThePreview() {
    // An imported show is not kept.
    if (w->State.EditCounter > w->CurrentFile()->EditCount) dialogs->AnswerMsgBox(forms::vbNo);
    dialogs->AnswerFileDialog(sequence.string());
    dialogs->AnswerMsgBox(forms::vbOK);  // "Opened ..."
    w->mnuOpen_Click();
    ASSERT_EQ(w->CurrentFile()->AVFile, film.string());
    ASSERT_TRUE(PumpUntil([&] { return !w->State.RedrawBlocked; }));
    w->ShowVideoPreview();
    QWidget* preview = w->VideoForm().widget();
    const QPoint at = StatusFrame().topLeft();
    preview->move(at);
    // A move may take effect only after the window system has handled it. Without this wait the
    // operation could start with the preview elsewhere, and the overlap check would prove nothing.
    ASSERT_TRUE(PumpUntil([&] { return preview->frameGeometry().topLeft() == at; }, 5));
    // Starts the operation with an empty script, so the unused answers counted at the end are its
    // own.
    FreshDialogs();
  }

  QRect StatusFrame() const {
    const QWidget* status = w->frmStatus->widget();
    // pos() is relative to the parent, so the parent maps it; the result is in screen coordinates,
    // like the preview's frameGeometry().
    return {status->parentWidget()->mapToGlobal(status->pos()), status->size()};
  }

  // Looks at the window while the status frame shows a step.
  void Look(const std::string& step) {
    // Captions written while the frame is hidden are not recorded, so a step found in seen was
    // also really on show.
    if (!w->frmStatus->Visible()) return;
    seen.push_back(step);
    const frmVideo& preview = w->VideoForm();
    EXPECT_FALSE(preview.Visible() && preview.widget()->frameGeometry().intersects(StatusFrame()))
        << "the preview lies over \"" << step << "\"";
  }

  std::shared_ptr<forms::ScriptedDialogService> dialogs;
  std::unique_ptr<forms::ScopedDialogService> scoped;
  fs::path home, film, sequence, lms;
  std::unique_ptr<frmMain> w;
  int wizards = 0;
  std::vector<std::string> seen;
};

// Each step the status frame shows is looked at as it is written; the compile is looked at as
// it completes. After the operation the open video sequence shows its preview again.
TEST_F(ProgressOverPreviewTest, NoProgressLiesUnderTheVideoPreview) {
  struct Case {
    const char* name;
    std::function<void()> run;
    std::vector<std::string> steps;  // steps that must have been seen
    // Whether the operation leaves another file object in the window: true for the import and the
    // open, false for the save and the run.
    bool replaced;
  };
  const Case cases[] = {
      {"Save",
       [&] {
         dialogs->AnswerMsgBox(forms::vbOK);  // "File Saved: ..."
         w->mnuSave_Click();
       },
       {"Saving File"},
       false},
      {"the built-in .lms import",
       [&] {
         dialogs->AnswerFileDialog(lms.string());
         w->mnuImportLMS_Click();
       },
       {"Creating Snap Points", "Creating Indexes"},
       true},
      {"Play with the lights on",
       [&] {
         w->State.OutputMode = modPlayback::kGridAndLights;
         w->State.UseD2XXEngine = -1;
         const auto compiled =
             w->CurrentFile()->ComposeComplete.Connect([&] { Look("the compile's end"); });
         // The stop is scheduled before the click, because the run is over by the time
         // cmdPlay_Click returns; it comes 300 ms after PlayState reaches 2.
         velkin::test::PlayScript script([&] { return w->State.PlayState >= 2; });
         script.At(300, [&] { w->cmdStop_Click(); });
         w->cmdPlay_Click();
         w->CurrentFile()->ComposeComplete.Disconnect(compiled);
         EXPECT_TRUE(script.started());
         // The cases share the window, so the output mode is put back for the next one.
         w->State.OutputMode = modPlayback::kGridPreview;
       },
       {"the compile's end", "Generating Preview Frame 0"},
       false},
      {"Open of a sequence with a video",
       [&] {
         dialogs->AnswerFileDialog(sequence.string());
         dialogs->AnswerMsgBox(forms::vbOK);  // "Opened ..."
         w->mnuOpen_Click();
       },
       {"Loading Audio/Video Media Files"},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenTheFilmUnderThePreview();
    const auto before = w->CurrentFile();
    seen.clear();
    const auto status = w->lblStatus->Change.Connect([&] { Look(w->lblStatus->Caption()); });
    const auto sub_status =
        w->lblSubStatus->Change.Connect([&] { Look(w->lblSubStatus->Caption()); });
    c.run();
    // The labels outlive the case; handlers left connected would look again at each caption of the
    // following cases.
    w->lblStatus->Change.Disconnect(status);
    w->lblSubStatus->Change.Disconnect(sub_status);
    for (const std::string& step : c.steps) {
      // Only presence is required: other captions may appear, in whatever order.
      EXPECT_NE(std::find(seen.begin(), seen.end(), step), seen.end())
          << "\"" << step << "\" was not seen; seen: " << ::testing::PrintToString(seen);
    }
    EXPECT_EQ(w->CurrentFile() != before, c.replaced);
    EXPECT_EQ(w->CurrentFile()->AVFile, film.string());
    EXPECT_TRUE(w->VideoForm().Visible()) << "the video sequence shows its preview again";
    EXPECT_FALSE(w->frmStatus->Visible());
    EXPECT_EQ(dialogs->UnusedAnswers(), 0u);
  }
}

}  // namespace
