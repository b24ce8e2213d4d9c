// A newcomer's first two sessions on the real main window: licence, a new sequence with a song,
// two channels, a save, and the sequence opened again from the wizard of the next session.

#include <gtest/gtest.h>

#include <memory>

#include "platform/app/app_paths.h"
#include "platform/forms/scripted_dialog_service.h"
#include "tests/support/temp_home.h"
#include "tests/vavoviruv/document/window_driver.h"
#include "vavoviruv/common/mod_parameters.h"
#include "vavoviruv/channels/frm_channel_options.h"
#include "vavoviruv/document/frm_file_properties.h"
#include "vavoviruv/document/frm_main.h"
#include "vavoviruv/document/frm_startup_wizard.h"
#include "vavoviruv/shell_forms/frm_eula.h"

namespace {

namespace forms = velkin::forms;
using velkin::test::PumpUntil;
using velkin::test::WhenReady;

std::unique_ptr<frmMain> OpenMainWindow() {
  frmMain::Startup s;
  s.command_line = "-nohook";
  s.program_folder = velkin::app::ProgramFolder();
  return std::make_unique<frmMain>(std::move(s));
}

// A right click below the last channel, then "Add New Channel" from the pop-up; the channel
// options dialog it leaves open names the channel and gives it an address.
void AddChannelFromTheBar(frmMain& w, const std::string& name, int32_t circuit) {
  w.popup_menu = [](forms::MenuItem& menu) {
    for (int32_t i = 0; i < menu.Count(); ++i) {
      if (menu.Item(i).Caption() == "Add &New Channel") menu.Item(i).Click.Raise();
    }
  };
  const float below = static_cast<float>(w.EDITOR_CHANNELBUTTONS->Height() - 15);
  w.EDITOR_CHANNELBUTTONS_MouseDown(forms::vbRightButton, 0, 10, below);
  w.EDITOR_CHANNELBUTTONS_MouseUp(forms::vbRightButton, 0, 10, below);
  auto* dialog = w.ChannelOptionsDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->txtDeviceName.Text(), "New Channel");
  dialog->txtDeviceName.set_Text(name);
  dialog->cboDeviceType.set_ListIndex(0);  // "Generic LOR1 Protocol"
  dialog->cboChannelNumber.set_ListIndex(circuit - 1);
  dialog->cmdChannlOptionsOK_Click();
  EXPECT_EQ(w.ChannelOptionsDialog(), nullptr);
  auto& channels = *w.CurrentFile()->Channels();
  const int32_t index = channels.FindName(name);
  ASSERT_GE(index, 1);
  EXPECT_EQ(channels.Channel(index), circuit);
}

