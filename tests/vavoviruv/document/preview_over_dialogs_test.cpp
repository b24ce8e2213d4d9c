// The floating video preview and the editor's own dialogs, with the program's real message
// boxes and file dialogs: every question opens where the preview cannot hide it, and the preview
// still floats over the editor.

#include <gtest/gtest.h>

#include <QApplication>
#include <functional>
#include <memory>
#include <string>

#include "platform/app/app_paths.h"
#include "platform/forms/dialog_service.h"
#include "platform/forms/scripted_dialog_service.h"
#include "tests/support/window_stacking.h"
#include "tests/vavoviruv/document/window_driver.h"
#include "vavoviruv/document/channel_rules.h"
#include "vavoviruv/document/frm_main.h"
#include "vavoviruv/media/frm_video.h"

namespace {

namespace forms = velkin::forms;
using velkin::test::MayCover;
using velkin::test::ModalWatcher;
using velkin::test::PumpUntil;

class PreviewOverDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frmMain::Startup s;
    s.command_line = "-nohook";
    s.program_folder = velkin::app::ProgramFolder();
    w = std::make_unique<frmMain>(std::move(s));
    w->show_wizard = [this](frmMain&) {
      ++wizards;
      PumpUntil([] { return false; }, 0.05);
    };
    w->Show();
    PumpUntil([&] { return wizards == 1 && !w->State.RedrawBlocked; });

    // An unsaved sequence with a video, its preview shown where the editor put it.
    auto f = std::make_shared<VelkinData3::File>();
    f->Version = 1.1;
    f->Length = 88200 * 4;
    f->AVFile = (velkin::app::ProgramFolder() / "film.avi").string();
    f->Channels()->Add(1, 1, 1, "Arch", 1);
    vavoviruv::document::CheckFixChannels(*f);
    w->SetCurrentFile(f);
    w->State.EditCounter = 2;
    w->ShowVideoPreview();
  }
  void TearDown() override {
    w->State.EditCounter = w->CurrentFile()->EditCount;
    w.reset();
  }

  // The program's own boxes and file dialogs, not a script.
  forms::ScopedDialogService real{std::make_shared<forms::QtDialogService>()};
  std::unique_ptr<frmMain> w;
  int wizards = 0;
};

TEST_F(PreviewOverDialogsTest, EveryQuestionOpensWhereThePreviewCannotHideIt) {
  struct Case {
    const char* name;
    std::function<void(frmMain&)> ask;
    size_t windows;  // the modal windows the command opens, each declined
  };
  const Case cases[] = {
      // The save prompt, the Open dialog, and the message that nothing was opened.
      {"Open with unsaved changes", [](frmMain& m) { m.mnuOpen_Click(); }, 3},
      {"File Properties", [](frmMain& m) { m.mnuProperties_Click(); }, 1},
      {"Monitor Assignment (Video)", [](frmMain& m) { m.ShowMonitorAssignment(); }, 1},
  };
  frmVideo& preview = w->VideoForm();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(preview.Visible());
    // Still the editor's floating window, over its main window.
    EXPECT_EQ(preview.Owner(), w->widget()->windowHandle());
    std::vector<std::string> looked;
    ModalWatcher watcher([&](QWidget* modal) {
      looked.push_back(modal->windowTitle().toStdString());
      EXPECT_FALSE(MayCover(preview.widget(), modal))
          << "the preview may hide \"" << looked.back() << "\"";
      EXPECT_TRUE(preview.Visible());
    });
    c.ask(*w);
    PumpUntil([&] { return QApplication::activeModalWidget() == nullptr; }, 5);
    EXPECT_EQ(watcher.Seen(), c.windows);
  }
  EXPECT_TRUE(preview.Visible());
}

}  // namespace
