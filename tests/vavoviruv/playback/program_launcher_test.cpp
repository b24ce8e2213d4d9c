// The installed launcher in a program that has been asked to stop.

#include "vavoviruv/playback/program_launcher.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>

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

}  // namespace
