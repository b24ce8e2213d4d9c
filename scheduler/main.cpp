// velkin_scheduler: the show scheduler's entry routine.

#include <QApplication>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/velkin_error.h"
#include "platform/forms/dialog_service.h"
#include "platform/forms/error_sink.h"
#include "platform/forms/form.h"
#include "platform/forms/label.h"
#include "platform/forms/message_pump.h"
#include "platform/forms/timer.h"
#include "platform/gdi/colour.h"
#include "platform/process/stop_signal.h"
#include "scheduler/command_line.h"
#include "scheduler/frm_main.h"
#include "vavoviruv/common/mod_error_handler.h"
#include "vavoviruv/common/mod_parameters.h"

namespace {
namespace forms = velkin::forms;

// The splash: borderless, centred, the version in yellow.
class frmSplash : public forms::Form {
 public:
  frmSplash() : lblVersion(widget(), "Version 3.0 Revision 0"), lblTitle(widget(), "Quintara") {
    set_BorderStyle(forms::vbBSNone);
    set_ShowInTaskbar(false);
    Move(0, 0, 7500, 4470);
    widget()->setStyleSheet("background-color: #202040;");
    lblTitle.Move(0, 1500, 7500, 600);
    lblTitle.set_Font("Arial", 20, true);
    lblTitle.set_Alignment(2);
    lblTitle.set_ForeColor(velkin::gdi::RGB(255, 255, 255));
    lblVersion.Move(0, 3900, 7500, 300);
    lblVersion.set_Font("Arial", 8.25, true);
    lblVersion.set_Alignment(2);
    lblVersion.set_ForeColor(velkin::gdi::RGB(255, 255, 0));
    CentreOnScreen();
  }
  forms::Label lblVersion, lblTitle;
};

// A VelkinError reports its own number, source and description. Other exceptions carry none of
// these, so they go out as number 5 with `where` as the source and what() as the text.
void ReportException(const std::exception& e, const char* where) {
  const auto* v = dynamic_cast<const velkin::VelkinError*>(&e);
  modErrorHandler::ReportError(v ? v->number() : 5, v ? std::string_view(v->source()) : where,
                               v ? std::string_view(v->description()) : std::string_view(e.what()));
}
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  forms::SetProgramTitle("Quintara");
  std::vector<std::string> args(argv + 1, argv + argc);
  // Installed before the parameters are loaded and the windows are built, so the sink is in place
  // for errors that come up from then on.
  forms::SetErrorSink([](const std::exception& e) { ReportException(e, "Velkin.Scheduler"); });
  // Must come before the command line is parsed, because the stored auto-start setting is passed
  // to ParseCommandLine.
  modParameters::LoadParameters();
  const auto options =
      velkin::scheduler::ParseCommandLine(args, modParameters::Params().QuintaraAutoStart);
  if (options.auto_start) modErrorHandler::Handler().SetUnattended(true);

  // SIGTERM, SIGINT and SIGHUP close the program as File > Exit does, whatever window is open:
  // a service manager's stop must not wait for a person to close a box.
  std::unique_ptr<velkin::scheduler::frmMain> main_window;
  // Remembers a stop that arrives while there is no loaded main window to unload, for instance
  // during the splash. It is acted on after Show, and it also decides the exit code.
  bool stop_requested = false;
  velkin::process::StopSignal stop([&] {
    stop_requested = true;
    if (main_window) main_window->NameClose(velkin::process::StopSignal::Name(stop.received()));
    if (main_window && main_window->Loaded()) main_window->Unload();
  });

  auto splash = std::make_unique<frmSplash>();
  splash->Show();
  // Lets the splash paint before the wait.
  forms::DoEvents();
  forms::Sleep(500);
  main_window = std::make_unique<velkin::scheduler::frmMain>(options);
  try {
    // A failure during start-up is reported and ends the program with code 1, without entering the
    // event loop.
    main_window->Show();
  } catch (const std::exception& e) {
    ReportException(e, "Velkin.Scheduler.Initialize");
    return 1;
  }
  splash->Hide();
  // Catches up on a stop the handler could not carry out earlier.
  if (stop_requested && main_window->Loaded()) main_window->Unload();
  // A main window that is already gone here means exit code 0 if a stop was requested, and 1 if
  // start-up itself did not leave a window open.
  if (!main_window->Loaded()) return stop_requested ? 0 : 1;
  QObject::connect(main_window->widget(), &QObject::destroyed, &app, &QApplication::quit);
  // The main form decides when the program ends, not the number of visible windows.
  app.setQuitOnLastWindowClosed(false);
  // Unload need not destroy the widget, as main_window still owns the form, so the destroyed
  // signal alone is not enough. The timer watches Loaded() and ends the event loop once the form
  // is unloaded.
  forms::Timer quit_watch(100, true);
  quit_watch.Tick.Connect([&] {
    if (!main_window->Loaded()) app.quit();
  });
  return app.exec();
}
