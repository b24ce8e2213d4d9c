#pragma once

// The dialogs and outside programs the scheduler's Settings and Help menus open. The program
// uses ProgramWindows; a test overrides the ones that would need hardware or a browser.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/forms/form.h"
#include "platform/forms/timer.h"
#include "vavoviruv/playback/com_ports.h"
#include "vavoviruv/playback/program_launcher.h"
#include "vavoviruv/shell_forms/shell_dialog_host.h"

namespace vavoviruv {
class frmPlaybackPreferences;
class InstalledOutsidePrograms;
}  // namespace vavoviruv

namespace velkin::scheduler {

class SchedulerWindows {
 public:
  virtual ~SchedulerWindows() = default;
  // The adapter set-up of the USB engine (modal).
  virtual void ShowAdapterNetworks(forms::Form& owner) = 0;
  // The serial-port networks of the COM engine (modal, without a Close item).
  virtual void ShowComNetworks(forms::Form& owner, modCOMPorts::ComPorts& ports,
                               forms::Timer* heartbeat, vavoviruv::ShellDialogHost host) = 0;
  // The playback settings (modeless; one window, raised when open).
  virtual void ShowPlaybackOptions(forms::Form& owner, vavoviruv::ShellDialogHost host) = 0;
  virtual void ShowD2XXRamp(forms::Form& owner, int32_t& ramp_rate) = 0;
  virtual void ShowAbout(forms::Form& owner, vavoviruv::ShellDialogHost host) = 0;
  // Starts the server stopper from the install folder; `on_exit` gets its exit code on the
  // window's thread.
  virtual bool StartStopper(const std::vector<std::string>& args, std::function<void(int32_t)> on_exit) = 0;
  // The help index shipped with the program, in the web browser.
  virtual bool OpenHelp() = 0;
  // Unloads the windows still open (the main window is closing).
  virtual void CloseAll() {}
};

class ProgramWindows : public SchedulerWindows {
 public:
  ProgramWindows();
  ~ProgramWindows() override;
  void ShowAdapterNetworks(forms::Form& owner) override;
  void ShowComNetworks(forms::Form& owner, modCOMPorts::ComPorts& ports, forms::Timer* heartbeat,
                       vavoviruv::ShellDialogHost host) override;
  void ShowPlaybackOptions(forms::Form& owner, vavoviruv::ShellDialogHost host) override;
  void ShowD2XXRamp(forms::Form& owner, int32_t& ramp_rate) override;
  void ShowAbout(forms::Form& owner, vavoviruv::ShellDialogHost host) override;
  bool StartStopper(const std::vector<std::string>& args, std::function<void(int32_t)> on_exit) override;
  bool OpenHelp() override;
  void CloseAll() override;

  // The playback settings window once opened (null before).
  vavoviruv::frmPlaybackPreferences* PlaybackPreferences() const { return playback_preferences_.get(); }

 private:
  std::unique_ptr<modPlayback::InstalledProgramLauncher> launcher_;
  std::unique_ptr<vavoviruv::InstalledOutsidePrograms> programs_;
  std::unique_ptr<vavoviruv::frmPlaybackPreferences> playback_preferences_;
};

}  // namespace velkin::scheduler
