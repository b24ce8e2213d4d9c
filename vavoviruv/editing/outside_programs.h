#pragma once

// The editor's way to the programs outside it: the stopper through the playback engine's
// launcher (so a playback can wait for it), the hardware utility by its absolute path, and the
// help page shipped in the install folder.

#include <functional>

#include "vavoviruv/editing/menu_commands.h"
#include "vavoviruv/playback/program_launcher.h"

namespace vavoviruv {

class InstalledOutsidePrograms final : public OutsidePrograms {
 public:
  // `post` runs a function later on the window's thread; it may be called from any thread.
  InstalledOutsidePrograms(modPlayback::ProgramLauncher& launcher,
                           std::function<void(std::function<void()>)> post)
      : launcher_(launcher), post_(std::move(post)) {}

  bool StartStopper(const std::vector<std::string>& args,
                    std::function<void(int32_t)> on_exit) override;
  bool StartProgram(const std::string& path) override;
  bool OpenHelp() override;

 private:
  modPlayback::ProgramLauncher& launcher_;
  std::function<void(std::function<void()>)> post_;
};

// Runs `fn` from the application's event loop on its thread (nothing once the application is
// gone).
void PostToUiThread(std::function<void()> fn);

}  // namespace vavoviruv
