#pragma once

// The start-up wizard ("Startup Options"): open a sequence from the last folder or elsewhere,
// create one, import one through an importer, or resume from the workspace backup. It only
// chooses; the main window's operations do the work.

#include <memory>
#include <string>

#include "platform/forms/command_button.h"
#include "platform/forms/control_array.h"
#include "platform/forms/file_list_box.h"
#include "platform/forms/form.h"
#include "platform/forms/frame.h"
#include "platform/forms/label.h"
#include "platform/forms/picture_box.h"
#include "platform/forms/timer.h"

class frmMain;

class frmStartupWizard : public velkin::forms::Form {
 public:
  explicit frmStartupWizard(frmMain& main);
  ~frmStartupWizard() override;

  std::unique_ptr<velkin::forms::PictureBox> Picture1;
  std::unique_ptr<velkin::forms::Label> Label2;
  std::unique_ptr<velkin::forms::Frame> frmOpen;
  std::unique_ptr<velkin::forms::FileListBox> lstFiles;
  std::unique_ptr<velkin::forms::CommandButton> Command1;     // "Open"
  std::unique_ptr<velkin::forms::CommandButton> cmdExisting;  // "Other Locations"
  std::unique_ptr<velkin::forms::CommandButton> cmdNew;
  std::unique_ptr<velkin::forms::CommandButton> Command2;  // "Import File"
  std::unique_ptr<velkin::forms::CommandButton> cmdUseLastState;
  std::unique_ptr<velkin::forms::Frame> frmImport;
  velkin::forms::ControlArray<velkin::forms::CommandButton> cmdImporter;
  std::unique_ptr<velkin::forms::CommandButton> cmdReturnToMain;
  std::unique_ptr<velkin::forms::PictureBox> pbxStartupWizard;
  velkin::forms::Timer tmrAutoLoad{100, false};

  // The sequence named on the command line; empty when none.
  const std::string& AutoLoadFile() const { return file_name_; }

  void Command1_Click();
  void cmdExisting_Click();
  void cmdNew_Click();
  void Command2_Click();
  void cmdUseLastState_Click();
  void cmdReturnToMain_Click();
  void cmdImporter_Click(int32_t index);
  void tmrAutoLoad_Timer();

 protected:
  void Form_Load() override;
  void Form_QueryUnload(int16_t& cancel, int16_t unload_mode) override;
  void Form_Unload(int16_t& cancel) override;

 private:
  // Hides the wizard, runs the main window's operation, then unloads the wizard.
  template <typename F>
  void RunAndClose(F&& operation);

  frmMain& main_;
  std::string file_name_;
  bool closing_ = false;
};
