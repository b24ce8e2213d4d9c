#include "vavoviruv/playback/program_launcher.h"

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <list>
#include <mutex>
#include <thread>

#include "platform/app/app_paths.h"
#include "platform/ftdi/adapter_backend.h"
#include "platform/process/stop_signal.h"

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

bool LoopbackUdpPortHeld(int32_t port) {
  if (port < 1 || port > 65535) return false;
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Without SO_REUSEADDR a bind fails on a port any socket holds; the probe lets go at once.
  const bool held =
      ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 && errno == EADDRINUSE;
  ::close(fd);
  return held;
}

// The latest start of each command line, and how it ended. A start's generation tells its end
// from that of an earlier start of the same command line.
struct InstalledProgramLauncher::ServerEnds {
  struct Latest {
    uint64_t generation = 0;
    std::optional<int32_t> code;  // its exit code once it has ended
  };
  std::mutex mutex;
  uint64_t generations = 0;
  std::map<std::vector<std::string>, Latest> latest;
};

pid_t InstalledProgramLauncher::Launch(const std::string& program,
                                       const std::vector<std::string>& args,
                                       velkin::process::ReadyNotice& notice,
                                       std::function<void()> on_end) {
  const auto argv = InstalledCommand(program, args);
  if (argv.empty()) return -1;
  uint64_t generation = 0;
  {
    const std::lock_guard lock(ends_->mutex);
    generation = ++ends_->generations;
    ends_->latest[argv] = {generation, std::nullopt};
  }
  const auto ended = [ends = ends_, argv, generation](int32_t code) {
    const std::lock_guard lock(ends->mutex);
    auto& latest = ends->latest[argv];
    if (latest.generation == generation) latest.code = code;
  };
  const pid_t pid = velkin::process::StartDetachedWithNotice(
      argv, notice, [ended, on_end = std::move(on_end)](int32_t code) {
        ended(code);
        if (on_end) on_end();
      });
  if (pid < 0) ended(-1);
  return pid;
}

ServerEnd InstalledProgramLauncher::LastEnd(const std::string& program,
                                            const std::vector<std::string>& args) const {
  const auto argv = InstalledCommand(program, args);
  const std::lock_guard lock(ends_->mutex);
  const auto found = ends_->latest.find(argv);
  if (argv.empty() || found == ends_->latest.end()) return ServerEnd::kUnknown;
  if (!found->second.code) return ServerEnd::kRunning;
  if (*found->second.code == velkin::process::kDarkStopExit) return ServerEnd::kDark;
  return *found->second.code == 0 ? ServerEnd::kInOrder : ServerEnd::kOtherwise;
}

uint64_t InstalledProgramLauncher::LastStart(const std::string& program,
                                            const std::vector<std::string>& args) const {
  const auto argv = InstalledCommand(program, args);
  const std::lock_guard lock(ends_->mutex);
  const auto found = ends_->latest.find(argv);
  return argv.empty() || found == ends_->latest.end() ? 0 : found->second.generation;
}

bool InstalledProgramLauncher::StartServer(const std::string& program,
                                           const std::vector<std::string>& args,
                                           velkin::process::ReadyNotice& notice) {
  // A program asked to stop starts no server: a service manager has signalled the servers it
  // had at the same moment, and one started now would outlive the program, unsignalled.
  if (velkin::process::StopSignal::Arrived()) return false;
  return Launch(program, args, notice) >= 0;
}

bool InstalledProgramLauncher::Stopping() const { return velkin::process::StopSignal::Arrived(); }

int64_t InstalledProgramLauncher::StartServerForOffs(const std::string& program,
                                                     const std::vector<std::string>& args,
                                                     velkin::process::ReadyNotice& notice) {
  // Allowed after a stop signal: the run ends it itself once the offs have left.
  auto ended = std::make_shared<std::atomic<bool>>(false);
  const pid_t pid = Launch(program, args, notice, [ended] { *ended = true; });
  if (pid < 0) return -1;
  std::erase_if(offs_servers_, [](const auto& entry) { return entry.second->load(); });
  offs_servers_[pid] = std::move(ended);
  return pid;
}

void InstalledProgramLauncher::EndServer(int64_t handle) {
  const auto found = offs_servers_.find(handle);
  if (found == offs_servers_.end()) return;
  if (!found->second->load()) ::kill(static_cast<pid_t>(handle), SIGTERM);
  offs_servers_.erase(found);
}

namespace {
std::atomic<uint64_t> stoppers_started{0};

struct StopperListeners {
  std::mutex mutex;
  std::list<std::shared_ptr<std::function<void()>>> listeners;
};
StopperListeners& Listeners() {
  static StopperListeners* listeners = new StopperListeners;  // outlives every handle
  return *listeners;
}
}  // namespace