TEST(NewcomerPathTest, CreatesSavesAndReopensASequence) {
  const auto home = velkin::app::ProgramFolder();
  // A first run: no settings yet.
  std::filesystem::remove(home / modParameters::kFileName);
  std::filesystem::remove_all(home / "Sequences");
  const auto song = velkin::test::WriteTone(velkin::test::FreshDir("music") / "tone.wav", 3.0);
  auto dialogs = std::make_shared<forms::ScriptedDialogService>();
  forms::ScopedDialogService scoped(dialogs);

  // The licence: the real dialog, agreed to.
  int licence_shown = 0;
  modParameters::Store().hooks().show_licence = [&] {
    ++licence_shown;
    frmEULA eula;
    eula.Load();
    eula.txtEULA->set_Text("changed by typing");
    EXPECT_EQ(eula.txtEULA->Text(), frmEULA::AgreementText());
    eula.cmdAgree_Click();
    return eula.Agreed();
  };

  // ---- First session ----
  {
    auto w = OpenMainWindow();
    WhenReady([&] { return w->StartupWizard() && w->StartupWizard()->Visible(); },
              [&] { w->StartupWizard()->cmdNew_Click(); });
    WhenReady([&] { return w->PropertiesDialog() && w->PropertiesDialog()->Visible(); }, [&] {
      frmFileProperties& p = *w->PropertiesDialog();
      EXPECT_EQ(p.cmdSave->Caption(), "Create");
      p.txtTitle->set_Text("First Show");
      p.txtAuthor->set_Text("Newcomer");
      dialogs->AnswerFileDialog(song.string());
      p.cmdMediaFile_Click();
      dialogs->AnswerMsgBox(forms::vbNo);  // no channel import
      p.cmdSave_Click();
    });
    w->Show();
    ASSERT_EQ(licence_shown, 1);
    ASSERT_TRUE(PumpUntil([&] { return w->WizardCount() == 1 && !w->WizardOpen(); }));
    ASSERT_TRUE(PumpUntil([&] { return !w->State.RedrawBlocked; }));
    EXPECT_EQ(w->CurrentFile()->Title, "First Show");
    EXPECT_EQ(w->CurrentFile()->AVFile, song.string());
    // The song's own length, its last partial entry of the audio view included.
    EXPECT_EQ(w->CurrentFile()->Length, 3 * 88200);

    AddChannelFromTheBar(*w, "Tree", 1);
    AddChannelFromTheBar(*w, "Roof", 2);
    EXPECT_EQ(w->CurrentFile()->Channels()->GetBounds(), 2);

    // Ctrl+S on an unnamed sequence asks for a name; the bare name gets ".qvs".
    dialogs->AnswerFileDialog((home / "Sequences" / "first").string());
    dialogs->AnswerMsgBox(forms::vbOK);
    w->mnuSave->action()->trigger();
    const auto& saved = dialogs->asked().back();
    EXPECT_EQ(saved.text.rfind("File Saved: ", 0), 0u) << saved.text;
    EXPECT_NE(saved.text.find(" 2 channels."), std::string::npos) << saved.text;
    EXPECT_TRUE(std::filesystem::exists(home / "Sequences" / "first.qvs"));

    // Closing asks nothing: the sequence is saved.
    const size_t asked_before_close = dialogs->asked().size();
    EXPECT_TRUE(w->Unload());
    EXPECT_EQ(dialogs->asked().size(), asked_before_close);
    EXPECT_EQ(dialogs->UnusedAnswers(), 0u);
  }

  // ---- Second session: the wizard lists the file; opening it brings everything back ----
  {
    auto w = OpenMainWindow();
    std::vector<std::string> listed;
    WhenReady([&] { return w->StartupWizard() && w->StartupWizard()->Visible(); }, [&] {
      frmStartupWizard& wiz = *w->StartupWizard();
      for (int32_t i = 0; i < wiz.lstFiles->ListCount(); ++i) listed.push_back(wiz.lstFiles->List(i));
      wiz.lstFiles->set_ListIndex(0);
      wiz.lstFiles->Click.Raise();
      EXPECT_TRUE(wiz.Command1->Enabled());
      dialogs->AnswerMsgBox(forms::vbOK);
      wiz.Command1_Click();
    });
    w->Show();
    ASSERT_TRUE(PumpUntil([&] { return w->WizardCount() == 1 && !w->WizardOpen(); }));
    EXPECT_EQ(licence_shown, 1);
    EXPECT_EQ(listed, std::vector<std::string>{"first.qvs"});
    const auto& opened = dialogs->asked().back();
    EXPECT_EQ(opened.text.rfind("Opened ", 0), 0u) << opened.text;
    EXPECT_NE(opened.text.find(" 2 channels."), std::string::npos) << opened.text;
    const auto& f = *w->CurrentFile();
    EXPECT_EQ(f.Channels()->Name(1), "Tree");
    EXPECT_EQ(f.Channels()->Name(2), "Roof");
    EXPECT_EQ(f.Length, 3 * 88200);
    EXPECT_EQ(f.Title, "First Show");
    EXPECT_EQ(w->State.EditCounter, f.EditCount);
    EXPECT_TRUE(std::filesystem::exists(home / "workspace.bak"));
    EXPECT_TRUE(w->Unload());
    EXPECT_EQ(dialogs->UnusedAnswers(), 0u);
  }
}

}  // namespace
