#pragma once

// Starting the suite's own programs: the output servers and the stopper, from the install
// folder, from an argument list (never a shell), without waiting, reaped when they end.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/process/process.h"

namespace modPlayback {

inline constexpr char kLorServerProgram[] = "VelkinSvrKestroLOR";
inline constexpr char kDmxServerProgram[] = "VelkinDMXHack";
inline constexpr char kStopperProgram[] = "Quellport";

class ProgramLauncher {
 public:
  virtual ~ProgramLauncher() = default;
  // Starts an output server; `notice` receives its readiness notice. False when it could not
  // be started.
  virtual bool StartServer(const std::string& program, const std::vector<std::string>& args,
                           velkin::process::ReadyNotice& notice) = 0;
  // Starts the stopper, which sends its stop records about a second later. `on_exit` (may be
  // empty) gets its exit code from a background thread once it has ended.
  virtual bool StartStopper(const std::vector<std::string>& args,
                            std::function<void(int32_t)> on_exit = nullptr) = 0;
  // True while a stopper started here still runs.
  virtual bool StopperRunning() const = 0;
};

class InstalledProgramLauncher final : public ProgramLauncher {
 public:
  bool StartServer(const std::string& program, const std::vector<std::string>& args,
                   velkin::process::ReadyNotice& notice) override;
  bool StartStopper(const std::vector<std::string>& args,
                    std::function<void(int32_t)> on_exit = nullptr) override;
  bool StopperRunning() const override { return *stoppers_running_ > 0; }

 private:
  // Shared with the reaper threads, which may outlive this object.
  std::shared_ptr<std::atomic<int>> stoppers_running_ = std::make_shared<std::atomic<int>>(0);
};

// The full argument list of an installed program; empty when it would lie outside the install
// folder.
std::vector<std::string> InstalledCommand(const std::string& program,
                                          const std::vector<std::string>& args);

}  // namespace modPlayback
