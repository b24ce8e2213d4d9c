// The built scheduler as a separate process, started unattended with "/start".

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/app/app_paths.h"
#include "scheduler/schedule_store.h"
#include "tests/scheduler/schedule_fixture.h"

extern char** environ;

namespace velkin::scheduler {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono;

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class SchedulerProcess : public ::testing::Test {
 protected:
  const fs::path home = app::ProgramFolder();
  const fs::path log = home / "velkin.log";
  pid_t pid = 0;

  void Start(const std::string& local_time) {
    const std::string program = std::string(VELKIN_BIN_DIR) + "/velkin_scheduler";
    ASSERT_TRUE(fs::exists(program)) << program;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    setenv("VELKIN_TEST_LOCAL_TIME", local_time.c_str(), 1);
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>("/start"), nullptr};
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ), 0);
  }
  // Waits (up to a generous bound, for slow sanitizer builds) until `done` holds or the process
  // ends; the exit status when it ended.
  std::optional<int> WaitUntil(const std::function<bool()>& done, seconds bound = seconds{60}) {
    const auto end = steady_clock::now() + bound;
    while (steady_clock::now() < end) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (done && done()) return std::nullopt;
      std::this_thread::sleep_for(milliseconds(100));
    }
    return std::nullopt;
  }
  void TearDown() override {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    unsetenv("VELKIN_TEST_LOCAL_TIME");
  }
};

TEST_F(SchedulerProcess, StartRunsTheDueShowAndEndsCleanlyOnSigterm) {
  {
    ScheduleStore store(home / "Shows");
    store.Load();
    store.Put(test::SeasonItem());
    // A sequence that is not there: the show skips it, logs so and goes on.
    store.SaveList("SEASON", {(home / "missing.qvs").string()});
  }
  Start("2026-11-20 18:14:40");
  // The video scan names the file first; wait for the show's own line.
  const auto exited = WaitUntil([&] {
    return ReadAll(log).find("missing.qvs could not be loaded and is skipped") != std::string::npos;
  });
  ASSERT_FALSE(exited) << "the scheduler ended on its own with status " << *exited << "\n" << ReadAll(log);
  ASSERT_NE(ReadAll(log).find("missing.qvs could not be loaded and is skipped"), std::string::npos)
      << ReadAll(log);
  kill(pid, SIGTERM);
  const auto status = WaitUntil(nullptr);
  ASSERT_TRUE(status) << "no exit after SIGTERM";
  EXPECT_EQ(*status, 0);
}

TEST_F(SchedulerProcess, UnreadableStoreEndsAnUnattendedStartWithoutABox) {
  fs::create_directories(home / "Shows");
  std::ofstream(home / "Shows" / "quintara.dat") << "not a schedule";
  Start("2026-11-20 18:14:40");
  // A box would wait for a click that never comes: the process must end by itself.
  const auto status = WaitUntil(nullptr);
  ASSERT_TRUE(status) << "still running: waiting for a click?";
  EXPECT_NE(*status, 0);
  EXPECT_NE(ReadAll(log).find("Velkin.Scheduler.Initialize.5"), std::string::npos) << ReadAll(log);
}

}  // namespace
}  // namespace velkin::scheduler
