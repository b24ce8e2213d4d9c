// velkin_vavoviruv: the sequence editor's entry.

#include <QApplication>

#include "platform/app/app_paths.h"
#include "vavoviruv/document/frm_main.h"
#include "vavoviruv/document/window_rules.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  std::vector<std::string> args(argv + 1, argv + argc);
  frmMain::Startup startup;
  startup.command_line = vavoviruv::document::JoinArguments(args);
  startup.program_folder = velkin::app::ProgramFolder();
  frmMain main_window(std::move(startup));
  main_window.Unloaded.Connect([] { QApplication::exit(0); });
  main_window.Show();
  if (main_window.LicenceDeclined()) return 0;
  return app.exec();
}
