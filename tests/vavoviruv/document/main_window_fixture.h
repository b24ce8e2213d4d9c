#pragma once

// The editor's main window as its tests open it.

#include <memory>
#include <utility>

#include "platform/app/app_paths.h"
#include "vavoviruv/document/frm_main.h"

namespace velkin::test {

// The main window without the keyboard hook or the start-up wizard, its program folder the
// test's own unless `startup` names one, and shown.
inline std::unique_ptr<::frmMain> ShownMainWindow(::frmMain::Startup startup = {}) {
  startup.command_line = "-nohook";
  if (startup.program_folder.empty()) startup.program_folder = app::ProgramFolder();
  auto w = std::make_unique<::frmMain>(std::move(startup));
  w->show_wizard = [](::frmMain&) {};
  w->Show();
  return w;
}

}  // namespace velkin::test
