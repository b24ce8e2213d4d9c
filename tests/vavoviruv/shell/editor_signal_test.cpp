// The built editor, signalled as a logout, a closed terminal or a service manager signals it,
// ends by itself with status 0 although a message box stands unanswered.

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

struct Signal {
  int number;
  const char* name;
};

void PrintTo(const Signal& s, std::ostream* os) { *os << s.name; }

class EditorSignalled : public ::testing::TestWithParam<Signal> {};

// "-debug" logs the start-up steps, so the test knows the handler is in place, and leaves its
// warning box standing over the start-up wizard before the program's event loop has begun.
TEST_P(EditorSignalled, EndsWithoutAnAnswerToItsBox) {
  const Signal s = GetParam();
  const fs::path home = velkin::app::ProgramFolder();
  // The licence was agreed in an earlier run.
  modParameters::Store().Save(modParameters::Params());
  const fs::path log = home / "velkin.log";
  fs::remove(log);

  const std::string program = std::string(VELKIN_BIN_DIR) + "/velkin_vavoviruv";
  ASSERT_TRUE(fs::exists(program)) << program;
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
  setenv("VELKIN_AUDIO_OUTPUT", "null", 1);
  std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>("-debug"),
                             nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ), 0);

  // Waits up to `seconds` for the editor to end; its wait status, or -1.
  const auto wait_end = [pid](double seconds) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    do {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) return status;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (Clock::now() < end);
    return -1;
  };
  const auto end = Clock::now() + std::chrono::seconds(90);
  int status = -1;
  while (Clock::now() < end && ReadAll(log).find("Startup: Hide Splash") == std::string::npos) {
    status = wait_end(0.1);
    if (status != -1) break;
  }
  ASSERT_EQ(status, -1) << "the editor ended during start-up";
  kill(pid, s.number);
  status = wait_end(60);
  if (status == -1) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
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
