#pragma once

// Starting the suite's own programs: the output servers and the stopper, from the install
// folder, from an argument list (never a shell), without waiting, reaped when they end.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/process/process.h"

namespace velkin::ftdi {
class AdapterBackend;
}

namespace modPlayback {

inline constexpr char kLorServerProgram[] = "VelkinSvrKestroLOR";
inline constexpr char kDmxServerProgram[] = "VelkinDMXHack";
inline constexpr char kStopperProgram[] = "Quellport";

// True when a socket holds this UDP port on 127.0.0.1 (or on every address).
bool LoopbackUdpPortHeld(int32_t port);

// Every stopper this program starts, from any menu or dialog, is announced here once it has
// started (before its stop records go, a second later), on the thread that starts it: a run that
// plays puts its lights out while the servers still listen, and no longer counts on them.
void StopperStarting();
// How many stoppers this program has announced so far.
uint64_t StoppersAnnounced();
// Calls `listener` at each announcement while the handle lives.
std::shared_ptr<void> ListenForStoppers(std::function<void()> listener);

// What a look at the adapter list found of one adapter.
enum class AdapterSeen {
  kAttached,    // listed, and its strings read
  kMissing,     // not listed
  kUnreadable,  // not among the devices read, while some device could not be read: maybe this one
};

// How the latest server this program started with one command line has ended.
enum class ServerEnd {
  kUnknown,    // none was started here with it
  kRunning,    // not ended yet
  kDark,       // ended at a stop signal once it had put out what it drove
  kInOrder,    // ended of itself otherwise (a stop record, its adapter gone): status 0
  kOtherwise,  // killed, crashed, or its start failed
};

class ProgramLauncher {
 public:
  virtual ~ProgramLauncher() = default;
  // Starts an output server; `notice` receives its readiness notice. False when it could not
  // be started (the installed launcher also once a stop signal has reached the program).
  virtual bool StartServer(const std::string& program, const std::vector<std::string>& args,
                           velkin::process::ReadyNotice& notice) = 0;
  // Starts a server that takes a stopping run's offs, also once a stop signal has arrived (the
  // run ends it with EndServer once they have left): its handle, or -1. By default an ordinary
  // start, which nothing can end.
  virtual int64_t StartServerForOffs(const std::string& program,
                                     const std::vector<std::string>& args,
                                     velkin::process::ReadyNotice& notice) {
    return StartServer(program, args, notice) ? 0 : -1;
  }
  // Asks a server started by StartServerForOffs to end as a termination signal ends it: it puts
  // what it drove off and closes its adapter. Nothing for a server that has ended already.
  virtual void EndServer(int64_t handle) { (void)handle; }
  // True once the program has been asked to stop (a stop signal): a start refused now is no
  // failure of the server.
  virtual bool Stopping() const { return false; }
  // How the latest server started here (by either start) with this command line has ended.
  virtual ServerEnd LastEnd(const std::string& program,
                            const std::vector<std::string>& args) const {
    (void)program;
    (void)args;
    return ServerEnd::kUnknown;
  }
  // Which start that latest server was: a number this launcher gave no other start of any
  // command line, so a run tells the process it sent its show from one started since; 0 when
  // none was started here.
  virtual uint64_t LastStart(const std::string& program,
                             const std::vector<std::string>& args) const {
    (void)program;
    (void)args;
    return 0;
  }
  // Starts the stopper, which sends its stop records about a second later. `on_exit` (may be
  // empty) gets its exit code from a background thread once it has ended.
  virtual bool StartStopper(const std::vector<std::string>& args,
                            std::function<void(int32_t)> on_exit = nullptr) = 0;
  // True while a stopper this program started still runs.
  virtual bool StopperRunning() const = 0;
  // How many stoppers this program has started so far, through any launcher: a run tells by it
  // whether a server that ended was meant to.
  virtual uint64_t StoppersStarted() const { return 0; }
  // True when a server already serves this UDP port of this machine, so starting another one
  // would only cost a start that ends at once.
  virtual bool ServerLive(int32_t port) const {
    (void)port;
    return false;
  }
  // How the adapter with this serial is attached, as far as is known now; nothing when it
  // cannot be told. Called from the run's thread at every watch while a network is in trouble:
  // it must never wait for the adapter list.
  virtual std::optional<AdapterSeen> AdapterAttached(const std::string& serial) const {
    (void)serial;
    return std::nullopt;
  }
};

class InstalledProgramLauncher final : public ProgramLauncher {
 public:
  using AdapterBackends = std::function<std::unique_ptr<velkin::ftdi::AdapterBackend>()>;
  // A fresh look at the adapter list begins at most this often, while the answers are asked for.
  static constexpr int64_t kAdapterLookNs = 5'000'000'000;

  // `backends` makes the back end of each look at the adapter list (default: the one the
  // environment chooses).
  explicit InstalledProgramLauncher(AdapterBackends backends = nullptr);
  bool StartServer(const std::string& program, const std::vector<std::string>& args,
                   velkin::process::ReadyNotice& notice) override;
  int64_t StartServerForOffs(const std::string& program, const std::vector<std::string>& args,
                             velkin::process::ReadyNotice& notice) override;
  void EndServer(int64_t handle) override;
  bool Stopping() const override;
  ServerEnd LastEnd(const std::string& program,
                    const std::vector<std::string>& args) const override;
  uint64_t LastStart(const std::string& program,
                     const std::vector<std::string>& args) const override;
  bool StartStopper(const std::vector<std::string>& args,
                    std::function<void(int32_t)> on_exit = nullptr) override;
  bool StopperRunning() const override { return *stoppers_running_ > 0; }
  uint64_t StoppersStarted() const override;
  // The port is held on the loopback address, where the servers bind.
  bool ServerLive(int32_t port) const override { return LoopbackUdpPortHeld(port); }
  // From the adapter list (USB, or the virtual adapters' folder), looked at on a thread of its
  // own: listing opens a libftdi context and reads every FTDI device's strings, which a
  // misbehaving device can hold for a second. The answer is the latest finished look's (nothing
  // before the first, or once it is stale); asking begins the next look when one is due.
  std::optional<AdapterSeen> AdapterAttached(const std::string& serial) const override;

 private:
  struct AdapterLooks;
  struct ServerEnds;
  // Starts a server and keeps how it ends; its process id, or -1.
  pid_t Launch(const std::string& program, const std::vector<std::string>& args,
               velkin::process::ReadyNotice& notice, std::function<void()> on_end = nullptr);
  // Shared with the reapers, which may outlive this object.
  std::shared_ptr<ServerEnds> ends_;
  // The servers started for a run's offs, by process id, with whether each has ended (set by the
  // reaper, which may outlive this object): an ended one's id may belong to another process.
  std::map<int64_t, std::shared_ptr<std::atomic<bool>>> offs_servers_;
  // Shared with the look under way, which may outlive this object.
  std::shared_ptr<AdapterLooks> looks_;
  // Every launcher's stoppers, whichever window started them: a run's set-up waits for a menu's.
  // Shared with the reaper threads, which may outlive this object.
  static std::shared_ptr<std::atomic<int>> RunningStoppers();
  std::shared_ptr<std::atomic<int>> stoppers_running_ = RunningStoppers();
};

// The full argument list of an installed program; empty when it would lie outside the install
// folder.
std::vector<std::string> InstalledCommand(const std::string& program,
                                          const std::vector<std::string>& args);

}  // namespace modPlayback
