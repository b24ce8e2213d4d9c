// The channel dialogs as the main window opens them from the channel bar.

#include <gtest/gtest.h>

#include <vector>

#include "platform/app/app_paths.h"
#include "platform/forms/scripted_dialog_service.h"
#include "tests/vavoviruv/document/main_window_fixture.h"
#include "vavoviruv/channels/frm_add_controller.h"
#include "vavoviruv/channels/frm_bulk_channel_editor.h"
#include "vavoviruv/channels/frm_channel_options.h"
#include "vavoviruv/document/channel_rules.h"
#include "vavoviruv/document/frm_main.h"

namespace {

namespace forms = velkin::forms;
namespace ch = vavoviruv::channels;

// The window is created after the scripted dialog service is installed and destroyed before that
// service goes, so it lives wholly under the script. The document has six channels, 1/1/1 to
// 1/1/6, in rows 1 to 6.
class MainWindowChannelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dialogs = std::make_shared<forms::ScriptedDialogService>();
    scoped = std::make_unique<forms::ScopedDialogService>(dialogs);
    w = velkin::test::ShownMainWindow();
    auto f = std::make_shared<VelkinData3::File>();
    f->Length = 10000;
    for (int32_t i = 1; i <= 6; ++i) f->Channels()->Add(1, 1, i, "Ch" + std::to_string(i), i);
    vavoviruv::document::CheckFixChannels(*f);
    w->SetCurrentFile(f);
    // Zeroed so that the properties test can count edits from here and expect exactly 1.
    w->State.EditCounter = 0;
  }
  void TearDown() override {
    w.reset();
    scoped.reset();
  }
  std::shared_ptr<forms::ScriptedDialogService> dialogs;
  std::unique_ptr<forms::ScopedDialogService> scoped;
  std::unique_ptr<frmMain> w;
};

TEST_F(MainWindowChannelsTest, AddControllerThenTheBulkEditorOnTheSameRow) {
  std::vector<std::string> shown;
  int32_t bulk_first_row = 0;
  // The window hands its channel dialogs to this hook, which has to load the form, fill it in and
  // click a button itself. The cast tells which dialog has come.
  w->channel_dialog = [&](forms::Form& form) {
    form.Load();
    if (auto* add = dynamic_cast<ch::frmAddController*>(&form)) {
      shown.push_back("add");
      EXPECT_EQ(w->State.ChannelOptionsIndex, 3);
      add->cboDeviceType.set_ListIndex(1);  // PL8
      add->cmdCreate_Click();
    } else if (auto* bulk = dynamic_cast<ch::frmBulkChannelEditor*>(&form)) {
      shown.push_back("bulk");
      bulk_first_row = bulk->grid().FirstRow;
      EXPECT_FALSE(w->State.InputEnabled);
      bulk->cmdCancel_Click();
    }
  };
  w->State.ContextChannel = 3;
  w->mnuAddController_Click();
  EXPECT_EQ(shown, (std::vector<std::string>{"add", "bulk"}));
  const auto& channels = *w->CurrentFile()->Channels();
  // The PL8 puts eight rows in front of row 3: 6 + 8 = 14, and Ch3 moves from row 3 to 3 + 8 = 11.
  // The bulk editor then starts at the first of the new rows.
  ASSERT_EQ(channels.GetBounds(), 14);
  EXPECT_EQ(channels.Name(3), "1/2/1");
  EXPECT_EQ(channels.Name(11), "Ch3");
  EXPECT_EQ(bulk_first_row, 3);
  EXPECT_EQ(w->BCESpecific, 0);
  EXPECT_EQ(w->State.ChannelOptionsIndex, 0);
  EXPECT_TRUE(w->State.InputEnabled);
  // Undo takes the controller away in one step.
  w->EditUndo();
  // Fetched anew, since channels is a reference taken before the undo.
  EXPECT_EQ(w->CurrentFile()->Channels()->GetBounds(), 6);
}

TEST_F(MainWindowChannelsTest, ChannelPropertiesSavesThroughTheWindowAndUndoes) {
  w->channel_dialog = [&](forms::Form& form) {
    form.Load();
    auto& options = dynamic_cast<ch::frmChannelOptions&>(form);
    EXPECT_EQ(options.Caption(), "Channel Properties (2): Ch2");
    EXPECT_FALSE(w->EDITOR_DISPLAY->Enabled());
    options.txtDeviceName.set_Text("Porch");
    options.cboDeviceType.set_ListIndex(0);
    // Queued before the click, because the question comes up while the click handler runs.
    dialogs->AnswerMsgBox(forms::vbYes);  // the other channels of the device take the type
    options.cmdChannlOptionsOK_Click();
  };
  w->State.ContextChannel = 2;
  w->mnuChannelSettings_Click();
  const auto& channels = *w->CurrentFile()->Channels();
  EXPECT_EQ(channels.Name(2), "Porch");
  // Row 5 was not edited itself; it shares device 1/1 with row 2 and so takes type 1, the item at
  // list index 0. The name and the types together count as one edit, which a single undo reverts.
  EXPECT_EQ(channels.DeviceType(5), 1);
  EXPECT_EQ(w->State.EditCounter, 1);
  EXPECT_TRUE(w->EDITOR_DISPLAY->Enabled());
  EXPECT_TRUE(w->State.InputEnabled);
  w->EditUndo();
  EXPECT_EQ(w->CurrentFile()->Channels()->Name(2), "Ch2");
  EXPECT_EQ(w->CurrentFile()->Channels()->DeviceType(5), 0);
}

TEST_F(MainWindowChannelsTest, NewChannelLeavesTheOptionsOpenAndCancelRemovesIt) {
  // Row 7 is one past the last channel. The new row exists while the dialog is still open, so the
  // bound is 7 before the cancel and 6 after it.
  w->State.ContextChannel = 7;
  w->mnuNewChannel_Click();
  auto* dialog = w->ChannelOptionsDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->Visible());
  EXPECT_EQ(w->CurrentFile()->Channels()->GetBounds(), 7);
  // A type is chosen and the address lists show, not an empty type and no frame.
  EXPECT_EQ(dialog->cboDeviceType.ItemData(dialog->cboDeviceType.ListIndex()), 1);
  EXPECT_TRUE(dialog->frmDeviceOptionsLOR1.Visible());
  dialog->cmdCancel_Click();
  EXPECT_EQ(w->ChannelOptionsDialog(), nullptr);
  EXPECT_EQ(w->CurrentFile()->Channels()->GetBounds(), 6);
  EXPECT_TRUE(w->State.InputEnabled);
}

}  // namespace
