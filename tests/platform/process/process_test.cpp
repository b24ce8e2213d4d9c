/*
 * Checks starting child processes and learning how they end, with small shell commands as the
 * children. It covers waiting with and without a time limit, running only programs inside the
 * install folder, and handing a web address to an opener. The ready notice tests follow a pipe
 * whose descriptor the child learns from an environment variable: the starter polls it until the
 * child has written a line or closed it, and AnnounceReady is the child's side.
 */
#include "platform/process/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <atomic>
#include <chrono>
#include <thread>

#include "tests/support/temp_home.h"

namespace velkin::process {
namespace {
namespace fs = std::filesystem;

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The stream is a temporary, closed at the end of its statement. That matters because Linux
// refuses to execute a file that is still open for writing. The owner permissions add the execute
// bit.
void WriteScript(const fs::path& p, const std::string& body) {
  std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
  fs::permissions(p, fs::perms::owner_all);
}

TEST(ExecAndWait, ExitCodesAndStartFailures) {
  // A child ended by a signal reports 128 plus the signal number, so SIGTERM gives 143. A program
  // that can't be started, an empty list and an empty name all give -1, which no exit code can
  // equal.
  struct Case {
    std::vector<std::string> argv;
    int32_t expected;
  } cases[] = {
      {{"/bin/sh", "-c", "exit 0"}, 0},
      {{"/bin/sh", "-c", "exit 7"}, 7},
      {{"sh", "-c", "exit 3"}, 3},                     // looked up in PATH
      {{"/bin/sh", "-c", "kill -TERM $$"}, 128 + 15},  // ended by a signal
      {{"/nonexistent/program"}, -1},
      {{"velkin-no-such-program-anywhere"}, -1},
      {{}, -1},
      {{""}, -1},
  };
  for (const Case& c : cases) {
    // back() on an empty vector is undefined, so the empty case needs its own label.
    EXPECT_EQ(ExecAndWait(c.argv), c.expected) << (c.argv.empty() ? "<empty>" : c.argv.back());
  }
  EXPECT_EQ(Wait(-1), -1);
}

TEST(ExecAndWait, ArgumentsReachTheProgramUnchangedWithoutAShell) {
  const fs::path dir = test::FreshDir("args");
  const fs::path out = dir / "out.txt";
  const std::string hostile = "a b; touch " + (dir / "pwned").string() + " $(id) `id` 'q' \"d\"";
  // The "sh" after the script becomes $0, so the hostile text is $1, the empty string $2 and the
  // output path $3. If the empty argument were dropped, the path would move to $2 and no output
  // would be written there.
  EXPECT_EQ(ExecAndWait({"/bin/sh", "-c", "printf '%s|%s' \"$1\" \"$2\" > \"$3\"", "sh", hostile,
                         "", out.string()}),
            0);
  EXPECT_EQ(ReadText(out), hostile + "|");
  // The file would exist only if some shell had run the touch command inside the text.
  EXPECT_FALSE(fs::exists(dir / "pwned"));
}

TEST(ExecAndWait, ChildDoesNotInheritTheCallersDescriptors) {
  const fs::path file = test::FreshDir("fds") / "held.txt";
  const int fd = ::open(file.c_str(), O_CREAT | O_WRONLY, 0600);  // deliberately no O_CLOEXEC
  ASSERT_GE(fd, 3);
  const std::string check = "test -e /proc/$$/fd/" + std::to_string(fd);
  // The child's shell looks at its own descriptors; test exits with 1 when the path is absent.
  EXPECT_EQ(ExecAndWait({"/bin/sh", "-c", check}), 1);
  // Standard error must stay open, which also proves that this kind of check can succeed.
  EXPECT_EQ(ExecAndWait({"/bin/sh", "-c", "test -e /proc/$$/fd/2"}), 0);
  ::close(fd);
}

TEST(WaitFor, GivesTheExitCodeOrNothingAtTheLimitWhilePumping) {
  const pid_t quick = Spawn({"/bin/sh", "-c", "exit 3"});
  ASSERT_GT(quick, 0);
  EXPECT_EQ(WaitFor(quick, 5000), 3);

  const pid_t slow = Spawn({"/bin/sleep", "5"});
  ASSERT_GT(slow, 0);
  int pumped = 0;
  const auto start = std::chrono::steady_clock::now();
  // Reaching the limit gives nullopt and leaves the child running and still waitable; the kill and
  // the second wait below depend on that.
  EXPECT_EQ(WaitFor(slow, 100, [&] { ++pumped; }), std::nullopt);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_GT(pumped, 3) << "the caller's messages are pumped while it waits";
  kill(slow, SIGKILL);
  // SIGKILL is 9, so this is 137. The call also reaps the child, which is why the next one gives
  // -1 and not nullopt.
  EXPECT_EQ(WaitFor(slow, 5000), 128 + SIGKILL);
  EXPECT_EQ(WaitFor(slow, 10), -1) << "no such child any more";
  EXPECT_EQ(WaitFor(-1, 10), -1);
}

TEST(ExecInstalledAndWait, RunsOnlyProgramsInsideTheInstallFolder) {
  const fs::path install = test::FreshDir("install");
  const char* old = getenv("VELKIN_BIN");
  // Copied at once, because the setenv below may invalidate the pointer that getenv returned.
  const std::string saved = old ? old : "";
  setenv("VELKIN_BIN", install.c_str(), 1);
  // The exit code is the argument count plus 40, so 42 shows that both arguments arrived.
  WriteScript(install / "tool.sh", "exit $(( $# + 40 ))");
  fs::create_directory(install / "sub");
  WriteScript(install / "sub" / "inner.sh", "exit 9");
  WriteScript(install.parent_path() / "outside.sh", "exit 0");

  EXPECT_EQ(ExecInstalledAndWait("tool.sh", {"x", "y"}), 42);
  EXPECT_EQ(ExecInstalledAndWait(install / "sub" / "inner.sh", {}), 9);
  // outside.sh exists, is executable and would exit with 0, so -1 here and in the next line comes
  // from its place and not from a failed start.
  EXPECT_EQ(ExecInstalledAndWait("../outside.sh", {}), -1);
  EXPECT_EQ(ExecInstalledAndWait(install.parent_path() / "outside.sh", {}), -1);
  EXPECT_EQ(ExecInstalledAndWait("/bin/true", {}), -1);
  EXPECT_EQ(ExecInstalledAndWait("missing.sh", {}), -1);

  setenv("VELKIN_BIN", saved.c_str(), 1);
}

TEST(OpenUrl, HandsTheAddressAsOneArgumentToTheOpener) {
  const fs::path dir = test::FreshDir("opener");
  const fs::path out = dir / "args.txt";
  // The script writes to a .part file and renames it, so the output appears under its final name
  // only when complete and the loop below can't read half of it.
  WriteScript(dir / "opener.sh", "printf '%s\\n' \"$#\" \"$@\" > \"" + out.string() +
                                     ".part\"; mv \"" + out.string() + ".part\" \"" + out.string() +
                                     "\"");
  const std::string url = "https://example.org/help page?q=a;b&c=$(id)";
  ASSERT_TRUE(OpenUrl(url, (dir / "opener.sh").string()));
  // The opener runs detached; wait for it to leave its answer.
  for (int i = 0; i < 1000 && !fs::exists(out); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The leading 1 is the opener's argument count: the space, the semicolon and $(id) neither split
  // the address nor were expanded.
  EXPECT_EQ(ReadText(out), "1\n" + url + "\n");
}

TEST(OpenUrl, RefusesWhatIsNotAWebAddress) {
  for (const char* url : {"file:///etc/passwd", "--help", "javascript:alert(1)", "httpfoo",
                          "ftp://example.org", "", "https://a\nb"}) {
    EXPECT_FALSE(OpenUrl(url, "/bin/true")) << url;
  }
  // The scheme is matched without regard to case.
  EXPECT_TRUE(OpenUrl("HTTP://EXAMPLE.ORG", "/bin/true"));
  EXPECT_FALSE(OpenUrl("https://example.org", "/nonexistent/opener"));
}

// Waits for a notice to leave kWaiting, within a generous bound.
ReadyNotice::State Await(ReadyNotice& notice) {
  // At most 1000 rounds of 10 ms, about ten seconds, so a lost notice fails the test instead of
  // hanging it.
  for (int i = 0; i < 1000 && notice.Poll() == ReadyNotice::State::kWaiting; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return notice.Poll();
}

TEST(ReadyNotice, ChildAnnouncesThroughTheNamedDescriptor) {
  ReadyNotice notice;
  // -2 means not reported yet. The wait below only sleeps, so the callback has to come from
  // outside this thread, hence the atomic.
  std::atomic<int> exit_code{-2};
  const pid_t pid = StartDetachedWithNotice(
      {"/bin/sh", "-c", "sleep 0.2; echo listening >&$VELKIN_READY_FD; sleep 0.3"}, notice,
      [&](int32_t code) { exit_code = code; });
  ASSERT_GT(pid, 0);
  // The child sleeps 0.2 seconds before it writes, which leaves time to see the waiting state
  // first.
  EXPECT_EQ(notice.Poll(), ReadyNotice::State::kWaiting);
  EXPECT_EQ(Await(notice), ReadyNotice::State::kReady);
  for (int i = 0; i < 500 && exit_code == -2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(exit_code, 0);  // reaped, and the exit reported
}

TEST(ReadyNotice, ChildThatEndsWithoutAWordClosesItUnwritten) {
  ReadyNotice notice;
  // "half" has no line end, so bytes alone don't count as ready; the notice ends when the child
  // exits and its end of the pipe closes.
  ASSERT_GT(StartDetachedWithNotice({"/bin/sh", "-c", "printf half >&$VELKIN_READY_FD; exit 3"},
                                    notice),
            0);
  EXPECT_EQ(Await(notice), ReadyNotice::State::kEnded);

  ReadyNotice never;
  EXPECT_EQ(StartDetachedWithNotice({"/velkin/no/such/program"}, never), -1);
  EXPECT_EQ(never.fd(), -1);
}

// A child that will not serve says why on the notice, in pieces or at once; the starter reads
// an ended notice with the reason, and a ready line as ready without one.
TEST(ReadyNotice, AChildThatCannotServeSaysWhy) {
  struct Case {
    const char* script;
    ReadyNotice::State state;
    const char* why;
  };
  // The second script splits the word "failed:" over two writes 0.2 seconds apart, so the reader
  // has to keep "fail" and wait for the line end before judging. The reason is what follows the
  // prefix, without the line end.
  const Case cases[] = {
      {"printf 'failed: adapter A1 is in use\\n' >&$VELKIN_READY_FD; exit 1",
       ReadyNotice::State::kEnded, "adapter A1 is in use"},
      {"printf 'fail' >&$VELKIN_READY_FD; sleep 0.2; printf 'ed: gone\\n' >&$VELKIN_READY_FD",
       ReadyNotice::State::kEnded, "gone"},
      {"echo ready >&$VELKIN_READY_FD; sleep 0.2", ReadyNotice::State::kReady, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    ReadyNotice notice;
    ASSERT_GT(StartDetachedWithNotice({"/bin/sh", "-c", c.script}, notice), 0);
    EXPECT_EQ(Await(notice), c.state);
    EXPECT_EQ(notice.Why(), c.why);
  }
}

TEST(ReadyNotice, OnlyTheNoticeDescriptorIsInherited) {
  const fs::path out = test::FreshDir("notice") / "fds";
  ReadyNotice notice;
  // The shell writes to descriptor 3 only after ls has finished, so a ready notice means the
  // listing is complete.
  ASSERT_GT(StartDetachedWithNotice(
                {"/bin/sh", "-c", "ls /proc/self/fd > " + out.string() + "; echo >&3"}, notice),
            0);
  ASSERT_EQ(Await(notice), ReadyNotice::State::kReady);
  // 0, 1, 2, the notice at 3, and the descriptor ls reads the folder with.
  std::istringstream fds(ReadText(out));
  int fd;
  int above_three = 0;
  while (fds >> fd) above_three += fd > 3 ? 1 : 0;
  EXPECT_LE(above_three, 1);
}

TEST(AnnounceReady, WritesOneLineOnlyToAPipeAndForgetsTheVariable) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  // F_DUPFD with 20 gives the lowest free descriptor from 20 up, clear of the standard streams;
  // the original write end is then closed.
  const int high = fcntl(ends[1], F_DUPFD, 20);
  close(ends[1]);
  setenv(kReadyNoticeVariable, std::to_string(high).c_str(), 1);
  EXPECT_TRUE(AnnounceReady("ready"));
  EXPECT_EQ(getenv(kReadyNoticeVariable), nullptr);
  char buf[16] = {};
  // Five letters and a line end make 6 bytes. The buffer starts zeroed, so the text is terminated
  // for the comparison below.
  EXPECT_EQ(read(ends[0], buf, sizeof buf), 6);
  EXPECT_STREQ(buf, "ready\n");
  EXPECT_FALSE(AnnounceReady());  // said once; the variable is gone
  close(ends[0]);

  // A stale variable naming an ordinary file is never written to.
  const fs::path file = test::FreshDir("notice") / "plain";
  const int plain = open(file.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
  const int plain_high = fcntl(plain, F_DUPFD, 20);
  // The values name an ordinary file, standard output and no number at all; each must be refused.
  for (const std::string& value : {std::to_string(plain_high), std::string("1"), std::string("x")}) {
    setenv(kReadyNoticeVariable, value.c_str(), 1);
    EXPECT_FALSE(AnnounceReady()) << value;
  }
  EXPECT_EQ(fs::file_size(file), 0u);
  close(plain);
}

}  // namespace
}  // namespace velkin::process
