#include "vavoviruv/playback/program_launcher.h"

#include "platform/app/app_paths.h"

namespace modPlayback {

std::vector<std::string> InstalledCommand(const std::string& program,
                                          const std::vector<std::string>& args) {
  const std::filesystem::path install = velkin::app::InstallFolder();
  const std::filesystem::path full = install / program;
  if (program.empty() || !velkin::app::IsInsideFolder(full, install)) return {};
  std::vector<std::string> argv{full.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

bool InstalledProgramLauncher::StartServer(const std::string& program,
                                           const std::vector<std::string>& args,
                                           velkin::process::ReadyNotice& notice) {
  const auto argv = InstalledCommand(program, args);
  if (argv.empty()) return false;
  return velkin::process::StartDetachedWithNotice(argv, notice) >= 0;
}

bool InstalledProgramLauncher::StartStopper(const std::vector<std::string>& args,
                                            std::function<void(int32_t)> on_exit) {
  const auto argv = InstalledCommand(kStopperProgram, args);
  if (argv.empty()) return false;
  ++*stoppers_running_;
  const pid_t pid = velkin::process::StartDetached(
      argv, [running = stoppers_running_, on_exit = std::move(on_exit)](int32_t code) {
        --*running;
        if (on_exit) on_exit(code);
      });
  if (pid < 0) {
    --*stoppers_running_;
    return false;
  }
  return true;
}

}  // namespace modPlayback
