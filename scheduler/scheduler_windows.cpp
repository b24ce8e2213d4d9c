/*
 * Opens the scheduler's settings and about dialogs and hands the stopper and help requests to one
 * launcher object. The modal dialogs are locals, built for one call and destroyed when it returns.
 * The playback settings window is modeless, so it is a member that outlives the call and is reused
 * by later ones.
 */
#include "scheduler/scheduler_windows.h"

#include <QWidget>

#include "platform/app/app_paths.h"
#include "platform/forms/message_pump.h"
#include "platform/ftdi/adapter_backend.h"
#include "vavoviruv/editing/outside_programs.h"
#include "vavoviruv/shell_forms/frm_about.h"
#include "vavoviruv/shell_forms/frm_playback_preferences.h"
#include "vavoviruv/shell_forms/mod_types_window.h"
#include "vavoviruv/transport_forms/frm_d2xx_ramp.h"
#include "vavoviruv/transport_forms/frm_ftdi_nets.h"
#include "vavoviruv/transport_forms/frm_network_configuration.h"

namespace velkin::scheduler {

// The launcher is declared before the programs object in the class, so it already exists when it
// is dereferenced here and is destroyed after it.
ProgramWindows::ProgramWindows()
    : launcher_(std::make_unique<modPlayback::InstalledProgramLauncher>()),
      programs_(std::make_unique<vavoviruv::InstalledOutsidePrograms>(*launcher_, vavoviruv::PostToUiThread)) {}

// Defined here because the header only forward-declares two of the owned types, and unique_ptr
// needs them complete to delete them.
ProgramWindows::~ProgramWindows() = default;

void ProgramWindows::ShowAdapterNetworks(forms::Form& owner) {
  const auto backend = ftdi::MakeAdapterBackend();
  vavoviruv::InstalledNetworkProcesses processes([] { forms::DoEvents(); });
  // The backend and processes are declared before the dialog that uses them, so they are destroyed
  // after it.
  vavoviruv::frmFTDINets dialog(*backend, processes, app::ProgramFolder() / "ftdinets.dat", &owner);
  dialog.Show(forms::vbModal, &owner);
}

void ProgramWindows::ShowComNetworks(forms::Form& owner, modCOMPorts::ComPorts& ports,
                                     forms::Timer* heartbeat, vavoviruv::ShellDialogHost host) {
  vavoviruv::frmNetworkConfiguration dialog(ports, std::move(host), heartbeat);
  modTypes::RemoveSystemMenuItems(dialog);
  dialog.Show(forms::vbModal, &owner);
}

void ProgramWindows::ShowPlaybackOptions(forms::Form& owner, vavoviruv::ShellDialogHost host) {
  // Only the first call's host reaches the window; a host passed later is dropped.
  if (!playback_preferences_) {
    playback_preferences_ = std::make_unique<vavoviruv::frmPlaybackPreferences>(std::move(host));
  }
  if (playback_preferences_->Visible()) {
    playback_preferences_->widget()->raise();
    playback_preferences_->widget()->activateWindow();
    return;
  }
  playback_preferences_->Show(forms::vbModeless, &owner);
}

void ProgramWindows::ShowD2XXRamp(forms::Form& owner, int32_t& ramp_rate) {
  vavoviruv::frmD2XXRamp dialog(ramp_rate);
  dialog.Show(forms::vbModal, &owner);
}

void ProgramWindows::ShowAbout(forms::Form& owner, vavoviruv::ShellDialogHost host) {
  vavoviruv::frmAbout dialog(std::move(host));
  dialog.Show(forms::vbModal, &owner);
}

bool ProgramWindows::StartStopper(const std::vector<std::string>& args,
                                  std::function<void(int32_t)> on_exit) {
  return programs_->StartStopper(args, std::move(on_exit));
}

bool ProgramWindows::OpenHelp() { return programs_->OpenHelp(); }

void ProgramWindows::CloseAll() {
  // Unloading keeps the object, so a later ShowPlaybackOptions shows the same one again.
  if (playback_preferences_ && playback_preferences_->Loaded()) playback_preferences_->Unload();
}

}  // namespace velkin::scheduler
