// frmMain: the channel configuration dialogs mounted on the window: channel options, the bulk
// channel editor, the add-controller dialog and the import options.

#include <memory>

#include "platform/forms/dialog_service.h"
#include "platform/forms/message_pump.h"
#include "platform/forms/window_helpers.h"
#include "vavoviruv/channels/channel_host.h"
#include "vavoviruv/channels/frm_add_controller.h"
#include "vavoviruv/channels/frm_bulk_channel_editor.h"
#include "vavoviruv/channels/frm_channel_options.h"
#include "vavoviruv/channels/frm_import_ch_options.h"
#include "vavoviruv/document/frm_main.h"
#include "vavoviruv/shell_forms/frm_data_spy.h"

namespace forms = velkin::forms;
namespace ch = vavoviruv::channels;

// The window as the channel dialogs see it, and the modeless options dialog while it lives.
class frmMain::ChannelMount final : public ch::ChannelConfigHost {
 public:
  // Only a reference to the window is kept. The window creates the mount in Channels() and holds
  // it, so the mount is not meant to be used without its window.
  explicit ChannelMount(frmMain& w) : w_(w) {}

  // The dialogs get a reference, not a pointer, so a document must be open before one of them asks
  // for it.
  VelkinData3::File& CurrentFile() override { return *w_.CurrentFile(); }
  void SaveUndo(bool clear_redo) override { w_.SaveUndo(clear_redo); }
  // With confirm false the window neither asks the user nor takes an undo snapshot; a caller that
  // wants either must pass true.
  void DeleteChannel(int32_t index, bool confirm) override { w_.DeleteChannel(index, confirm); }
  void CheckFixChannels() override { w_.CheckFixChannels(); }
  void RefreshGrid(int32_t generate_x, bool no_wav) override { w_.RefreshGrid(generate_x, no_wav); }
  void ArmRefreshGrid() override { w_.tmrRefreshGrid.set_Enabled(true); }
  void ArmRedraw() override { w_.tmrRedraw.set_Enabled(true); }
  void SetGridEnabled(bool on) override { w_.EDITOR_DISPLAY->set_Enabled(on); }
  void SetStatusText(std::string_view status, std::string_view sub) override {
    w_.lblStatus->set_Caption(std::string(status));
    w_.lblSubStatus->set_Caption(std::string(sub));
    // The range becomes 0 to 100 but the value is left as it was. SetStatusProgress sets only the
    // value, so this call comes first when progress is to be read as a percentage.
    w_.pbrStatus->set_Max(100);
    w_.pbrStatus->set_Min(0);
  }
  void SetSubStatus(std::string_view sub) override {
    w_.lblSubStatus->set_Caption(std::string(sub));
  }
  void SetStatusProgress(int32_t value) override { w_.pbrStatus->set_Value(value); }
  void ShowStatus(bool visible) override {
    w_.frmStatus->set_Visible(visible);
    // A visible frame can still lie under sibling widgets, so it is brought to the front; hiding
    // needs no such step.
    if (visible) w_.frmStatus->widget()->raise();
  }
  void DoEvents() override { forms::DoEvents(); }
  void WaitKeysReleased(bool include_shift) override { forms::WaitKeysReleased(include_shift); }
  void ShowDataSpy(int32_t first_row, int32_t last_row) override {
    vavoviruv::frmDataSpy dialog(w_.CurrentFile());
    dialog.LoadData(first_row, last_row);
    dialog.Show(forms::vbModal, &w_);
  }
  // The dialogs get the window's own field, so what they write stays there after they close.
  // mnuAddController_Click sets the same field before it opens the bulk editor.
  int32_t& BCESpecific() override { return w_.BCESpecific; }

  // The modeless options dialog of "Add &New Channel" stays until the next one or the window.
  std::unique_ptr<ch::frmChannelOptions> modeless_options;

 private:
  frmMain& w_;
};

frmMain::ChannelMount& frmMain::Channels() {
  // Created on first use and then reused, so the modeless dialog survives between calls. The
  // shared_ptr takes its deleter here, where ChannelMount is a complete type.
  if (!channel_mount_) channel_mount_ = std::make_shared<ChannelMount>(*this);
  return *channel_mount_;
}

ch::frmChannelOptions* frmMain::ChannelOptionsDialog() const {
  // Asking for the dialog does not create the mount. The result is null with no mount, with no
  // modeless dialog, or when the dialog object still exists but is no longer loaded. The mount
  // keeps ownership.
  auto* dialog = channel_mount_ ? channel_mount_->modeless_options.get() : nullptr;
  return dialog && dialog->Loaded() ? dialog : nullptr;
}

void frmMain::RunChannelDialog(forms::Form& dialog) {
  // A callback set in channel_dialog takes the place of the modal Show and receives the dialog
  // already constructed.
  if (channel_dialog) {
    channel_dialog(dialog);
  } else {
    dialog.Show(forms::vbModal, this);
  }
}

void frmMain::ShowChannelOptions(bool modal) {
  auto& mount = Channels();
  // A modal request also closes the earlier modeless dialog, so the mount never holds two. It is
  // unloaded as a form before its object is destroyed.
  if (mount.modeless_options) {
    mount.modeless_options->Unload();
    mount.modeless_options.reset();
  }
  if (modal) {
    ch::frmChannelOptions dialog(State, mount, forms::Dialogs(), false, this);
    RunChannelDialog(dialog);
    return;
  }
  // Only "Add &New Channel" opens it modeless: Cancel then removes the new channel.
  mount.modeless_options =
      std::make_unique<ch::frmChannelOptions>(State, mount, forms::Dialogs(), true, this);
  // A modeless Show returns while the dialog is still open, which is why the mount owns it and not
  // this function.
  mount.modeless_options->Show(forms::vbModeless, this);
}

void frmMain::ShowImportChannelOptions() {
  ch::frmImportChOptions dialog(ImportChannelsOption, this);
  RunChannelDialog(dialog);
}

void frmMain::mnuAddController_Click() {
  State.ChannelOptionsIndex = State.ContextChannel;
  {
    // The inner block destroys this dialog before the grid is refreshed and the bulk editor opens.
    ch::frmAddController dialog(State, Channels());
    RunChannelDialog(dialog);
  }
  // Channel commands count from 1, so 0 leaves the index on no real channel.
  State.ChannelOptionsIndex = 0;
  RefreshGrid(-1, false);
  RefreshChannelButtons(false);
  forms::Sleep(200);
  forms::DoEvents();
  // Also without "Create": the editor is where the new channels get their names.
  BCESpecific = State.ContextChannel;
  mnuBulkChannelEditor_Click();
}
void frmMain::mnuBulkChannelEditor_Click() {
  ch::frmBulkChannelEditor dialog(State, Channels(), forms::Dialogs());
  RunChannelDialog(dialog);
}
