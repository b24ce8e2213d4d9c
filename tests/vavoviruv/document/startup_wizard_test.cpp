// The start-up wizard on the real main window.

#include <gtest/gtest.h>

#include <QImage>
#include <memory>

#include "platform/app/app_paths.h"
#include "platform/forms/scripted_dialog_service.h"
#include "tests/vavoviruv/document/window_driver.h"
#include "vavoviruv/common/mod_parameters.h"
#include "vavoviruv/document/frm_file_properties.h"
#include "vavoviruv/document/frm_main.h"
#include "vavoviruv/document/frm_startup_wizard.h"

namespace {

namespace forms = velkin::forms;
namespace fs = std::filesystem;
using velkin::test::PumpUntil;
using velkin::test::WhenReady;

class WizardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dialogs = std::make_shared<forms::ScriptedDialogService>();
    scoped = std::make_unique<forms::ScopedDialogService>(dialogs);
    home = velkin::app::ProgramFolder();
    fs::remove(home / "workspace.bak");
  }
  void TearDown() override {
    w.reset();
    scoped.reset();
  }
  // Shows a main window whose wizard runs `act` once it is on screen.
  void Open(const std::string& command_line, const std::string& importers,
            std::function<void(frmStartupWizard&)> act) {
    frmMain::Startup s;
    s.command_line = command_line;
    s.program_folder = home;
    w = std::make_unique<frmMain>(std::move(s));
    w->ImporterList = importers;
    if (act) {
      WhenReady([this] { return w->StartupWizard() && w->StartupWizard()->Visible(); },
                [this, act] { act(*w->StartupWizard()); });
    }
    w->Show();
  }
  std::shared_ptr<forms::ScriptedDialogService> dialogs;
  std::unique_ptr<forms::ScopedDialogService> scoped;
  fs::path home;
  std::unique_ptr<frmMain> w;
};

TEST_F(WizardTest, BackupButtonOnlyWithABackupWhichLoadsWithoutSummary) {
  bool enabled = true;
  bool close_box = true;
  Open("-nohook", "", [&](frmStartupWizard& wiz) {
    enabled = wiz.cmdUseLastState->Enabled();
    // Left only through its buttons: the frame shows no close box.
    close_box = wiz.widget()->windowFlags().testFlag(Qt::WindowCloseButtonHint);
    wiz.cmdExisting_Click();  // Other Locations, cancelled
  });
  dialogs->AnswerFileDialog(std::nullopt);
  dialogs->AnswerMsgBox(forms::vbOK);
  ASSERT_TRUE(PumpUntil([&] { return w->WizardCount() == 1 && !w->WizardOpen(); }));
  EXPECT_FALSE(enabled);
  EXPECT_FALSE(close_box);
  EXPECT_TRUE(w->State.InputEnabled);

  // A document with a channel leaves a backup behind at close.
  auto f = std::make_shared<VelkinData3::File>();
  f->Name = (home / "from-backup.qvs").string();
  f->Channels()->Add(1, 1, 1, "Kept", 1);
  w->SetCurrentFile(f);
  w->State.EditCounter = f->EditCount;
  ASSERT_TRUE(w->Unload());
  ASSERT_TRUE(fs::exists(home / "workspace.bak"));

  Open("-nohook", "", [&](frmStartupWizard& wiz) {
    enabled = wiz.cmdUseLastState->Enabled();
    dialogs->AnswerMsgBox(forms::vbOK);  // the backup names no media
    dialogs->AnswerFileDialog(std::nullopt);
    dialogs->AnswerMsgBox(forms::vbOK);
    wiz.cmdUseLastState_Click();
  });
  ASSERT_TRUE(PumpUntil([&] { return w->WizardCount() == 1 && !w->WizardOpen(); }));
  EXPECT_TRUE(enabled);
  EXPECT_EQ(w->CurrentFile()->Channels()->Name(1), "Kept");
  EXPECT_EQ(w->CurrentFile()->Name, (home / "from-backup.qvs").string());
  for (const auto& a : dialogs->asked()) EXPECT_EQ(a.text.rfind("Opened ", 0), std::string::npos);
  EXPECT_EQ(dialogs->UnusedAnswers(), 0u);
}

