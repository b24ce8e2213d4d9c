#pragma once

// A lock held machine-wide by whatever shares a fixed resource of the machine, such as the output
// servers' ports: the file "/tmp/velkin-<name>.lock" under flock(2), the same file
// `flock /tmp/velkin-<name>.lock <command>` takes by hand. /tmp whatever TMPDIR says, so every
// build folder and every shell meets at one file.
//
// Taken again in a process that holds it, it is shared (a test's own helper under the test
// program's lock); held by a parent process (a command run under flock(1), or a test program
// under a script that took it), it counts as held, where waiting for it would never end.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

namespace velkin::test {

class MachineLock {
 public:
  static std::filesystem::path PathOf(std::string_view name) {
    return std::filesystem::path("/tmp") / ("velkin-" + std::string(name) + ".lock");
  }

  // Waits until the lock is this process's; Error() says why when it cannot be had at all.
  explicit MachineLock(std::string_view name) : name_(name) {
    std::lock_guard guard(Mutex());
    Entry& e = Table()[name_];
    if (e.users == 0 && !Take(e)) {
      Table().erase(name_);
      return;
    }
    ++e.users;
    held_ = true;
  }
  ~MachineLock() {
    if (!held_) return;
    std::lock_guard guard(Mutex());
    Entry& e = Table()[name_];
    if (--e.users == 0) {
      if (e.fd >= 0) ::close(e.fd);
      Table().erase(name_);
    }
  }
  MachineLock(const MachineLock&) = delete;
  MachineLock& operator=(const MachineLock&) = delete;

  bool Held() const { return held_; }
  const std::string& Error() const { return error_; }

 private:
  struct Entry {
    int fd = -1;  // -1 while a parent process holds it for this one
    int users = 0;
  };
  static std::mutex& Mutex() {
    static std::mutex m;
    return m;
  }
  static std::map<std::string, Entry>& Table() {
    static std::map<std::string, Entry> held;
    return held;
  }

  bool Take(Entry& e) {
    const std::filesystem::path path = PathOf(name_);
    // Read-only is enough for flock, and works on a file another user made.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
      error_ = "cannot open the lock " + path.string();
      return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      struct stat st {};
      if (::fstat(fd, &st) == 0 && HeldByParent(st.st_ino)) {
        ::close(fd);
        e.fd = -1;
        return true;
      }
      while (::flock(fd, LOCK_EX) != 0) {
      }
    }
    e.fd = fd;
    return true;
  }

  // Whether a parent of this process holds a flock on the file with inode `ino`. /proc/locks
  // names each lock's holder and file ("1: FLOCK  ADVISORY  WRITE 4242 08:01:1311 0 EOF"; a
  // waiter's line has "->" before the kind). Only the inode is compared: the device numbers it
  // gives need not match stat's on layered file systems.
  static bool HeldByParent(ino_t ino) {
    std::set<long> holders;
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
      std::istringstream in(line);
      std::string id, kind, mode, access, where;
      long pid = 0;
      in >> id >> kind;
      if (kind != "FLOCK") continue;
      in >> mode >> access >> pid >> where;
      const auto colon = where.rfind(':');
      if (colon == std::string::npos) continue;
      if (std::strtoull(where.c_str() + colon + 1, nullptr, 10) == ino) holders.insert(pid);
    }
    for (long pid = ::getppid(); pid > 1; pid = ParentOf(pid)) {
      if (holders.count(pid)) return true;
    }
    return false;
  }
  // The parent of process `pid` from /proc/<pid>/stat ("pid (name) state ppid ..."; the name may
  // hold spaces and brackets); 0 when it cannot be read.
  static long ParentOf(long pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream rest(stat.substr(close + 1));
    std::string state;
    long parent = 0;
    rest >> state >> parent;
    return parent;
  }

  std::string name_;
  bool held_ = false;
  std::string error_;
};

}  // namespace velkin::test
