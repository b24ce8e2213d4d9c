#pragma once

// Program start and wait. Programs start from an argument list through posix_spawn, never through
// a shell, so no character of an argument can change what runs. The child gets the caller's
// environment and current folder, and none of the caller's descriptors beyond 0, 1 and 2.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velkin::process {

// Starts argv[0] with the arguments argv. A name without '/' is looked up in PATH. Returns the
// process id, or -1 when the program cannot be started (missing, not executable, empty argv).
pid_t Spawn(const std::vector<std::string>& argv);

// Waits without limit for a child started by Spawn. The exit code; 128 + the signal number for
// a child ended by a signal (as shells report it); -1 when there is no such child.
int32_t Wait(pid_t pid);

// Waits at most `timeout_ms` for a child started by Spawn, calling `between` (when given) every
// few milliseconds meanwhile, so a window can keep pumping its messages. The exit code as Wait
// gives it; nullopt when the child still runs at the limit (it is left running and still needs a
// Wait), or -1 when there is no such child.
std::optional<int32_t> WaitFor(pid_t pid, int32_t timeout_ms,
                               const std::function<void()>& between = nullptr);

// Spawn and Wait in one; -1 when the program cannot be started.
int32_t ExecAndWait(const std::vector<std::string>& argv);

// The suite's own programs: `program` relative to the install folder, or absolute, must resolve
// inside the install folder; otherwise nothing runs and the result is -1.
int32_t ExecInstalledAndWait(const std::filesystem::path& program,
                             const std::vector<std::string>& args);

// Starts a program without waiting for it; a background thread reaps it so it never lingers as
// a zombie. True when it started.
bool StartDetached(const std::vector<std::string>& argv);

// Starts a program without waiting for it; a background thread reaps it and then calls `on_exit`
// with its exit code (from that thread). The process id, or -1 when it did not start.
pid_t StartDetached(const std::vector<std::string>& argv,
                    std::function<void(int32_t exit_code)> on_exit);

// The environment variable through which a started server finds its readiness notice.
inline constexpr char kReadyNoticeVariable[] = "VELKIN_READY_FD";

// The reading end of a child's readiness notice: a pipe whose writing end only the child holds.
// The child writes one line once it is ready, or one saying why it cannot be (AnnounceFailure);
// the pipe closes unwritten when it ends first without a word.
class ReadyNotice {
 public:
  enum class State { kWaiting, kReady, kEnded };

  ReadyNotice() = default;
  explicit ReadyNotice(int fd) : fd_(fd) {}
  ~ReadyNotice();
  ReadyNotice(ReadyNotice&& other) noexcept
      : fd_(other.fd_),
        state_(other.state_),
        line_(std::move(other.line_)),
        why_(std::move(other.why_)) {
    other.fd_ = -1;
  }
  ReadyNotice& operator=(ReadyNotice&& other) noexcept;
  ReadyNotice(const ReadyNotice&) = delete;
  ReadyNotice& operator=(const ReadyNotice&) = delete;

  int fd() const { return fd_; }
  // Reads what has arrived without blocking and tells where the child stands. An empty notice
  // (no pipe) has nothing to wait for and reads as ended.
  State Poll();
  // Once ended: why the child said it could not serve; empty when it said nothing.
  const std::string& Why() const { return why_; }

 private:
  int fd_ = -1;
  State state_ = State::kWaiting;
  std::string line_;  // what has arrived of the line so far
  std::string why_;
};

// StartDetached with a readiness notice: the child gets the pipe's writing end as descriptor 3,
// named by kReadyNoticeVariable in its environment. `notice` receives the reading end.
pid_t StartDetachedWithNotice(const std::vector<std::string>& argv, ReadyNotice& notice,
                              std::function<void(int32_t exit_code)> on_exit = nullptr);

// In a started program: when kReadyNoticeVariable names a pipe, writes `line` and a newline to
// it and closes it; the variable is removed either way. False when there was no notice to give.
// A program started by hand has none and behaves as before.
bool AnnounceReady(std::string_view line = "ready");
// In a started program that will not become ready: tells the starter why, in a few words ("the
// adapter is in use"), before it ends. Its notice then reads as ended, with Why() set.
bool AnnounceFailure(std::string_view why);

// The exit status of an output server that ended at a stop signal once it had put out what it
// drove: its starter tells that end from every other (a stop record, its adapter gone), which
// leaves the lights as they were.
inline constexpr int kDarkStopExit = 8;

// Opens a web address with the desktop's opener (xdg-open), the address passed as its one
// argument. Only http and https addresses are handed on; anything else gives false.
bool OpenUrl(std::string_view url, const std::string& opener = "xdg-open");

}  // namespace velkin::process
