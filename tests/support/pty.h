#pragma once

// A pseudo-terminal standing in for a serial port: the program opens the slave by its path, the
// test reads what was written on the master.

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace velkin::test {

class Pty {
 public:
  Pty() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0) {
      char name[128];
      if (::ptsname_r(master_, name, sizeof name) == 0) path_ = name;
      // Holding the slave open keeps the master readable after the program closes its end.
      hold_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    if (master_ >= 0) ::fcntl(master_, F_SETFL, O_NONBLOCK);
  }
  ~Pty() {
    if (hold_ >= 0) ::close(hold_);
    if (master_ >= 0) ::close(master_);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  bool ok() const { return master_ >= 0 && hold_ >= 0 && !path_.empty(); }
  const std::string& path() const { return path_; }
  int master() const { return master_; }

  // Everything written so far, waiting `settle_ms` for stragglers.
  std::vector<uint8_t> Read(int settle_ms = 50) {
    std::vector<uint8_t> out;
    for (;;) {
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, settle_ms) <= 0) break;
      uint8_t buf[4096];
      const ssize_t n = ::read(master_, buf, sizeof buf);
      if (n <= 0) break;
      out.insert(out.end(), buf, buf + n);
    }
    return out;
  }
  // Bytes for the program's side to find as input.
  void Type(const std::string& text) {
    [[maybe_unused]] ssize_t n = ::write(master_, text.data(), text.size());
  }

 private:
  int master_ = -1;
  int hold_ = -1;
  std::string path_;
};

// Points "COMn" at devices through a registry file in a fresh config folder.
inline void MapComPorts(const std::filesystem::path& config_home,
                        const std::vector<std::pair<int, std::string>>& ports) {
  std::filesystem::create_directories(config_home / "velkin");
  std::ofstream out(config_home / "velkin" / "registry.reg");
  out << "[HKEY_CURRENT_USER\\Software\\Velkin\\SerialPorts]\n";
  for (const auto& [n, device] : ports) out << "\"COM" << n << "\"=\"" << device << "\"\n";
  ::setenv("XDG_CONFIG_HOME", config_home.c_str(), 1);
}

}  // namespace velkin::test
