// velkin_vavoviruv: the sequence editor's entry routine.

#include <QApplication>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/app/app_paths.h"
#include "platform/base/velkin_error.h"
#include "platform/forms/dialog_service.h"
#include "platform/forms/message_pump.h"
#include "platform/forms/window_helpers.h"
#include "platform/process/stop_signal.h"
#include "vavoviruv/common/colour_map.h"
#include "vavoviruv/common/effects_map.h"
#include "vavoviruv/common/mod_error_handler.h"
#include "vavoviruv/common/mod_parameters.h"
#include "vavoviruv/common/mod_types.h"
#include "vavoviruv/document/frm_main.h"
#include "vavoviruv/document/mod_importers.h"
#include "vavoviruv/document/window_rules.h"
#include "vavoviruv/editing/menu_commands.h"
#include "vavoviruv/shell/frm_splash.h"
#include "vavoviruv/shell/start_up.h"
#include "vavoviruv/shell_forms/frm_eula.h"

namespace forms = velkin::forms;

namespace modMain {

namespace {

constexpr char kDebugWarning[] =
    "Velkin is running with the -debug option turned on.  This option will greatly reduce the "
    "performance of Velkin and should only be used if requested to do so by Velkin support.";

}  // namespace

// Shows the splash, prepares the shared state and shows the main window; the event loop then
// runs the program until the main window unloads.
int Main(QApplication& app, const std::string& command_line) {
  // An error escaping a handler is logged and shown, not only written to the Qt log.
  modErrorHandler::InstallErrorSink("Velkin.Vavoviruv");
  const auto folder = velkin::app::ProgramFolder();
  std::unique_ptr<frmSplash> splash;
  std::unique_ptr<frmMain> main_window;
  // SIGTERM, SIGINT and SIGHUP end a run dark and close the program whatever is open: a logout,
  // a closed terminal or a kill must not leave the lights on, nor wait for a box to be answered.
  const auto stop = frmMain::InstallStopSignal([&main_window] { return main_window.get(); });
  try {
    const int16_t engine_flag = ReadEngineFlag(folder);
    modFirstRun::FirstRunSetup(folder);

    splash = std::make_unique<frmSplash>();
    splash->Show();
    forms::DoEvents();
    splash->lblBuildVersion->set_Caption(ProgramVersionCaption());
    splash->LayOut(forms::ScreenWidth(), forms::ScreenHeight());
    forms::DoEvents();

    const bool debug = command_line.find("-debug") != std::string::npos;
    if (debug) {
      modErrorHandler::SetDetailLogging(true);
      modErrorHandler::TraceStep("Detail Logging Enabled");
    }
    modErrorHandler::TraceStep("Begin Velkin Startup");
    modErrorHandler::TraceEnter();  // never left: the start-up stays the outermost step
    modErrorHandler::TraceStep("Startup: Setup Font");
    modErrorHandler::TraceStep("Startup: Init Image Processing");
    modErrorHandler::TraceStep("Startup: Init Color Map");
    InitColorMap();
    modErrorHandler::TraceStep("Startup: Init Effects Map");
    InitEffectsMap(4, 4);
    modErrorHandler::TraceStep("Startup: Init Effects");
    std::mt19937 random(static_cast<uint32_t>(
        std::chrono::steady_clock::now().time_since_epoch().count()));
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    splash->PaintSwatches([&] { return unit(random); });

    const std::string hardware_utility = HardwareUtilityPath();
    modErrorHandler::TraceStep("Startup: Load Importers");
    std::string importer_list = modImporters::LoadImporters();
    modErrorHandler::TraceStep("Startup: Delay Splash Screen");
    modErrorHandler::TraceStep("Startup: Show Main Form");

    frmMain::Startup startup;
    startup.command_line = command_line;
    startup.program_folder = folder;
    frmSplash* icons = splash.get();
    startup.icon = [icons](int32_t index) { return icons->Icon(index); };
    startup.swatches = [icons] {
      return vavoviruv::EffectSwatches{
          &icons->pbxSolid->surface(),         &icons->pbxShimmer->surface(),
          &icons->pbxTwinkle->surface(),       &icons->pbxRandomShimmer->surface(),
          &icons->pbxRandomTwinkle->surface(), &icons->pbxEmpty->surface()};
    };
    main_window = std::make_unique<frmMain>(std::move(startup));
    main_window->State.UseD2XXEngine = engine_flag;
    main_window->ImporterList = std::move(importer_list);
    main_window->State.HardwareUtilityPath = hardware_utility;
    modErrorHandler::Handler().SetHost(main_window.get());
    modErrorHandler::Handler().SetDialogs(&forms::Dialogs());
    // The settings reader shows the agreement before the first settings are written.
    modParameters::Store().hooks().show_licence = [] { return frmEULA::Ask(); };
    frmSplash* store = splash.get();
    main_window->Unloaded.Connect([store] {
      // The other windows go with the main window, the splash's picture store last.
      store->Unload();
      QApplication::exit(0);
    });
    main_window->Show();
    if (main_window->LicenceDeclined()) return 0;

    if (vavoviruv::HardwareUtilityUsable(hardware_utility)) {
      main_window->mnuKestroHardwareUtility->set_Visible(true);
      main_window->mnuAddIns.set_Visible(true);
      main_window->mnuAddInsDash->set_Visible(false);
    }
    modErrorHandler::TraceStep("Startup: Hide Splash");
    splash->Hide();
    if (debug) forms::MsgBox(kDebugWarning, forms::vbOKOnly);
  } catch (const velkin::VelkinError& e) {
    modErrorHandler::ReportError(e.number(), "Main", e.description());
    if (!main_window) return 1;
  } catch (const std::exception& e) {
    modErrorHandler::ReportError(5, "Main", e.what());
    if (!main_window) return 1;
  }
  // A signal that came while the window loaded ends it now; one that closed it already, before
  // the event loop ran, made its request to end that loop too early to be heard.
  if (stop->received() != 0 && main_window->Loaded()) main_window->EndOnSignal(stop->received());
  if (!main_window->Loaded()) {
    modErrorHandler::Handler().SetHost(nullptr);
    return 0;
  }
  const int result = app.exec();
  modErrorHandler::Handler().SetHost(nullptr);
  return result;
}

}  // namespace modMain

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // The program ends when the main window unloads, not when the last message box closes.
  QApplication::setQuitOnLastWindowClosed(false);
  modTypes::SetProductName("Velkin Vavoviruv");
  velkin::forms::SetProgramTitle("Velkin Vavoviruv");
  const std::vector<std::string> args(argv + 1, argv + argc);
  return modMain::Main(app, vavoviruv::document::JoinArguments(args));
}
