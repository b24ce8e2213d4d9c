// The main window opens the shell and network dialogs.

#include <QWidget>

#include "platform/forms/message_pump.h"
#include "platform/ftdi/adapter_backend.h"
#include "vavoviruv/document/frm_main.h"
#include "vavoviruv/shell_forms/frm_about.h"
#include "vavoviruv/shell_forms/frm_data_spy.h"
#include "vavoviruv/shell_forms/frm_memory_settings.h"
#include "vavoviruv/shell_forms/frm_playback_preferences.h"
#include "vavoviruv/transport_forms/frm_d2xx_ramp.h"
#include "vavoviruv/transport_forms/frm_ftdi_nets.h"
#include "vavoviruv/transport_forms/frm_network_configuration.h"

namespace {
// Opens the window's dialogs in two ways. The playback options are modeless and held in a member,
// so one instance outlives the call and is reused; the others are locals shown modally, built anew
// for each call and destroyed when it returns. The two network dialogs first end the run.
vavoviruv::ShellDialogHost DialogHost(frmMain& main) {
  vavoviruv::ShellDialogHost host;
  host.main_window = &main;
  return host;
}
}  // namespace

void frmMain::ShowPlaybackOptions() {
  if (!playback_preferences_) {
    playback_preferences_ = std::make_shared<vavoviruv::frmPlaybackPreferences>(DialogHost(*this));
  }
  // A second request while the dialog is open only brings it to the front; a hidden one is shown
  // again from the same instance.
  if (playback_preferences_->Visible()) {
    playback_preferences_->widget()->raise();
    playback_preferences_->widget()->activateWindow();
    return;
  }
  playback_preferences_->Show(velkin::forms::vbModeless, this);
}

void frmMain::ShowMemorySettings() {
  vavoviruv::frmMemorySettings dialog(DialogHost(*this));
  dialog.Show(velkin::forms::vbModal, this);
}

void frmMain::ShowAbout() {
  vavoviruv::frmAbout dialog(DialogHost(*this));
  dialog.Show(velkin::forms::vbModal, this);
}

void frmMain::ShowDataSpy() {
  vavoviruv::frmDataSpy dialog(CurrentFile());
  // The last index is the events' upper bound, not a count. Without a document the range is 0 to
  // -1, its end before its start.
  dialog.LoadData(0, CurrentFile() ? CurrentFile()->Events()->GetBounds() : -1);
  dialog.Show(velkin::forms::vbModal, this);
}

void frmMain::ShowAdapterNetworks() {
  // The dialog stops the servers the run sends through and starts them again as chosen.
  EndRun("Adapter Networks");
  const auto backend = velkin::ftdi::MakeAdapterBackend();
  vavoviruv::InstalledNetworkProcesses processes([] { velkin::forms::DoEvents(); });
  // The dialog is handed the backend and the process list declared above it; as locals go in
  // reverse order, both outlast it.
  vavoviruv::frmFTDINets dialog(*backend, processes, ProgramFolder() / "ftdinets.dat", this);
  dialog.Show(velkin::forms::vbModal, this);
}

void frmMain::ShowComNetworks(modCOMPorts::ComPorts& ports, velkin::forms::Timer* heartbeat) {
  // The dialog opens and closes the ports the run writes to.
  EndRun("Serial Networks");
  vavoviruv::frmNetworkConfiguration dialog(ports, DialogHost(*this), heartbeat);
  dialog.Show(velkin::forms::vbModal, this);
}

void frmMain::ShowD2XXRamp() {
  vavoviruv::frmD2XXRamp dialog(D2XXRampRate);
  dialog.Show(velkin::forms::vbModal, this);
}
