#pragma once

// "Create Playlist From Folders": the user picks folders (each with the media folders below it),
// and Generate writes an ASX playlist of their media files and hands its name back.

#include <functional>
#include <set>
#include <string>

#include "platform/forms/command_button.h"
#include "platform/forms/common_dialog.h"
#include "platform/forms/dir_list_box.h"
#include "platform/forms/drive_list_box.h"
#include "platform/forms/form.h"
#include "platform/forms/label.h"
#include "platform/forms/list_box.h"
#include "vavoviruv/shell_forms/shell_dialog_host.h"

namespace vavoviruv {

class frmCreatePlaylist : public velkin::forms::Form {
 public:
  // `written` receives the name of a playlist once it has been written.
  frmCreatePlaylist(ShellDialogHost host, std::function<void(const std::string&)> written);

  velkin::forms::DriveListBox Drive1;
  velkin::forms::DirListBox Dir1;
  velkin::forms::CommandButton cdmAdd;
  velkin::forms::CommandButton cmdRemove;
  velkin::forms::ListBox List1;
  velkin::forms::Label lblStatus;
  velkin::forms::CommandButton cmdClear;
  velkin::forms::CommandButton cmdGenerate;
  velkin::forms::CommonDialog oPlaylistOutput;

  void Drive1_Change();
  void cdmAdd_Click();
  void cmdRemove_Click();
  void cmdClear_Click();
  void cmdGenerate_Click();

 protected:
  void Form_Load() override;

 private:
  void Status(const std::string& text);

  ShellDialogHost host_;
  std::function<void(const std::string&)> written_;
  std::set<std::string> folders_;  // the paths of List1, to refuse a folder listed already
  bool busy_ = false;              // a scan or Generate pumps messages; no second one meanwhile
};

}  // namespace vavoviruv
