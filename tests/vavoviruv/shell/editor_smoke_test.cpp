// The built editor starts offscreen with "-debug" and gets through its start-up; signalled as a
// logout, a closed terminal or a service manager signals it, it ends by itself with status 0
// although its "-debug" warning box stands unanswered.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/app/app_paths.h"
#include "vavoviruv/common/mod_parameters.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The built editor with "-debug", which logs the start-up steps to `log` and leaves its warning
// box standing over the start-up wizard; the licence agreed in an earlier run.
pid_t StartDebugEditor(const fs::path& log) {
  modParameters::Store().Save(modParameters::Params());
  fs::remove(log);
  const std::string program = std::string(VELKIN_BIN_DIR) + "/velkin_vavoviruv";
  EXPECT_TRUE(fs::exists(program)) << program;
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
  setenv("VELKIN_AUDIO_OUTPUT", "null", 1);
  std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>("-debug"),
                             nullptr};
  pid_t pid = 0;
  EXPECT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ), 0);
  return pid;
}

// Waits up to `seconds` for the editor to end; its wait status, or -1.
int WaitEnd(pid_t pid, double seconds) {
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  do {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (Clock::now() < end);
  return -1;
}

// Waits up to 90 s for the start-up's last step; -1 while the editor runs, else its status.
int WaitStartedUp(pid_t pid, const fs::path& log) {
  const auto end = Clock::now() + std::chrono::seconds(90);
  int status = -1;
  while (Clock::now() < end && ReadAll(log).find("Startup: Hide Splash") == std::string::npos) {
    status = WaitEnd(pid, 0.1);
    if (status != -1) break;
  }
  return status;
}

void EndNow(pid_t pid) {
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

TEST(EditorSmokeTest, StartsWithDebugLogging) {
  const fs::path log = velkin::app::ProgramFolder() / "velkin.log";
  const pid_t pid = StartDebugEditor(log);
  ASSERT_NE(pid, 0);
  const bool exited = WaitStartedUp(pid, log) != -1;
  if (!exited) EndNow(pid);
  const std::string text = ReadAll(log);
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

struct Signal {
  int number;
  const char* name;
};
void PrintTo(const Signal& s, std::ostream* os) { *os << s.name; }

class EditorSignalled : public ::testing::TestWithParam<Signal> {};

TEST_P(EditorSignalled, EndsWithoutAnAnswerToItsBox) {
  const Signal s = GetParam();
  const fs::path log = velkin::app::ProgramFolder() / "velkin.log";
  const pid_t pid = StartDebugEditor(log);
  ASSERT_NE(pid, 0);
  ASSERT_EQ(WaitStartedUp(pid, log), -1) << "the editor ended during start-up";
  kill(pid, s.number);
  const int status = WaitEnd(pid, 60);
  if (status == -1) EndNow(pid);
  ASSERT_NE(status, -1) << "the editor did not end on " << s.name;
  ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal itself";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string text = ReadAll(log);
  EXPECT_NE(text.find(std::string("Stop signal (") + s.name + ")"), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Signals, EditorSignalled,
                         ::testing::Values(Signal{SIGTERM, "SIGTERM"}, Signal{SIGHUP, "SIGHUP"}),
                         [](const ::testing::TestParamInfo<Signal>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
