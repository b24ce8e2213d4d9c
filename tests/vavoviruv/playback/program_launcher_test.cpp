// The installed launcher in a program that has been asked to stop, and what it knows of how the
// servers it started ended.

#include "vavoviruv/playback/program_launcher.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "platform/process/process.h"
#include "platform/process/stop_signal.h"
#include "tests/support/temp_home.h"

namespace {

// A service manager signals the program and its servers at once; a server the program started
// after that (busy elsewhere, it had not yet seen the signal) would outlive it, unsignalled.
TEST(InstalledLauncher, StartsNoServerOnceAStopSignalHasReachedTheProgram) {
  // An install folder whose "server" only ends.
  const auto install = velkin::test::FreshDir("install");
  const auto program = install / "VelkinSvrKestroLOR";
  std::ofstream(program) << "#!/bin/sh\nexit 0\n";
  ::chmod(program.c_str(), 0755);
  const char* saved = std::getenv("VELKIN_BIN");
  const std::string saved_bin = saved ? saved : "";
  setenv("VELKIN_BIN", install.c_str(), 1);

  modPlayback::InstalledProgramLauncher launcher;
  const std::vector<std::string> args = {"-adapter", "A1B2C3D4", "-network", "1"};
  {
    velkin::process::StopSignal stop([] {});
    velkin::process::ReadyNotice before;
    EXPECT_TRUE(launcher.StartServer("VelkinSvrKestroLOR", args, before));
    ASSERT_EQ(::raise(SIGTERM), 0);
    EXPECT_TRUE(velkin::process::StopSignal::Arrived());
    velkin::process::ReadyNotice after;
    EXPECT_FALSE(launcher.StartServer("VelkinSvrKestroLOR", args, after));
  }
  // The handler gone, the program is no longer stopping.
  EXPECT_FALSE(velkin::process::StopSignal::Arrived());
  velkin::process::ReadyNotice again;
  EXPECT_TRUE(launcher.StartServer("VelkinSvrKestroLOR", args, again));

  if (saved) {
    setenv("VELKIN_BIN", saved_bin.c_str(), 1);
  } else {
    unsetenv("VELKIN_BIN");
  }
}

// A stop tells a server that ended dark at a stop signal (it put out what it drove) from one that
// ended in order otherwise (a stop record: status 0) and from one that crashed or failed, by the
// latest start of each command line; and which start that was, so that a process started since
// is not taken for the one a run sent its show.
TEST(InstalledLauncher, KnowsWhichStartTheLatestServerOfEachCommandLineIsAndHowItEnded) {
  const auto install = velkin::test::FreshDir("install");
  const auto program = install / "VelkinSvrKestroLOR";
  // The first argument says how this "server" ends; it waits for a file before it does.
  std::ofstream(program) << "#!/bin/sh\nwhile [ ! -e \"$2\" ]; do sleep 0.01; done\n"
                            "case \"$1\" in ok) exit 0;; dark) exit 8;; kill) kill -9 $$;;\n"
                            "*) exit 1;; esac\n";
  ::chmod(program.c_str(), 0755);
  const char* saved = std::getenv("VELKIN_BIN");
  const std::string saved_bin = saved ? saved : "";
  setenv("VELKIN_BIN", install.c_str(), 1);

  using modPlayback::ServerEnd;
  modPlayback::InstalledProgramLauncher launcher;
  const auto go = install / "go";
  const auto end_of = [&](const std::string& how) {
    return launcher.LastEnd("VelkinSvrKestroLOR", {how, go.string()});
  };
  const auto start_of = [&](const std::string& how) {
    return launcher.LastStart("VelkinSvrKestroLOR", {how, go.string()});
  };
  std::set<uint64_t> starts;
  struct Case {
    const char* how;
    bool for_offs;
    ServerEnd end;
  };
  const Case cases[] = {
      {"ok", false, ServerEnd::kInOrder},
      {"dark", false, ServerEnd::kDark},
      {"kill", false, ServerEnd::kOtherwise},
      {"fail", false, ServerEnd::kOtherwise},
      {"ok", true, ServerEnd::kInOrder},
      {"dark", true, ServerEnd::kDark},
      {"kill", true, ServerEnd::kOtherwise},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.how) + (c.for_offs ? ", for the offs" : ""));
    std::filesystem::remove(go);
    velkin::process::ReadyNotice notice;
    if (c.for_offs) {
      ASSERT_GT(launcher.StartServerForOffs("VelkinSvrKestroLOR", {c.how, go.string()}, notice), 0);
    } else {
      ASSERT_TRUE(launcher.StartServer("VelkinSvrKestroLOR", {c.how, go.string()}, notice));
    }
    EXPECT_EQ(end_of(c.how), ServerEnd::kRunning);
    EXPECT_EQ(end_of("never started"), ServerEnd::kUnknown);
    const uint64_t start = start_of(c.how);
    EXPECT_TRUE(starts.insert(start).second) << "the number of an earlier start: " << start;
    EXPECT_NE(start, 0u);
    EXPECT_EQ(start_of("never started"), 0u);
    std::ofstream(go) << "";
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (end_of(c.how) == ServerEnd::kRunning && std::chrono::steady_clock::now() < limit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(end_of(c.how), c.end);
    EXPECT_EQ(start_of(c.how), start) << "its end changed which start it was";
  }
  if (saved) {
    setenv("VELKIN_BIN", saved_bin.c_str(), 1);
  } else {
    unsetenv("VELKIN_BIN");
  }
}

}  // namespace
