/*
 * Works out the program's folders from environment variables with fallbacks, and answers small
 * questions about time, memory and the system through Linux interfaces. The folder functions build
 * on each other: the install and program folders fall back to the executable's folder, and the
 * plug-in folder hangs off the install folder. The variables are read again on each call, so
 * nothing is cached here.
 */
#include "platform/app/app_paths.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>

#include "platform/timing/monotonic_clock.h"

namespace velkin::app {
namespace fs = std::filesystem;

namespace {
fs::path EnvPath(const char* name) {
  const char* v = std::getenv(name);
  // A variable set to the empty string counts as unset, so callers test only for an empty path.
  return (v && *v) ? fs::path(v) : fs::path();
}
fs::path HomeFolder() {
  fs::path home = EnvPath("HOME");
  return home.empty() ? fs::temp_directory_path() : home;
}
}  // namespace

fs::path ExecutableFolder() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return fs::current_path();
  return exe.parent_path();
}

fs::path ProgramFolder() {
  fs::path dir = EnvPath("VELKIN_HOME");
  if (dir.empty()) dir = ExecutableFolder();
  std::error_code ec;
  // A failure to create the folder is not reported: the path is returned either way, so its
  // existence is not guaranteed.
  fs::create_directories(dir, ec);
  return dir;
}

fs::path InstallFolder() {
  fs::path dir = EnvPath("VELKIN_BIN");
  return dir.empty() ? ExecutableFolder() : dir;
}

fs::path PluginFolder() { return InstallFolder() / "plugins"; }

fs::path MusicFolder() {
  fs::path music = EnvPath("XDG_MUSIC_DIR");
  if (!music.empty()) return music;
  fs::path guess = HomeFolder() / "Music";
  std::error_code ec;
  return fs::is_directory(guess, ec) ? guess : HomeFolder();
}

fs::path ConfigFolder() {
  fs::path base = EnvPath("XDG_CONFIG_HOME");
  if (base.empty()) base = HomeFolder() / ".config";
  return base / "velkin";
}

void SleepMs(int32_t milliseconds) {
  if (milliseconds > 0) timing::SteadyClock::Shared()->SleepMs(milliseconds);
}

// The cast keeps the low 32 bits, so the count wraps about every 49.7 days; unsigned subtraction
// of two readings still gives the right gap across one wrap.
uint32_t TickCountMs() { return static_cast<uint32_t>(timing::SteadyClock::Shared()->NowMs()); }

uint64_t PhysicalMemoryBytes() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long size = sysconf(_SC_PAGE_SIZE);
  return (pages > 0 && size > 0) ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(size) : 0;
}

uint64_t AvailablePhysicalMemoryBytes() {
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  uint64_t kilobytes = 0;
  std::string unit;
  while (meminfo >> key >> kilobytes >> unit) {
    // Each pass takes a key, a number and a unit, so the loop relies on the lines up to this one
    // all carrying a unit.
    if (key == "MemAvailable:") return kilobytes * 1024;
  }
  const long pages = sysconf(_SC_AVPHYS_PAGES);
  const long size = sysconf(_SC_PAGE_SIZE);
  return (pages > 0 && size > 0) ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(size) : 0;
}

std::string OsDescription() {
  utsname u{};
  if (uname(&u) != 0) return "Linux";
  return std::string(u.sysname) + " " + u.release + " " + u.machine;
}

bool IsInsideFolder(const fs::path& candidate, const fs::path& folder) {
  std::error_code ec;
  const fs::path c = fs::weakly_canonical(fs::absolute(candidate, ec), ec);
  if (ec) return false;
  const fs::path f = fs::weakly_canonical(fs::absolute(folder, ec), ec);
  if (ec) return false;
  auto ci = c.begin();
  // Whole path parts are compared, so /a/bc is not inside /a/b, while the folder itself counts as
  // inside.
  for (auto fi = f.begin(); fi != f.end(); ++fi, ++ci) {
    if (fi->empty()) continue;  // trailing separator
    if (ci == c.end() || *ci != *fi) return false;
  }
  return true;
}

}  // namespace velkin::app
