// The built editor starts offscreen with "-debug" and gets through its start-up.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/app/app_paths.h"
#include "vavoviruv/common/mod_parameters.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(EditorSmokeTest, StartsWithDebugLogging) {
  const fs::path home = velkin::app::ProgramFolder();
  // The licence was agreed in an earlier run.
  modParameters::Store().Save(modParameters::Params());
  const fs::path log = home / "velkin.log";
  fs::remove(log);

  const std::string program = std::string(VELKIN_BIN_DIR) + "/velkin_vavoviruv";
  ASSERT_TRUE(fs::exists(program)) << program;
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
  std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>("-debug"),
                             nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ), 0);

  std::string text;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  bool exited = false;
  while (std::chrono::steady_clock::now() < end) {
    text = ReadAll(log);
    if (text.find("Startup: Hide Splash") != std::string::npos) break;
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      exited = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (!exited) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  EXPECT_FALSE(exited) << "the editor ended during start-up";
  EXPECT_NE(text.find("Startup: Hide Splash"), std::string::npos) << text;
  // The session header first, then the detail-logging step.
  const size_t header = text.find("Application Session Startup");
  const size_t detail = text.find("Detail Logging Enabled");
  ASSERT_NE(header, std::string::npos) << text;
  ASSERT_NE(detail, std::string::npos) << text;
  EXPECT_LT(header, detail);
  // Nothing but the header's own lines comes before the detail-logging step.
  const size_t init = text.find("Init Error Handler", header);
  ASSERT_NE(init, std::string::npos);
  EXPECT_EQ(text.find_first_not_of(".OK\r\n", init + 18), detail) << text;
  EXPECT_LT(text.find("Begin Velkin Startup"), text.find("frmMain Loaded"));
}

}  // namespace
