// The scheduler window's menus: the scheduler's own commands and the shared settings dialogs.

#include <QKeySequence>
#include <QTimer>

#include <cctype>
#include <string>

#include "platform/app/app_paths.h"
#include "platform/forms/dialog_service.h"
#include "platform/forms/error_sink.h"
#include "scheduler/frm_main.h"
#include "transport/adapter_assignment_file.h"
#include "vavoviruv/common/mod_error_handler.h"
#include "vavoviruv/common/mod_parameters.h"
#include "vavoviruv/editing/menu_commands.h"
#include "vavoviruv/media/frm_video_settings.h"

namespace velkin::scheduler {
using namespace forms;

namespace {
// Adds an entry and sets a shortcut only when one is given, so an entry without keys is left as
// Add made it.
MenuItem& Item(MenuItem& parent, const std::string& caption, const QKeySequence& keys = {}) {
  MenuItem& item = parent.Add(caption);
  if (!keys.isEmpty()) item.set_Shortcut(keys);
  return item;
}
}  // namespace

// Fills the menu pointers declared in the class, connects the handlers, then attaches the six
// finished menus. The constructor calls it once; the pointers refer to the entries that Add
// returned and own nothing.
void frmMain::CreateMenus() {
  mnuNewSchedule = &Item(mnuFile, "&New Schedule Item", QKeySequence(Qt::CTRL | Qt::Key_N));
  mnuEraseAll = &mnuFile.Add("E&rase Entire Calendar");
  mnuExit = &mnuFile.Add("E&xit");
  mnuRefresh = &Item(mnuEdit, "&Refresh", QKeySequence(Qt::Key_F5));
  mnuShowVideoForm = &mnuView.Add("Show Video Output");
  mnuStartScheduler = &mnuScheduler.Add("Start Scheduler");
  mnuStopScheduler = &mnuScheduler.Add("Stop Scheduler");
  mnuScheduler.Add("-");
  // Kept for the layout users know; these commands have never been available.
  mnuOverride = &mnuScheduler.Add("Override Running Show");
  mnuCancelOverride = &mnuScheduler.Add("Cancel Override");
  mnuVavoviruVequest = &mnuScheduler.Add("Sequence Request");
  // These three get no Click handler below, so enabling one would give an entry that does nothing.
  for (MenuItem* m : {mnuOverride, mnuCancelOverride, mnuVavoviruVequest}) m->set_Enabled(false);
  mnuNetworkConfiguration = &mnuSettings.Add("Serial Networks");
  mnuConfigurePlayback = &mnuSettings.Add("Playback");
  mnuVideoPlaybackSettings = &mnuSettings.Add("Monitor Assignment (Video)");
  mnuQuellport = &mnuSettings.Add("Kill Communications Servers");
  mnuD2XXRampRate = &mnuSettings.Add("BETA: Set D2XX Ramp Rate");
  mnuUseD2XX = &mnuSettings.Add("BETA: Use D2XX COM Engine");
  mnuUseVCP = &mnuSettings.Add("Use VCP COM Engine");
  mnuHelpIndex = &Item(mnuHelp, "Index", QKeySequence(Qt::Key_F1));
  mnuAbout = &mnuHelp.Add("About");

  // Commands that open a window go through OnceSetUp and wait for a sequence being set up. Exit,
  // Refresh, Start, Stop and the video window act at once: a stop or an exit that waited would
  // come too late for the set-up it should end.
  mnuNewSchedule->Click.Connect(OnceSetUp([this] { cmdNewSchedule_Click(); }));
  mnuEraseAll->Click.Connect(OnceSetUp([this] { mnuEraseAll_Click(); }));
  // Unload passes through Form_QueryUnload, so leaving during a show stops the show first and
  // closes the window afterwards.
  mnuExit->Click.Connect([this] { Unload(); });
  mnuRefresh->Click.Connect([this] { Repaint(); });
  mnuShowVideoForm->Click.Connect([this] { mnuShowVideoForm_Click(); });
  mnuStartScheduler->Click.Connect([this] { Guarded([this] { cmdStart_Click(); }); });
  mnuStopScheduler->Click.Connect(
      [this] { Guarded([this] { cmdStop_Click("Run > Stop Scheduler"); }); });
  mnuNetworkConfiguration->Click.Connect(OnceSetUp([this] { mnuNetworkConfiguration_Click(); }));
  mnuConfigurePlayback->Click.Connect(OnceSetUp([this] {
    Guarded([this] { windows_->ShowPlaybackOptions(*this, DialogHost()); });
  }));
  mnuVideoPlaybackSettings->Click.Connect(OnceSetUp([this] { mnuVideoPlaybackSettings_Click(); }));
  mnuQuellport->Click.Connect([this] { mnuQuellport_Click(); });
  mnuD2XXRampRate->Click.Connect(OnceSetUp([this] {
    Guarded([this] { windows_->ShowD2XXRamp(*this, d2xx_ramp_rate_); });
  }));
  mnuUseD2XX->Click.Connect(OnceSetUp([this] { mnuUseD2XX_Click(); }));
  mnuUseVCP->Click.Connect(OnceSetUp([this] { mnuUseVCP_Click(); }));
  mnuHelpIndex->Click.Connect(OnceSetUp([this] {
    modErrorHandler::Guarded("Velkin.Scheduler.HelpIndex.0", "frmMain.mnuHelpIndex_Click",
                             [this] { windows_->OpenHelp(); });
  }));
  mnuAbout->Click.Connect(
      OnceSetUp([this] { Guarded([this] { windows_->ShowAbout(*this, DialogHost()); }); }));

  AttachMenu(*this, mnuFile);
  AttachMenu(*this, mnuEdit);
  AttachMenu(*this, mnuView);
  AttachMenu(*this, mnuScheduler);
  AttachMenu(*this, mnuSettings);
  AttachMenu(*this, mnuHelp);
}

// False until Initialize has made the engine, so commands given before that are not held back.
bool frmMain::SettingUpSequence() const { return engine_ && engine_->Engine().RunSettingUp(); }

// Runs the command at once when no set-up is under way, within the caller's own call. Otherwise it
// looks again every 20 ms: a set-up that lasts 50 ms is seen at about 20 and 40, and the command
// runs at about 60. Each look is tied to context, so a destroyed context drops the waiting
// command.
void frmMain::OpenOnceSetUp(QObject* context, std::function<void()> open) {
  if (!SettingUpSequence()) {
    open();
    return;
  }
  // The set-up tells no one when it is done (most take well under a second): looked at again.
  QTimer::singleShot(20, context, [this, context, open = std::move(open)]() mutable {
    OpenOnceSetUp(context, std::move(open));
  });
}

std::function<void()> frmMain::OnceSetUp(std::function<void()> open) {
  // The command is copied here, not moved, because the handler serves every later click as well.
  return [this, open = std::move(open)] { OpenOnceSetUp(widget(), open); };
}

vavoviruv::ShellDialogHost frmMain::DialogHost() {
  vavoviruv::ShellDialogHost host;
  // Saving from a dialog comes back to this window's SaveParams, which also passes the new choices
  // to the runner.
  host.SaveParams = [this] { SaveParams(); };
  host.main_window = this;
  return host;
}

void frmMain::LoadParams() {
  modErrorHandler::Guarded("Velkin.Scheduler.LoadParameters.0", "frmMain.LoadParams",
                           [] { modParameters::LoadParameters(); });
}

// Writes the parameters, then copies two of them to the runner, which reads its own Settings.
// Before Initialize has made the runner there is nothing to update.
void frmMain::SaveParams() {
  modErrorHandler::Guarded("Velkin.Scheduler.SaveParameters.0", "frmMain.SaveParams",
                           [] { modParameters::SaveParameters(); });
  // A running scheduler takes the new standby list and show-end choice from its next pass on.
  if (runner_) {
    runner_->Settings().standby_playlist =
        modParameters::Params().StandbyPlaylist;
    runner_->Settings().show_as_group = modParameters::Params().QuintaraShowAsGroup;
  }
}

// Ticks exactly one of the two engine entries. It needs the menus to exist, as it uses their
// pointers without a test.
void frmMain::SetEngineChecks(bool usb) {
  mnuUseD2XX->set_Checked(usb);
  mnuUseVCP->set_Checked(!usb);
}

// Reads the engine's current flag rather than the menu ticks, so it follows SwitchEngine at once;
// it is false while there is no engine.
bool frmMain::UsbEngine() const { return engine_ && engine_->Playback().UseD2XXEngine; }

void frmMain::mnuNetworkConfiguration_Click() {
  modErrorHandler::Guarded("Velkin.Scheduler.NetworkConfiguration.0",
                           "frmMain.mnuNetworkConfiguration_Click", [this] {
                             // The two engines have separate network dialogs, chosen by the engine
                             // in use at the click. The COM dialog also receives the engine's
                             // ports and the heartbeat timer.
                             if (UsbEngine()) {
                               windows_->ShowAdapterNetworks(*this);
                             } else {
                               windows_->ShowComNetworks(*this, engine_->Engine().Ports(),
                                                         &tmrHeartbeatTimer, DialogHost());
                             }
                           });
}

void frmMain::mnuQuellport_Click() {
  modErrorHandler::Guarded("Velkin.Scheduler.Quellport.0", "frmMain.mnuQuellport_Click", [this] {
    windows_->StartStopper({}, [](int32_t exit_code) {
      // The message appears only when the stopper reports exit code 0; with another code this
      // handler shows nothing.
      if (exit_code == 0) Dialogs().MsgBox(vavoviruv::kStopperMessage, vbOKOnly, "");
    });
  });
}

// Brings the menu ticks, the running engine's flag and the flag file to the same choice before the
// message box, which waits for the user. The file holds -1 for USB and 0 for COM, the Visual Basic
// values for True and False.
void frmMain::SwitchEngine(bool usb) {
  SetEngineChecks(usb);
  engine_->Playback().UseD2XXEngine = usb;
  transport::AdapterAssignmentFile::WriteEngineFlag(app::ProgramFolder() / vavoviruv::kEngineFlagFile,
                                                    usb ? int16_t{-1} : int16_t{0});
  Dialogs().MsgBox(usb ? vavoviruv::kD2xxEngineMessage : vavoviruv::kVcpEngineMessage, vbOKOnly, "");
}

void frmMain::mnuUseD2XX_Click() {
  modErrorHandler::Guarded("Velkin.Scheduler.UseD2XX.0", "frmMain.mnuUseD2XX_Click",
                           [this] { SwitchEngine(true); });
}

void frmMain::mnuUseVCP_Click() {
  modErrorHandler::Guarded("Velkin.Scheduler.UseVCP.0", "frmMain.mnuUseVCP_Click", [this] {
    // The servers hold the adapters; the stopper frees them before the COM engine opens ports.
    windows_->StartStopper({"-silent"}, nullptr);
    SwitchEngine(false);
  });
}

void frmMain::mnuShowVideoForm_Click() {
  video_->Show();
  frmVideo& v = video_->Form();
  v.AllowFullscreenOnMonitor1 = true;
  v.ForceRefresh = true;
  v.tmrMoveTimer.set_Interval(10);
  v.tmrMoveTimer.set_Enabled(true);
  // While a video sequence runs, its picture shows as well as the window.
  std::string tail = engine_->Playback().AVFile;
  // Takes the last three characters as the file type: "Show.AVI" gives "AVI", made "avi" below. A
  // shorter name is kept whole, since counting back three would run past its start.
  tail = tail.substr(tail.size() >= 3 ? tail.size() - 3 : 0);
  // The cast to unsigned char is needed because tolower is undefined for negative values, which
  // characters beyond ASCII can have.
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if ((tail == "avi" || tail == "mpg" || tail == "wmv") &&
      v.Player().GetState(500) == media::MediaState::kRunning) {
    video_->SetPictureVisible(true);
  }
}

void frmMain::mnuVideoPlaybackSettings_Click() {
  // While the dialog is open the video window remembers where it is put; afterwards it is
  // placed again by the stored position.
  frmVideo& v = video_->Form();
  v.AutoSaveCoordinates = true;
  VideoSettingsHost host;
  host.main_window = this;
  host.video = &v;
  host.program_kind = 2;
  {
    frmVideoSettings dialog(host, MMonitors::Monitors());
    dialog.Load();
    dialog.CentreOnScreen();
    // Modal, so this line waits until the dialog is closed. The dialog is then destroyed at the
    // end of the block, before remembering is switched off and the video window is placed again.
    dialog.Show(vbModal, this);
  }
  v.AutoSaveCoordinates = false;
  v.ForceRefreshNow();
}

}  // namespace velkin::scheduler