// The backup may hold work that was never saved (the editor ended while it asked to save it):
// restored, the show counts as changed, so Open asks to save it first, and the Yes saves it.
TEST_F(WizardTest, ARestoredBackupIsSavedBeforeOpenReplacesIt) {
  Open("-nohook", "", [&](frmStartupWizard& wiz) {
    dialogs->AnswerFileDialog(std::nullopt);
    dialogs->AnswerMsgBox(forms::vbOK);
    wiz.cmdExisting_Click();
  });
  ASSERT_TRUE(PumpUntil([&] { return w->WizardCount() == 1 && !w->WizardOpen(); }));
  const fs::path saved = home / "restored.qvs";
  fs::remove(saved);
  auto f = std::make_shared<VelkinData3::File>();
  f->Name = saved.string();
  f->Channels()->Add(1, 1, 1, "Changed", 1);
  w->SetCurrentFile(f);
  w->State.EditCounter = f->EditCount + 1;
  w->BackupWorkspace();
  w.reset();

  Open("-nohook", "", [&](frmStartupWizard& wiz) {
    dialogs->AnswerMsgBox(forms::vbOK);  // the backup names no media
    dialogs->AnswerFileDialog(std::nullopt);
    dialogs->AnswerMsgBox(forms::vbOK);
    wiz.cmdUseLastState_Click();
  });
  ASSERT_TRUE(PumpUntil([&] { return w->WizardCount() == 1 && !w->WizardOpen(); }));
  ASSERT_EQ(w->CurrentFile()->Channels()->Name(1), "Changed");
  const size_t before = dialogs->asked().size();
  dialogs->AnswerMsgBox(forms::vbYes);      // save it
  dialogs->AnswerMsgBox(forms::vbOK);       // "File Saved: ..."
  dialogs->AnswerFileDialog(std::nullopt);  // then Open's dialog, cancelled
  dialogs->AnswerMsgBox(forms::vbOK);       // "open failed!"
  w->mnuOpen_Click();
  ASSERT_GT(dialogs->asked().size(), before);
  EXPECT_EQ(dialogs->asked()[before].title, "Prompt Save");
  EXPECT_TRUE(fs::exists(saved)) << "the restored show was not saved";
  EXPECT_EQ(w->State.EditCounter, w->CurrentFile()->EditCount);
  EXPECT_EQ(dialogs->UnusedAnswers(), 0u);
}

TEST_F(WizardTest, ImporterButtonsFollowTheMenu) {
  std::vector<std::pair<std::string, int32_t>> buttons;
  int32_t template_top = 0;
  Open("-nohook", "A.Intake,First Importer,*.a\r\nB.Intake,Second Importer,*.b\r\nC,Third,*.c",
       [&](frmStartupWizard& wiz) {
         wiz.Command2_Click();
         EXPECT_TRUE(wiz.frmImport->Visible());
         EXPECT_FALSE(wiz.frmOpen->Visible());
         template_top = wiz.cmdImporter(0).Top();
         for (int32_t i = 1; i <= 3; ++i) {
           buttons.push_back({wiz.cmdImporter(i).Caption(), wiz.cmdImporter(i).Top()});
         }
         wiz.cmdReturnToMain_Click();
         EXPECT_TRUE(wiz.frmOpen->Visible());
         // The second button starts the second importer's import; its file dialog is cancelled.
         dialogs->AnswerFileDialog(std::nullopt);
         dialogs->AnswerMsgBox(forms::vbOK);
         wiz.cmdImporter_Click(2);
       });
  ASSERT_TRUE(PumpUntil([&] { return w->WizardCount() == 1 && !w->WizardOpen(); }));
  ASSERT_EQ(dialogs->asked().size(), 2u);
  EXPECT_EQ(dialogs->asked()[0].request.filter, "Second Importer (*.b) | *.b");
  EXPECT_EQ(dialogs->asked()[1].text, "Import Cancelled");
  ASSERT_EQ(buttons.size(), 3u);
  EXPECT_EQ(buttons[0].first, "First Importer");
  EXPECT_EQ(buttons[2].first, "Third");
  // 1.3 x 375 twips apart: 487.5, whole twips on the screen.
  EXPECT_EQ(buttons[0].second, template_top);
  EXPECT_NEAR(buttons[1].second - template_top, 487.5, 15);
  EXPECT_NEAR(buttons[2].second - template_top, 975, 15);
}

