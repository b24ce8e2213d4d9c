/*
 * Drives the error handler through its three jobs: remembering the current trace step, keeping the
 * log file, and reacting to a reported error. ReportError logs the error with the last step, then,
 * depending on the mode, asks through the dialog service and acts on the host window or ends the
 * program. Fakes stand in for host, dialogs, clock and program end, so that whole log texts can be
 * compared. Host and dialogs have to be set before an error is reported; without dialogs the error
 * is just logged. The last test goes through the installed error sink instead of a handler of its
 * own.
 */
#include "vavoviruv/common/error_handler.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <deque>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/app/app_paths.h"
#include "platform/base/velkin_error.h"
#include "platform/forms/error_sink.h"
#include "tests/support/temp_home.h"
#include "vavoviruv/common/mod_error_handler.h"

namespace modErrorHandler {
namespace {
namespace fs = std::filesystem;
using vavoviruv::MsgBoxResult;
using vavoviruv::vbCancel;
using vavoviruv::vbOK;

// Binary mode keeps the CR LF pairs that the tests compare. A file that cannot be opened gives an
// empty string, so a log that was never created reads like an empty one.
std::string ReadLog(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Records what the handler does to the main window. Port 7 is loaded but not open, so it must
// never turn up in closed. With throws set, the calls count themselves before they fail, which
// lets a test see that a step was attempted although it raised an error.
class FakeHost : public vavoviruv::HostWindow {
 public:
  std::set<int32_t> loaded = {0, 5, 7, 32};
  std::set<int32_t> open = {0, 5, 32};
  std::vector<int32_t> closed;
  int32_t undo_count = 0;
  bool throws = false;
  int resets = 0, undos = 0, auto_refresh_on = 0;

  void ResetApp() override {
    ++resets;
    if (throws) throw velkin::VelkinError(91, "frmMain", "Object variable not set");
  }
  void SetSubStatus(std::string_view) override {}
  bool SerialPortExists(int32_t i) const override { return loaded.count(i) > 0; }
  bool SerialPortOpen(int32_t i) const override { return open.count(i) > 0; }
  void SetSerialPortOpen(int32_t i, bool on) override {
    // Just port 0 fails, so a test can tell whether the loop over the ports goes on after an
    // error.
    if (throws && i == 0) throw velkin::VelkinError(8005, "MMComm", "Port already open");
    if (!on) {
      open.erase(i);
      closed.push_back(i);
    }
  }
  void SetDocumentAutoRefresh(bool on) override {
    if (throws) throw velkin::VelkinError(91, "File", "Object variable not set");
    // Adds 1 for on and 0 for off, so it counts how often refreshing was switched on.
    auto_refresh_on += on;
  }
  int32_t UndoCount() const override { return undo_count; }
  void Undo() override {
    ++undos;
    if (throws) throw velkin::VelkinError(5, "modUndo", "Invalid procedure call");
  }
};

// Answers message boxes from a queue and keeps what was shown. With the queue empty the answer is
// vbCancel, which in reset mode ends the program, so an unplanned box shows up in the ended count
// too.
class ScriptedDialogs : public vavoviruv::DialogService {
 public:
  struct Shown {
    std::string prompt;
    int32_t buttons;
    std::string title;
  };
  std::deque<MsgBoxResult> answers;
  std::vector<Shown> shown;

  std::optional<std::string> ShowOpen(const velkin::forms::FileDialogRequest&) override {
    return std::nullopt;
  }
  std::optional<std::string> ShowSave(const velkin::forms::FileDialogRequest&) override {
    return std::nullopt;
  }
  MsgBoxResult MsgBox(std::string_view prompt, int32_t buttons, std::string_view title) override {
    shown.push_back({std::string(prompt), buttons, std::string(title)});
    if (answers.empty()) return vbCancel;
    const MsgBoxResult a = answers.front();
    answers.pop_front();
    return a;
  }
};

// A fixed clock, the C locale's short date and time, and an end of program that only counts.
ErrorHandler::Environment EnvironmentFor(const fs::path& dir, int* ended) {
  ErrorHandler::Environment env;
  env.log_path = dir / "velkin.log";
  env.exe_name = "DrovemarkVavoviruv";
  env.now = [] {
    std::tm t{};
    // tm_year counts from 1900 and tm_mon from 0; together with the C locale this gives the fixed
    // stamp in the expected log texts.
    t.tm_year = 124;
    t.tm_mon = 0;
    t.tm_mday = 5;
    t.tm_hour = 15;
    t.tm_min = 4;
    t.tm_sec = 5;
    return t;
  };
  env.time_locale = "C";
  // Returns to the caller, unlike a real end of the program, so the test can go on and check the
  // count. The int has to outlive the handler.
  env.end_program = [ended] { ++*ended; };
  return env;
}

// The member order matters: handler_ is built from dir_ and the address of ended_, so both have to
// come before it.
class ErrorHandlerTest : public ::testing::Test {
 protected:
  ErrorHandlerTest()
      : dir_(velkin::test::FreshDir("log")), handler_(EnvironmentFor(dir_, &ended_)) {}

  std::string Log() const { return ReadLog(dir_ / "velkin.log"); }

  fs::path dir_;
  int ended_ = 0;
  ErrorHandler handler_;
};

// A step is written without a line end, and the next step first adds "...OK" to it. A line lacking
// "...OK" thus marks the step during which something failed, as "Startup: Init Color Map" does
// here. The first step of a trace also writes the session header.
TEST_F(ErrorHandlerTest, DetailLogBytes) {
  handler_.SetDetailLogging(true);
  handler_.TraceStep("Detail Logging Enabled");
  handler_.TraceStep("Begin Velkin Startup");
  handler_.TraceEnter();
  handler_.TraceStep("Startup: Init Color Map");
  handler_.TraceStep("Startup: Init Color Map");  // a repeat writes nothing
  handler_.SetErrorMode(7);                       // log only
  handler_.ReportError(5, "Main", "Invalid procedure call or argument");

  EXPECT_EQ(Log(),
            "\r\n\r\nApplication Session Startup 01/05/24 15:04:05\r\n"
            "VelkinVavoviruv\r\n\r\n"
            "Init Error Handler...OK\r\n"
            "Detail Logging Enabled...OK\r\n"
            "Begin Velkin Startup...OK\r\n"
            "Startup: Init Color Map"
            "\r\n\r\nVelkin Error Encountered at 01/05/24 15:04:05\r\n"
            "Debugging Information:\r\n"
            "5: Invalid procedure call or argument\r\n"
            "Startup: Init Color Map   \r\n"
            "Main\r\n\r\n");
  EXPECT_EQ(ended_, 0);
}

// Steps are remembered even when they are not written, so the error entry can still name the last
// one. The description goes in unchanged, including its double space.
TEST_F(ErrorHandlerTest, WithoutDetailLoggingOnlyErrorsAreLogged) {
  handler_.TraceStep("Begin Velkin Startup");
  handler_.TraceStep("frmMain.AudioOverlay");
  handler_.SetErrorMode(2);
  handler_.ReportError(-2147467259, "AudioViewer.DrawAudio", "Unspecified  error");
  EXPECT_EQ(Log(),
            "\r\n\r\nVelkin Error Encountered at 01/05/24 15:04:05\r\n"
            "Debugging Information:\r\n"
            "-2147467259: Unspecified  error\r\n"
            "frmMain.AudioOverlay   \r\n"
            "AudioViewer.DrawAudio\r\n\r\n");
}

// Mode 0 offers a reset: OK closes the open ports and resets, Cancel ends the program. Mode 1
// undoes whatever the answer, but with no snapshot it falls back to the reset question and leaves
// the mode at 0. The other modes tried, 2 and -1, just log.
TEST_F(ErrorHandlerTest, ErrorModeDecisions) {
  struct Case {
    const char* name;
    int32_t mode;
    int32_t undo_count;
    MsgBoxResult answer;
    // Expected:
    const char* sentence;  // nullptr: no box
    std::vector<int32_t> closed;
    int resets, undos, ended, mode_after;
  } cases[] = {
      {"reset, OK", 0, 0, vbOK, kResetSentence, {0, 5, 32}, 1, 0, 0, 0},
      {"reset, Cancel", 0, 3, vbCancel, kResetSentence, {}, 0, 0, 1, 0},
      {"undo, OK", 1, 2, vbOK, kUndoSentence, {}, 0, 1, 0, 1},
      {"undo, Cancel", 1, 2, vbCancel, kUndoSentence, {}, 0, 1, 0, 1},
      {"undo without snapshot", 1, 0, vbOK, kResetSentence, {0, 5, 32}, 1, 0, 0, 0},
      {"undo without snapshot, Cancel", 1, 0, vbCancel, kResetSentence, {}, 0, 0, 1, 0},
      {"log only", 2, 2, vbOK, nullptr, {}, 0, 0, 0, 2},
      {"log only, negative", -1, 0, vbOK, nullptr, {}, 0, 0, 0, -1},
  };
  // The handler and its log are shared by all cases, while host and dialogs are new in each pass
  // and so must be set again before the report. ended_ belongs to the fixture and has to be zeroed
  // by hand.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ended_ = 0;
    FakeHost host;
    host.undo_count = c.undo_count;
    ScriptedDialogs dialogs;
    dialogs.answers = {c.answer};
    handler_.SetHost(&host);
    handler_.SetDialogs(&dialogs);
    handler_.SetErrorMode(c.mode);
    handler_.TraceStep("Bookmark Lookup");
    handler_.ReportError(9, "VelkinData3.Bookmark", "Subscript out of range");

    if (c.sentence) {
      ASSERT_EQ(dialogs.shown.size(), 1u);
      // The box shows the same debugging lines as the log entry, without the time stamp and the
      // closing blank line.
      EXPECT_EQ(dialogs.shown[0].prompt, std::string(c.sentence) +
                                             "\r\n\r\nDebugging Information:\r\n"
                                             "9: Subscript out of range\r\n"
                                             "Bookmark Lookup   \r\n"
                                             "VelkinData3.Bookmark");
      EXPECT_EQ(dialogs.shown[0].buttons, vavoviruv::vbOKCancel);
      EXPECT_EQ(dialogs.shown[0].title, "Velkin Error");
    } else {
      EXPECT_TRUE(dialogs.shown.empty());
    }
    EXPECT_EQ(host.closed, c.closed);
    // Automatic refreshing is switched on once for each reset and not otherwise.
    EXPECT_EQ(host.auto_refresh_on, c.resets);
    EXPECT_EQ(host.resets, c.resets);
    EXPECT_EQ(host.undos, c.undos);
    EXPECT_EQ(ended_, c.ended);
    EXPECT_EQ(handler_.ErrorMode(), c.mode_after);
  }
  // Every case logged its entry.
  const std::string log = Log();
  size_t entries = 0;
  for (size_t p = log.find("Velkin Error Encountered"); p != std::string::npos;
       p = log.find("Velkin Error Encountered", p + 1)) {
    ++entries;
  }
  EXPECT_EQ(entries, std::size(cases));
}

TEST_F(ErrorHandlerTest, FailuresInsideTheReporterAreSwallowed) {
  FakeHost host;
  host.throws = true;
  ScriptedDialogs dialogs;
  dialogs.answers = {vbOK, vbOK};
  handler_.SetHost(&host);
  handler_.SetDialogs(&dialogs);
  handler_.SetErrorMode(0);
  EXPECT_NO_THROW(handler_.ReportError(1, "a", "b"));
  // Port 0 refused to close; the others still were, and the reset still ran.
  EXPECT_EQ(host.closed, (std::vector<int32_t>{5, 32}));
  EXPECT_EQ(host.resets, 1);

  // A snapshot is needed here, or mode 1 would fall back to the reset and Undo would never be
  // called.
  host.undo_count = 1;
  handler_.SetErrorMode(1);
  EXPECT_NO_THROW(handler_.ReportError(2, "a", "b"));
  EXPECT_EQ(host.undos, 1);

  // No dialog service (no window yet): the error is logged and nothing else happens.
  handler_.SetDialogs(nullptr);
  handler_.SetErrorMode(0);
  handler_.ReportError(3, "Main", "c");
  // Still 1 from the first report: neither the failed undo nor the report without dialogs led to
  // another reset.
  EXPECT_EQ(host.resets, 1);
  EXPECT_EQ(ended_, 0);
  EXPECT_NE(Log().find("3: c"), std::string::npos);
}

// AppendLog passes the failure on to a direct caller, while TraceStep and ReportError swallow it.
// The user must still get the box, since the log cannot tell what happened.
TEST_F(ErrorHandlerTest, UnwritableLogLosesTheEntryOnly) {
  ErrorHandler::Environment env = EnvironmentFor(dir_, &ended_);
  env.log_path = dir_ / "no-such-folder" / "velkin.log";
  ErrorHandler h(env);
  EXPECT_THROW(h.AppendLog("x"), velkin::VelkinError);
  ScriptedDialogs dialogs;
  dialogs.answers = {vbOK};
  h.SetDialogs(&dialogs);
  h.SetDetailLogging(true);
  EXPECT_NO_THROW(h.TraceStep("step"));
  EXPECT_NO_THROW(h.ReportError(1, "src", "desc"));
  EXPECT_EQ(dialogs.shown.size(), 1u);
}

// A log past 10 MB is set aside as "velkin.log.1" (replacing the one before) and a new one
// starts with the next entry; nothing is lost but the log before the previous one.
TEST_F(ErrorHandlerTest, TheLogRollsOverPastTenMegabytes) {
  // 10 << 20 is 10485760, and the two characters taken off come back as the line end, so the entry
  // fills the limit exactly.
  const std::string big = std::string((10u << 20) - 2, 'a') + "\r\n";  // at the limit
  handler_.AppendLog(big);
  handler_.AppendLog("b\r\n");  // still under the limit when it was opened: appended
  EXPECT_EQ(fs::file_size(dir_ / "velkin.log"), big.size() + 3);
  EXPECT_FALSE(fs::exists(dir_ / "velkin.log.1"));
  // The size is checked before writing, and only a log above the limit is moved. The "b" entry
  // found 10485760 bytes and was appended; this one finds 10485763 and starts a new file.
  handler_.AppendLog("second\r\n");
  EXPECT_EQ(Log(), "second\r\n");
  EXPECT_EQ(fs::file_size(dir_ / "velkin.log.1"), big.size() + 3);
  handler_.AppendLog(big);
  handler_.AppendLog("third\r\n");
  EXPECT_EQ(Log(), "third\r\n");
  // The new log grew to 8 + 10485760 bytes, so "third" moved it aside over the earlier
  // velkin.log.1, whose contents are gone.
  EXPECT_EQ(ReadLog(dir_ / "velkin.log.1"), "second\r\n" + big);
}

// Every entry is a line of its own, whether or not its writer ended it, also right after a
// trace step whose line waits for the next step's "...OK".
TEST_F(ErrorHandlerTest, EachEntryIsALineOfItsOwn) {
  struct Case {
    const char* name;
    std::vector<std::string> entries;
    bool trace_first;
    std::string log;
  };
  const Case cases[] = {
      {"two entries without line ends",
       {"Load of a.qvs failed: no signature at byte 0", "Load of b.qvs failed: too short"},
       false,
       "Load of a.qvs failed: no signature at byte 0\r\nLoad of b.qvs failed: too short\r\n"},
      {"ended entries are kept as they are", {"one\r\n", "two\n"}, false, "one\r\ntwo\n"},
      {"an empty entry is an empty line", {"", "x"}, false, "\r\nx\r\n"},
      {"after a trace step",
       {"Import refused"},
       true,
       "...OK\r\nOpen File\r\nImport refused\r\n...OK\r\nNext Step"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one path, so the old log is removed, and a new handler makes sure no open
    // trace line carries over.
    fs::remove(dir_ / "velkin.log");
    ErrorHandler h(EnvironmentFor(dir_, &ended_));
    // Since "First" is recorded before detail logging is on, the session header is not written,
    // and the log opens with the "...OK" that belongs to "First". The entry then breaks the open
    // "Open File" line, and the next step's "...OK" lands on a line of its own.
    if (c.trace_first) {
      h.TraceStep("First");  // starts the trace, nothing written yet
      h.SetDetailLogging(true);
      h.TraceStep("Open File");
    }
    for (const std::string& e : c.entries) h.AppendLog(e);
    if (c.trace_first) h.TraceStep("Next Step");
    EXPECT_EQ(Log(), c.log);
  }
}

TEST_F(ErrorHandlerTest, TraceDepthAndRestart) {
  // Leaving more often than entering keeps the depth at 0.
  handler_.TraceLeave();
  handler_.TraceLeave();
  EXPECT_EQ(handler_.TraceDepth(), 0);

  handler_.SetDetailLogging(true);
  handler_.TraceStep("one");
  // The first step of a trace raises the depth from 0 to 1 by itself, without TraceEnter.
  EXPECT_EQ(handler_.TraceDepth(), 1);
  handler_.TraceEnter();
  handler_.TraceStep("two");
  handler_.TraceStep("three");
  EXPECT_EQ(handler_.StepCount(), 3);
  handler_.TraceLeave();  // the texts recorded inside are given back
  EXPECT_EQ(handler_.StepCount(), 1);
  // Leaving a level gives back its step count, but the latest text stays current, so an error
  // reported now would still name "three".
  EXPECT_EQ(handler_.CurrentStep(), "three");
  handler_.TraceLeave();
  handler_.TraceLeave();
  EXPECT_EQ(handler_.TraceDepth(), 0);
  handler_.TraceStep("four");  // the trace starts again, with a new session header
  EXPECT_EQ(handler_.TraceDepth(), 1);
  const std::string log = Log();
  // The header starts after two CR LF pairs, hence position 4. A last occurrence elsewhere proves
  // that a second header was written.
  EXPECT_EQ(log.find("Application Session Startup"), 4u);
  EXPECT_NE(log.rfind("Application Session Startup"), 4u);
  EXPECT_NE(log.find("Init Error Handler...OK\r\nfour"), std::string::npos);
}

// TraceEnter already lifts the depth to 1, so the following step is not taken for the first and
// writes no header. After TraceLeave brings the depth back to 0, the next step starts the trace in
// the normal way. Code that wants the header must therefore record a step before it enters a
// level.
TEST_F(ErrorHandlerTest, EnterBeforeTheFirstStepNeverStartsTheTrace) {
  handler_.SetDetailLogging(true);
  handler_.TraceEnter();
  handler_.TraceStep("Application Hook");
  handler_.TraceStep("Startup");
  EXPECT_EQ(handler_.CurrentStep(), "Startup");
  EXPECT_EQ(Log(), "...OK\r\nApplication Hook...OK\r\nStartup");  // no session header
  handler_.TraceLeave();
  handler_.TraceStep("Later");
  EXPECT_NE(Log().find("Init Error Handler...OK\r\nLater"), std::string::npos);
}

// The step texts run past 150 characters and the levels past 2500, so a fixed buffer for either
// would overflow. The one step at the base level makes both counts 2501.
TEST_F(ErrorHandlerTest, DeepAndLongTracesGrow) {
  handler_.TraceStep("start");
  for (int i = 0; i < 2500; ++i) {
    handler_.TraceEnter();
    handler_.TraceStep("level " + std::to_string(i) + std::string(150, 'x'));
  }
  EXPECT_EQ(handler_.TraceDepth(), 2501);
  EXPECT_EQ(handler_.StepCount(), 2501);
  for (int i = 0; i < 2500; ++i) handler_.TraceLeave();
  EXPECT_EQ(handler_.TraceDepth(), 1);
  EXPECT_EQ(handler_.StepCount(), 1);
}

// A scheduler waiting for months records two steps a pass at one level, and an error path
// that leaves without TraceLeave adds a level each time: neither may grow the history.
TEST_F(ErrorHandlerTest, HistoryStaysBoundedOverAnEndlessRun) {
  handler_.TraceStep("Begin");
  handler_.TraceEnter();  // the run loop's timer handler, never left while it waits
  handler_.TraceStep("Velkin.Scheduler.Start.1");
  // Measured once both levels exist, so the limits below apply to growth alone.
  const size_t settled = handler_.HistoryBytes();
  for (int pass = 0; pass < 300000; ++pass) {
    handler_.TraceStep("Velkin.Scheduler.Start.2");
    handler_.TraceStep("Velkin.Scheduler.Start.3 with a label longer than any small buffer");
  }
  // Every step is counted, even though its text may no longer be held: the count is 2 + 2 *
  // 300000, while the memory may grow by no more than 40000 bytes.
  EXPECT_EQ(handler_.StepCount(), 2 + 600000);
  EXPECT_LE(handler_.HistoryBytes(), settled + 40000);
  for (int error = 0; error < 50000; ++error) {
    handler_.TraceEnter();
    handler_.TraceStep("Failing handler");
  }
  EXPECT_EQ(handler_.TraceDepth(), 2 + 50000);
  // 120000 bytes for 50000 levels is less than 3 bytes each, so the handler cannot keep a record
  // of every level, yet the depth still has to be exact.
  EXPECT_LE(handler_.HistoryBytes(), settled + 120000);
  EXPECT_EQ(handler_.CurrentStep(), "Failing handler");
  // The levels that were kept still give their steps back.
  for (int error = 0; error < 50000; ++error) handler_.TraceLeave();
  EXPECT_EQ(handler_.StepCount(), 2 + 600000);
  handler_.TraceLeave();
  EXPECT_EQ(handler_.StepCount(), 1);
  EXPECT_EQ(handler_.TraceDepth(), 1);
}

// The 900 entries of 3002 bytes come to about 2.7 MB, well below the size at which the log is set
// aside, so all of them must be found in one file.
TEST_F(ErrorHandlerTest, WritersInSeveralProcessesNeverMixWithinAnEntry) {
  // Separate handlers on one file stand for separate processes: each opens the log itself.
  const std::string line_a = std::string(3000, 'a') + "\r\n";
  const std::string line_b = std::string(3000, 'b') + "\r\n";
  auto writer = [this](const std::string& line) {
    ErrorHandler h(EnvironmentFor(dir_, &ended_));
    for (int i = 0; i < 300; ++i) h.AppendLog(line);
  };
  std::thread t1(writer, line_a), t2(writer, line_b), t3(writer, line_a);
  t1.join();
  t2.join();
  t3.join();
  std::istringstream log(Log());
  std::string line;
  int lines = 0;
  while (std::getline(log, line)) {
    ++lines;
    // getline removes the LF but leaves the CR, which makes 3000 letters plus one. Two entries
    // mixed together would break either the length or the run of equal letters.
    ASSERT_EQ(line.size(), 3001u);
    ASSERT_EQ(line.find_first_not_of(line[0]), 3000u);  // only its own letter, then CR
  }
  EXPECT_EQ(lines, 900);
}

}  // namespace
}  // namespace modErrorHandler

namespace modErrorHandler {
namespace {
// Unattended shows: a reported error is logged and resets the program with no box to wait on;
// attended, the box still asks.
TEST_F(ErrorHandlerTest, UnattendedResetsWithoutABox) {
  FakeHost host;
  ScriptedDialogs dialogs;
  handler_.SetHost(&host);
  handler_.SetDialogs(&dialogs);
  handler_.SetErrorMode(0);
  handler_.SetUnattended(true);
  handler_.ReportError(3021, "Velkin.Scheduler.Start.3", "No current record");
  // No answer was queued, so a box would have been cancelled and would have raised ended_ instead
  // of resetting.
  EXPECT_TRUE(dialogs.shown.empty());
  EXPECT_EQ(host.resets, 1);
  EXPECT_EQ(host.closed, (std::vector<int32_t>{0, 5, 32}));
  EXPECT_NE(Log().find("No current record"), std::string::npos);
  EXPECT_EQ(ended_, 0);

  handler_.SetUnattended(false);
  dialogs.answers = {vbOK};
  handler_.ReportError(5, "a", "b");
  EXPECT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(host.resets, 2);
}

// Once installed, an error that escapes an event handler is logged with its source, or with the
// program's name when it has none.
TEST(ErrorSinkTest, ErrorsEscapingAHandlerReachTheLog) {
  InstallErrorSink("Velkin.Test");
  // This is the log in the program folder, not one in a test directory, and it may hold other
  // entries. That is why the texts are searched for and the file is not compared as a whole.
  const fs::path log = velkin::app::ProgramFolder() / kLogFileName;
  struct Case {
    std::function<void()> handler;
    std::string source, description;
  };
  const Case cases[] = {
      {[] { throw velkin::VelkinError(75, "modParameters.Save", "config.dat is read-only"); },
       "modParameters.Save", "config.dat is read-only"},
      {[] { throw std::runtime_error("the picture is gone"); }, "Velkin.Test",
       "the picture is gone"},
  };
  for (const Case& c : cases) {
    // Guarded catches what the handler throws and passes it to the installed sink. A VelkinError
    // brings its own source; a std::runtime_error has none, so the name given at installation is
    // logged.
    velkin::forms::Guarded(c.handler);
    const std::string text = ReadLog(log);
    EXPECT_NE(text.find(c.description), std::string::npos) << text;
    EXPECT_NE(text.find(c.source), std::string::npos) << text;
  }
  // The sink is shared by the whole process, so it is taken out again to keep later tests from
  // writing to this log.
  velkin::forms::SetErrorSink(nullptr);
}

}  // namespace
}  // namespace modErrorHandler
