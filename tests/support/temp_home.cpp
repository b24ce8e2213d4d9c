#include "tests/support/temp_home.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <system_error>

namespace velkin::test {
namespace {
std::filesystem::path g_home;
pid_t g_home_owner = 0;

void RemoveHome() {
  // A forked child (a death test) leaves the folder to the process that made it.
  if (g_home.empty() || getpid() != g_home_owner || getenv("VELKIN_KEEP_TEST_HOME")) return;
  std::error_code ec;
  std::filesystem::remove_all(g_home, ec);
}

class HomeCleaner : public ::testing::Environment {
 public:
  void TearDown() override { RemoveHome(); }
};
}  // namespace

const std::filesystem::path& TempHome() { return g_home; }

void SetUpTempHome() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "velkin-test-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) {
    perror("mkdtemp");
    abort();
  }
  g_home = tmpl;
  g_home_owner = getpid();
  setenv("VELKIN_HOME", tmpl.c_str(), 1);
#ifdef VELKIN_BIN_DIR
  setenv("VELKIN_BIN", VELKIN_BIN_DIR, 0);
#endif
  ::testing::AddGlobalTestEnvironment(new HomeCleaner);
  // Listing the tests (as CTest does to find them) runs no environment: the folder goes at exit.
  std::atexit(RemoveHome);
}

std::filesystem::path FreshDir(const std::string& name) {
  static std::atomic<int> counter{0};
  auto dir = g_home / (name + "-" + std::to_string(counter++));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace velkin::test
