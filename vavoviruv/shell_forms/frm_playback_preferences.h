#pragma once

// "Playback Settings": frame size and lead of the lighting frames, the preview's resolution and
// rate, the scheduler's start, standby music and end-of-show behaviour, Safe Haven and CPU
// relief. Shown modeless; the settings change only on Done.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/forms/check_box.h"
#include "platform/forms/combo_box.h"
#include "platform/forms/command_button.h"
#include "platform/forms/common_dialog.h"
#include "platform/forms/control_array.h"
#include "platform/forms/form.h"
#include "platform/forms/frame.h"
#include "platform/forms/label.h"
#include "platform/forms/option_button.h"
#include "platform/forms/text_box.h"
#include "vavoviruv/shell_forms/shell_dialog_host.h"

namespace vavoviruv {

class frmPlaybackPreferences : public velkin::forms::Form {
 public:
  explicit frmPlaybackPreferences(ShellDialogHost host);
  ~frmPlaybackPreferences() override;

  // Selects the entry for a stored value: its text, or the value followed by a blank; the last
  // entry when none matches.
  static void SelectListEntry(velkin::forms::ComboBox& list, const std::string& value);

  velkin::forms::Frame fraLights;
  velkin::forms::Label lblFrameSize;
  velkin::forms::ComboBox cboFrameSize;
  velkin::forms::Label lblFrameOffset;
  velkin::forms::ComboBox cboFrameOffset;
  velkin::forms::CheckBox chkEmberletHaven;
  velkin::forms::Label lblEmberletHaven;
  velkin::forms::CheckBox chkCPURelief;
  velkin::forms::Label lblCPURelief;

  velkin::forms::Frame fraMonitor;
  velkin::forms::Label lblPlaybackResolution;
  velkin::forms::ComboBox cboPlaybackResolution;
  velkin::forms::Label lblFPS;
  velkin::forms::ComboBox cboFPS;
  velkin::forms::Label lblMonitorNote;

  velkin::forms::Frame fraScheduler;
  velkin::forms::CheckBox chkSchedulerAutoStart;
  velkin::forms::Label lblSchedulerAutoStart;
  velkin::forms::CheckBox chkStandbyPlaylist;
  velkin::forms::Label lblStandbyPlaylist;
  velkin::forms::TextBox txtPlaylist;
  velkin::forms::CommandButton cmdFindPlaylist;
  velkin::forms::CommandButton cmdCreatePlaylist;
  velkin::forms::Label lblEndOfShow;
  velkin::forms::ControlArray<velkin::forms::OptionButton> optShowAsGroup;

  velkin::forms::CommandButton cmdDone;
  velkin::forms::CommonDialog oPlaylistDialog;

  void cmdDone_Click();
  void chkStandbyPlaylist_Click();
  void cmdFindPlaylist_Click();
  void cmdCreatePlaylist_Click();

 protected:
  void Form_Load() override;
  void Form_QueryUnload(int16_t& cancel, int16_t unload_mode) override;

 private:
  ShellDialogHost host_;
};

}  // namespace vavoviruv
