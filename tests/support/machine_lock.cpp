// Linked into the tests that hold a CTest resource lock: the same lock, taken machine-wide while
// the tests run (not while CTest lists them), so copies of the suite run from several build
// folders at once never share the servers' fixed ports.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

class MachineLock : public ::testing::Environment {
 public:
  void SetUp() override {
    const auto path = std::filesystem::temp_directory_path() /
                      ("velkin-" + std::string(VELKIN_MACHINE_LOCK) + ".lock");
    fd_ = ::open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
      while (::flock(fd_, LOCK_EX) != 0) {
      }
    }
  }
  void TearDown() override {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

[[maybe_unused]] ::testing::Environment* const g_lock =
    ::testing::AddGlobalTestEnvironment(new MachineLock);

}  // namespace
