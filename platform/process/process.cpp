#include "platform/process/process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/app/app_paths.h"
#include "platform/base/text_codec.h"

extern char** environ;

namespace velkin::process {
namespace fs = std::filesystem;

namespace {

// The descriptor a notice's writing end gets in the child.
constexpr int kNoticeChildFd = 3;
// A notice line that starts so says why the child will not become ready.
constexpr char kFailurePrefix[] = "failed: ";

// Spawns with an optional descriptor handed on as kNoticeChildFd and an optional replacement
// environment.
pid_t SpawnWith(const std::vector<std::string>& argv, int pass_fd, char* const* envp) {
  if (argv.empty() || argv[0].empty()) return -1;
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return -1;
  if (pass_fd >= 0) {
    // pass_fd is never kNoticeChildFd itself (see StartDetachedWithNotice), so the dup2 is
    // real and clears close-on-exec on the copy.
    posix_spawn_file_actions_adddup2(&actions, pass_fd, kNoticeChildFd);
    posix_spawn_file_actions_addclosefrom_np(&actions, kNoticeChildFd + 1);
  } else {
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  }
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

void Reap(pid_t pid, std::function<void(int32_t)> on_exit) {
  std::thread([pid, on_exit = std::move(on_exit)] {
    const int32_t code = Wait(pid);
    if (on_exit) on_exit(code);
  }).detach();
}

}  // namespace

pid_t Spawn(const std::vector<std::string>& argv) { return SpawnWith(argv, -1, environ); }

int32_t Wait(pid_t pid) {
  if (pid <= 0) return -1;
  int status = 0;
  pid_t r;
  do {
    r = waitpid(pid, &status, 0);
  } while (r < 0 && errno == EINTR);
  if (r != pid) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

std::optional<int32_t> WaitFor(pid_t pid, int32_t timeout_ms,
                               const std::function<void()>& between) {
  if (pid <= 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
      return -1;
    }
    if (r < 0 && errno != EINTR) return -1;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    if (between) between();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

int32_t ExecAndWait(const std::vector<std::string>& argv) { return Wait(Spawn(argv)); }

int32_t ExecInstalledAndWait(const fs::path& program, const std::vector<std::string>& args) {
  const fs::path install = app::InstallFolder();
  const fs::path full = program.is_absolute() ? program : install / program;
  if (!app::IsInsideFolder(full, install)) return -1;
  std::vector<std::string> argv;
  argv.reserve(args.size() + 1);
  argv.push_back(full.string());
  argv.insert(argv.end(), args.begin(), args.end());
  return ExecAndWait(argv);
}

bool StartDetached(const std::vector<std::string>& argv) {
  return StartDetached(argv, nullptr) >= 0;
}

pid_t StartDetached(const std::vector<std::string>& argv,
                    std::function<void(int32_t exit_code)> on_exit) {
  const pid_t pid = Spawn(argv);
  if (pid >= 0) Reap(pid, std::move(on_exit));
  return pid;
}

ReadyNotice::~ReadyNotice() {
  if (fd_ >= 0) ::close(fd_);
}

ReadyNotice& ReadyNotice::operator=(ReadyNotice&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    state_ = other.state_;
    line_ = std::move(other.line_);
    why_ = std::move(other.why_);
    other.fd_ = -1;
  }
  return *this;
}

ReadyNotice::State ReadyNotice::Poll() {
  if (state_ != State::kWaiting) return state_;
  if (fd_ < 0) return state_ = State::kEnded;  // no pipe: nothing to wait for
  char buf[256];
  for (;;) {
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n > 0) {
      const char* end = static_cast<const char*>(std::memchr(buf, '\n', static_cast<size_t>(n)));
      const char* from = buf;
      if (line_.size() < 1024) line_.append(from, end ? end : from + n);
      if (end == nullptr) continue;
      if (line_.rfind(kFailurePrefix, 0) == 0) {
        state_ = State::kEnded;
        why_ = line_.substr(sizeof kFailurePrefix - 1);
      } else {
        state_ = State::kReady;
      }
      line_.clear();
      break;
    }
    if (n == 0) {
      state_ = State::kEnded;  // closed without a whole line
    } else if (errno == EINTR) {
      continue;
    }
    break;  // EAGAIN: nothing yet
  }
  if (state_ != State::kWaiting) {
    ::close(fd_);
    fd_ = -1;
  }
  return state_;
}

pid_t StartDetachedWithNotice(const std::vector<std::string>& argv, ReadyNotice& notice,
                              std::function<void(int32_t exit_code)> on_exit) {
  notice = ReadyNotice();
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return -1;
  // Both ends above the child's notice descriptor, so the dup2 in the child is a real copy.
  int read_end = ::fcntl(ends[0], F_DUPFD_CLOEXEC, 10);
  int write_end = ::fcntl(ends[1], F_DUPFD_CLOEXEC, 10);
  ::close(ends[0]);
  ::close(ends[1]);
  if (read_end < 0 || write_end < 0) {
    if (read_end >= 0) ::close(read_end);
    if (write_end >= 0) ::close(write_end);
    return -1;
  }
  ::fcntl(read_end, F_SETFL, O_NONBLOCK);

  std::vector<std::string> env;
  const std::string prefix = std::string(kReadyNoticeVariable) + "=";
  for (char** e = environ; e && *e; ++e) {
    if (std::strncmp(*e, prefix.c_str(), prefix.size()) != 0) env.emplace_back(*e);
  }
  env.push_back(prefix + std::to_string(kNoticeChildFd));
  std::vector<char*> envp;
  envp.reserve(env.size() + 1);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  const pid_t pid = SpawnWith(argv, write_end, envp.data());
  ::close(write_end);  // only the child holds it now, so its end closes the pipe
  if (pid < 0) {
    ::close(read_end);
    return -1;
  }
  notice = ReadyNotice(read_end);
  Reap(pid, std::move(on_exit));
  return pid;
}

bool AnnounceFailure(std::string_view why) {
  std::string line(kFailurePrefix);
  for (const char c : why) line.push_back(c == '\n' || c == '\r' ? ' ' : c);
  return AnnounceReady(line);
}

bool AnnounceReady(std::string_view line) {
  const char* value = ::getenv(kReadyNoticeVariable);
  if (value == nullptr) return false;
  int fd = -1;
  const std::string_view text(value);
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), fd);
  ::unsetenv(kReadyNoticeVariable);
  if (ec != std::errc() || end != text.data() + text.size() || fd < 3) return false;
  // Only a pipe: a stale variable must never make us write into some other open file.
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) return false;
  std::string out(line);
  out += '\n';
  // The starter may have stopped listening (its run ended, it went): the write then fails with
  // EPIPE, and must not end this program with SIGPIPE. The signal is held back on this thread
  // for the write and a SIGPIPE it raised is taken off again.
  sigset_t pipe_only, before;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  sigset_t pending;
  sigemptyset(&pending);
  const bool was_pending = ::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
  ::pthread_sigmask(SIG_BLOCK, &pipe_only, &before);
  ssize_t n;
  do {
    n = ::write(fd, out.data(), out.size());
  } while (n < 0 && errno == EINTR);
  if (n < 0 && errno == EPIPE && !was_pending) {
    const timespec none{0, 0};
    while (::sigtimedwait(&pipe_only, nullptr, &none) < 0 && errno == EINTR) {
    }
  }
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  ::close(fd);
  return n == static_cast<ssize_t>(out.size());
}

bool OpenUrl(std::string_view url, const std::string& opener) {
  const std::string lower = text::ToLowerAscii(url);
  if (lower.rfind("http://", 0) != 0 && lower.rfind("https://", 0) != 0) return false;
  for (unsigned char c : url) {
    if (c < 0x20 || c == 0x7f) return false;  // no control characters in an address
  }
  return StartDetached({opener, std::string(url)});
}

}  // namespace velkin::process