// The import panel lies over the open panel's buttons; a see-through frame left "Create New
// File" and "Use Backup Workspace" showing behind "Return to Main Menu".
TEST_F(WizardTest, ImportPanelHidesTheButtonsBelowIt) {
  QImage shot;
  QRect below;
  QRgb empty = 0;
  Open("-nohook", "", [&](frmStartupWizard& wiz) {
    wiz.Command2_Click();
    shot = wiz.widget()->grab().toImage();
    // "Create New File" lies in an empty stretch of the panel, above Return to Main Menu.
    below = wiz.cmdNew->widget()->geometry();
    // An empty spot of the panel, between the importer buttons and Return to Main Menu.
    empty = shot.pixel(below.center().x(), wiz.frmImport->widget()->y() + 3000 / 15);
    wiz.cmdReturnToMain_Click();
    wiz.cmdExisting_Click();  // Other Locations, cancelled
  });
  dialogs->AnswerFileDialog(std::nullopt);
  dialogs->AnswerMsgBox(forms::vbOK);
  ASSERT_TRUE(PumpUntil([&] { return w->WizardCount() == 1 && !w->WizardOpen(); }));
  ASSERT_FALSE(shot.isNull());
  int32_t other = 0;
  for (int32_t y = below.top(); y <= below.bottom(); ++y)
    for (int32_t x = below.left(); x <= below.right(); ++x) other += shot.pixel(x, y) != empty;
  EXPECT_EQ(other, 0);
}

TEST_F(WizardTest, CommandLineSequenceOpensWithoutAClickOncePerRun) {
  // A file name that fails: the load resets, and the reset's wizard does not try it again.
  const fs::path missing = home / "no show here.qvs";
  dialogs->AnswerMsgBox(forms::vbOK);  // "Error: The file could not be opened..."
  std::string first_file = "unset", second_file = "unset";
  bool second_timer = true;
  Open(missing.string() + " -nohook", "", [&](frmStartupWizard& wiz) {
    first_file = wiz.AutoLoadFile();
  });
  // The reset's wizard, shown from inside the reset: read it, then leave by Other Locations.
  WhenReady([&] { return w->LoadCount() == 2 && w->StartupWizard() && w->StartupWizard()->Visible(); },
            [&] {
              frmStartupWizard& wiz = *w->StartupWizard();
              second_file = wiz.AutoLoadFile();
              second_timer = wiz.tmrAutoLoad.Enabled();
              dialogs->AnswerFileDialog(std::nullopt);
              dialogs->AnswerMsgBox(forms::vbOK);
              wiz.cmdExisting_Click();
            });
  ASSERT_TRUE(PumpUntil([&] { return second_file != "unset" && !w->WizardOpen(); }));
  EXPECT_EQ(first_file, missing.string());
  EXPECT_EQ(dialogs->asked()[0].text.rfind("Error: The file could not be opened.", 0), 0u);
  EXPECT_TRUE(second_file.empty());
  EXPECT_FALSE(second_timer);
  EXPECT_EQ(dialogs->UnusedAnswers(), 0u);
}

TEST_F(WizardTest, MissingOpenFolderFallsBackToSequences) {
  // Saved, because the window reads the saved parameters as it starts.
  modParameters::Params().OpenLocation = (home / "gone" / "").string();
  modParameters::SaveParameters();
  std::string listed_path;
  Open("-nohook", "", [&](frmStartupWizard& wiz) {
    listed_path = wiz.lstFiles->Path();
    wiz.cmdNew_Click();
  });
  WhenReady([&] { return w->PropertiesDialog() && w->PropertiesDialog()->Visible(); },
            [&] { w->PropertiesDialog()->cmdCancel_Click(); });
  ASSERT_TRUE(PumpUntil([&] { return w->WizardCount() >= 1 && !listed_path.empty(); }));
  EXPECT_EQ(listed_path, (home / "Sequences").string() + "/");
  EXPECT_TRUE(fs::is_directory(home / "Sequences"));
}

}  // namespace