void StopperStarting() {
  std::vector<std::shared_ptr<std::function<void()>>> now;
  {
    StopperListeners& l = Listeners();
    const std::lock_guard lock(l.mutex);
    now.assign(l.listeners.begin(), l.listeners.end());
  }
  // Called unlocked: a listener may send, log or drop its own handle.
  for (const auto& listener : now) (*listener)();
  ++stoppers_started;
}

uint64_t StoppersAnnounced() { return stoppers_started.load(); }

std::shared_ptr<void> ListenForStoppers(std::function<void()> listener) {
  StopperListeners& l = Listeners();
  auto entry = std::make_shared<std::function<void()>>(std::move(listener));
  std::list<std::shared_ptr<std::function<void()>>>::iterator at;
  {
    const std::lock_guard lock(l.mutex);
    at = l.listeners.insert(l.listeners.end(), entry);
  }
  return std::shared_ptr<void>(nullptr, [at](void*) {
    StopperListeners& ls = Listeners();
    const std::lock_guard lock(ls.mutex);
    ls.listeners.erase(at);
  });
}

std::shared_ptr<std::atomic<int>> InstalledProgramLauncher::RunningStoppers() {
  static const auto running = std::make_shared<std::atomic<int>>(0);
  return running;
}

struct InstalledProgramLauncher::AdapterLooks {
  AdapterBackends backends;
  std::mutex mutex;
  bool looking = false;
  int64_t began_ns = 0;  // the latest look
  bool asked = false;    // a look has begun
  // The latest finished look: when it began, and what it listed (nothing: it failed).
  int64_t found_began_ns = 0;
  bool found_any = false;
  std::optional<std::vector<velkin::ftdi::AdapterInfo>> listing;
};

namespace {

int64_t SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::optional<std::vector<velkin::ftdi::AdapterInfo>> ListAdapters(
    const InstalledProgramLauncher::AdapterBackends& backends) {
  try {
    const auto backend = backends ? backends() : velkin::ftdi::MakeAdapterBackend();
    std::vector<velkin::ftdi::AdapterInfo> adapters;
    if (!backend || backend->List(&adapters) != velkin::ftdi::Status::kOk) return std::nullopt;
    return adapters;
  } catch (...) {
    return std::nullopt;
  }
}

AdapterSeen Seen(const std::vector<velkin::ftdi::AdapterInfo>& listing, const std::string& serial) {
  const auto read = [&](const velkin::ftdi::AdapterInfo& a) {
    return a.readable && a.serial == serial;
  };
  if (std::any_of(listing.begin(), listing.end(), read)) return AdapterSeen::kAttached;
  return velkin::ftdi::FirstUnreadable(listing) ? AdapterSeen::kUnreadable : AdapterSeen::kMissing;
}

}  // namespace

InstalledProgramLauncher::InstalledProgramLauncher(AdapterBackends backends)
    : ends_(std::make_shared<ServerEnds>()), looks_(std::make_shared<AdapterLooks>()) {
  looks_->backends = std::move(backends);
}

std::optional<AdapterSeen> InstalledProgramLauncher::AdapterAttached(
    const std::string& serial) const {
  const int64_t now = SteadyNs();
  std::optional<AdapterSeen> answer;
  bool begin = false;
  {
    const std::lock_guard lock(looks_->mutex);
    // A look older than a few rounds says little of now: one unplugged meanwhile would seem back.
    if (looks_->found_any && looks_->listing && now - looks_->found_began_ns < 3 * kAdapterLookNs) {
      answer = Seen(*looks_->listing, serial);
    }
    if (!looks_->looking && (!looks_->asked || now - looks_->began_ns >= kAdapterLookNs)) {
      looks_->looking = looks_->asked = begin = true;
      looks_->began_ns = now;
    }
  }
  if (!begin) return answer;
  try {
    std::thread([looks = looks_, began = now] {
      auto listing = ListAdapters(looks->backends);
      const std::lock_guard lock(looks->mutex);
      looks->looking = false;
      looks->found_any = true;
      looks->found_began_ns = began;
      looks->listing = std::move(listing);
    }).detach();
  } catch (...) {
    const std::lock_guard lock(looks_->mutex);  // no thread to spare: the next ask tries again
    looks_->looking = false;
  }
  return answer;
}

uint64_t InstalledProgramLauncher::StoppersStarted() const { return stoppers_started.load(); }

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
  // Only a stopper that runs is announced: one that never started stops nothing, and a run that
  // heard of it would go dark while the servers serve on. It sends its stop records about a
  // second after its start, well after the runs have put their lights out here.
  StopperStarting();
  return true;
}

}  // namespace modPlayback
