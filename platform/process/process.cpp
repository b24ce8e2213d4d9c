#include "platform/process/process.h"

#include <errno.h>
#include <spawn.h>
#include <sys/wait.h>

#include <thread>

#include "platform/app/app_paths.h"
#include "platform/base/text_codec.h"

extern char** environ;

namespace velkin::process {
namespace fs = std::filesystem;

pid_t Spawn(const std::vector<std::string>& argv) {
  if (argv.empty() || argv[0].empty()) return -1;
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return -1;
  // Descriptors the caller opened without close-on-exec (sockets, ports, logs) stay with us.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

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
  const pid_t pid = Spawn(argv);
  if (pid < 0) return false;
  std::thread([pid] { Wait(pid); }).detach();
  return true;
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
