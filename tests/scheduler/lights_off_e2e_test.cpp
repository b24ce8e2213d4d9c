// "velkin_scheduler /test=" stopped by a signal in the middle of a lit show: every circuit the
// show drove goes off and the DMX universe dark, through the real servers, before the adapters
// close. And the scheduler run as the README's service and stopped as its service manager stops
// it: every circuit off and the universe dark, mid-show, between shows and after the stopper
// run on its own. And either stop while a sequence is still setting up: it ends at once, dark,
// and the log calls nothing failed. And servers killed between two sequences, while the next
// one's film converts: the stop still puts out what the first one left lit. And the unit's stop
// after a server was started again, for the next sequence or by the run's watch: still dark, and
// the log names that server for what it was; with no server lost, no server is started at all.
// And a server stopped mid-show on a slow disk: the one started again in its place serves.

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "data_model/file.h"
#include "platform/app/app_paths.h"
#include "platform/process/process.h"
#include "scheduler/schedule_store.h"
#include "tests/platform/media/media_fixtures.h"
#include "tests/scheduler/schedule_fixture.h"
#include "tests/servers/lor_server/lor_test_support.h"
#include "tests/support/service_ports.h"
#include "tests/support/temp_home.h"
#include "tests/vavoviruv/playback/show_fixture.h"
#include "vavoviruv/playback/output_setup.h"

extern char** environ;

namespace velkin::scheduler {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono;
using namespace modPlayback::show_test;
using test::WaitFor;

constexpr int kSeconds = 20;

// Virtual adapters for network 1 and the DMX universe, assigned and known to the server: the
// program folder, then their declarations, network 1's first.
struct Stage {
  fs::path home, lor1, dmx;
};
Stage NetworkOneAndTheUniverse() {
  const fs::path home = app::ProgramFolder();
  const auto adapters = DeclareAdapters(test::FreshDir("adapters"),
                                        {{"lor1", "VKLOR001", 1}, {"dmx", "VKDMX001", 32}});
  fs::remove(home / "adapters.dat");
  lor_test::MakeAdapterDatabase(home / "adapters.dat", {"VKLOR001"});
  return {home, adapters[0], adapters[1]};
}

// `list` scheduled every day from 18:00 to 18:15 as the only show.
void ScheduleList(const fs::path& home, const std::vector<std::string>& list) {
  fs::remove_all(home / "Shows");
  fs::create_directories(home / "Shows");
  ScheduleStore store(home / "Shows");
  store.Load();
  store.Put(test::EveryDay("LIT", "Lit", sys_days{year{2026} / 11 / 1},
                           sys_days{year{2027} / 1 / 6}, 18 * 60, 18 * 60 + 15));
  store.SaveList("LIT", list);
}

// The lit show, `seconds` long, scheduled every day from 18:00 to 18:15 as the only sequence.
void ScheduleLitShow(const fs::path& home, int seconds, int close_ms) {
  const fs::path songs = test::FreshDir("songs");
  const fs::path tone = songs / "lit.wav";
  media::test::WriteWav(tone, media::test::ToneSamples(seconds));
  VelkinData3::File show;
  BuildLitShow(show, seconds, close_ms);
  show.Title = "lit";
  show.AVFile = tone.string();
  const fs::path sequence = songs / "lit.qvs";
  show.Save(sequence.string(), VelkinData3::FileTypeQVS);
  ScheduleList(home, {sequence.string()});
}

// "velkin_scheduler /start" as the README's unit runs it, its local time starting at `clock`, in
// a process group of its own, which the servers it starts join: the unit's processes. 0 when it
// could not be started.
pid_t StartUnit(const char* clock) {
  const std::string program = std::string(VELKIN_BIN_DIR) + "/velkin_scheduler";
  const std::string argument = "/start";
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
  setenv("VELKIN_AUDIO_OUTPUT", "null", 1);
  setenv("VELKIN_TEST_LOCAL_TIME", clock, 1);
  std::vector<char*> argv = {const_cast<char*>(program.c_str()),
                             const_cast<char*>(argument.c_str()), nullptr};
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  pid_t pid = 0;
  const int spawn_rc = posix_spawn(&pid, program.c_str(), nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  unsetenv("VELKIN_TEST_LOCAL_TIME");
  return spawn_rc == 0 ? pid : 0;
}

// Kills what is left of the unit, the scheduler first reaped unless it was already.
// How often `what` stands in `text`.
size_t Occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

struct KillUnitAtEnd {
  pid_t group;
  pid_t& pid;
  ~KillUnitAtEnd() {
    ::kill(-group, SIGKILL);
    if (pid > 0) waitpid(pid, nullptr, 0);
  }
};

TEST(SchedulerLightsOff, ASignalMidShowLeavesEveryDrivenCircuitOffAndTheUniverseDark) {
  test::OwnedServers servers;
  if (!servers.Free()) GTEST_SKIP() << servers.Why();
  const auto [home, lor1, dmx] = NetworkOneAndTheUniverse();

  const fs::path songs = test::FreshDir("songs");
  const fs::path tone = songs / "lit.wav";
  media::test::WriteWav(tone, media::test::ToneSamples(kSeconds));
  VelkinData3::File show;
  BuildLitShow(show, kSeconds);
  show.Title = "lit";
  show.AVFile = tone.string();
  const fs::path sequence = songs / "lit.qvs";
  show.Save(sequence.string(), VelkinData3::FileTypeQVS);
  const auto channels = modPlayback::ReadChannelSetups(*show.Channels());

  const std::string program = std::string(VELKIN_BIN_DIR) + "/velkin_scheduler";
  const std::string argument = "/test=" + sequence.string();
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
  setenv("VELKIN_AUDIO_OUTPUT", "null", 1);
  std::vector<char*> argv = {const_cast<char*>(program.c_str()),
                             const_cast<char*>(argument.c_str()), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ), 0);
  struct KillAtEnd {
    pid_t& pid;
    ~KillAtEnd() {
      if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
    }
  } kill_at_end{pid};

  // The opening lit unit 1; the show is under way.
  ASSERT_TRUE(WaitFor([&] { return ActualPackets(RecordOf(lor1), 0).count(1) > 0; }, seconds{120}))
      << "nothing played";
  std::this_thread::sleep_for(milliseconds(1500));
  const int64_t signalled = NowNs();
  kill(pid, SIGTERM);
  int status = -1;
  ASSERT_TRUE(WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, seconds{60}));
  pid = 0;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  // Only then the servers stop and close their adapters.
  ASSERT_EQ(process::ExecInstalledAndWait("Quellport", {"-silent"}), 0);
  ASSERT_TRUE(WaitFor([&] { return AdapterClosed(lor1) && AdapterClosed(dmx); }, seconds{15}));

  const PerUnit after = ActualPackets(RecordOf(lor1), signalled);
  const PerUnit off = ExpectedPackets(
      1, channels, std::vector<VelkinData3::EventRecord>{Off(1, 0x000F), Off(5, 1)});
  EXPECT_EQ(after.size(), 2u);
  for (const int unit : {1, 5}) {
    SCOPED_TRACE("unit " + std::to_string(unit));
    ASSERT_TRUE(after.count(unit));
    EXPECT_EQ(BodiesOf(after, unit), BodiesOf(off, unit));
  }
  std::vector<Bytes> frames;
  for (const auto& e : RecordOf(dmx)) {
    if (e.call == "Write" && e.bytes.size() == 513) frames.push_back(e.bytes);
  }
  ASSERT_FALSE(frames.empty());
  EXPECT_TRUE(std::any_of(frames.begin(), frames.end(), [](const Bytes& f) { return f[1] != 0; }));
  EXPECT_EQ(frames.back(), Bytes(513, 0));
}

// The README's unit, "velkin_scheduler /start", stopped the way systemd stops a unit by default:
// SIGTERM to every process of the unit at once (the scheduler and the servers it started; the
// unit gives no stop command). Nothing may stay lit, whether a show was playing or the last show
// had ended with its lights on; and no server may be left running or started again.
TEST(SchedulerServiceStop, StoppingTheUnitLeavesEveryCircuitOffAndTheUniverseDark) {
  const struct {
    const char* name;
    int seconds;        // the show's one sequence, played in rounds
    int close_ms;       // when network 1 closes off before its end; negative: it never does
    const char* clock;  // the scheduler's local time at its start; the show runs to 18:15
    bool between_shows;
    // The scheduler does not get to its signal before its servers have ended (it is loading a
    // sequence, or the machine is busy): held stopped until then.
    bool busy;
  } cases[] = {
      {"mid-show", 20, 400, "2026-11-20 18:10:00", false, false},
      {"mid-show, the scheduler busy", 20, 400, "2026-11-20 18:10:00", false, true},
      {"between shows, the last one ended lit", 3, -1000, "2026-11-20 18:14:45", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::OwnedServers servers;
    if (!servers.Free()) GTEST_SKIP() << servers.Why();
    const auto [home, lor1, dmx] = NetworkOneAndTheUniverse();

    ScheduleLitShow(home, c.seconds, c.close_ms);
    const auto spawned = steady_clock::now();
    pid_t pid = StartUnit(c.clock);
    ASSERT_NE(pid, 0);
    const KillUnitAtEnd kill_at_end{pid, pid};

    ASSERT_TRUE(
        WaitFor([&] { return ActualPackets(RecordOf(lor1), 0).count(1) > 0; }, seconds{120}))
        << "nothing played";
    if (c.between_shows) {
      // The rounds end at 18:15; then the network is quiet but for heartbeats.
      std::this_thread::sleep_until(spawned + seconds{15});
      ASSERT_TRUE(WaitFor(
          [&] {
            int64_t last = 0;
            for (const auto& [unit, packets] : ActualPackets(RecordOf(lor1), 0)) {
              for (const Packet& p : packets) last = std::max(last, p.at);
            }
            return NowNs() - last > 4'000'000'000;
          },
          seconds{120}));
    } else {
      std::this_thread::sleep_for(milliseconds(1500));
    }
    ASSERT_FALSE(LitCircuits(RecordOf(lor1)).empty()) << "nothing lit to turn off";
    ASSERT_FALSE(LitSlots(RecordOf(dmx)).empty()) << "nothing lit to turn off";

    if (c.busy) {
      ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    }
    ASSERT_EQ(::kill(-pid, SIGTERM), 0);
    if (c.busy) {
      ASSERT_TRUE(WaitFor([&] { return AdapterClosed(lor1) && AdapterClosed(dmx); }, seconds{30}));
      ASSERT_EQ(::kill(pid, SIGCONT), 0);
    }
    int status = -1;
    ASSERT_TRUE(WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, seconds{60}));
    pid = 0;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The servers end by themselves, and stay ended: nothing started them again.
    const auto ended = [&] {
      return AdapterClosed(lor1) && AdapterClosed(dmx) && test::UdpPortFree(5506) &&
             test::UdpPortFree(15005);
    };
    ASSERT_TRUE(WaitFor(ended, seconds{30})) << "a server is still running";
    std::this_thread::sleep_for(seconds{1});
    EXPECT_TRUE(ended()) << "a server was started again";

    EXPECT_EQ(LitCircuits(RecordOf(lor1)), std::vector<std::string>{});
    EXPECT_EQ(LitSlots(RecordOf(dmx)), std::vector<std::string>{});
  }
}

// The stopper run on its own during a show ends the servers with its stop record, which leaves
// their lights as they are; the unit's stop follows, at once or a moment later, before the run's
// watch would start them again. Their orderly end is no dark one: the stop still starts a server
// for each network's offs, ends it after, and nothing stays lit or running.
TEST(SchedulerServiceStop, AfterTheStopperOnItsOwnTheUnitsStopStillLeavesEverythingDark) {
  for (const int after_ms : {0, 300}) {
    SCOPED_TRACE(std::to_string(after_ms) + " ms after the stopper");
    test::OwnedServers servers;
    if (!servers.Free()) GTEST_SKIP() << servers.Why();
    const auto [home, lor1, dmx] = NetworkOneAndTheUniverse();
    ScheduleLitShow(home, kSeconds, 400);
    pid_t pid = StartUnit("2026-11-20 18:10:00");
    ASSERT_NE(pid, 0);
    const pid_t unit = pid;
    const KillUnitAtEnd kill_at_end{pid, pid};

    ASSERT_TRUE(
        WaitFor([&] { return ActualPackets(RecordOf(lor1), 0).count(1) > 0; }, seconds{120}))
        << "nothing played";
    std::this_thread::sleep_for(milliseconds(1500));
    ASSERT_EQ(process::ExecInstalledAndWait("Quellport", {"-silent"}), 0);
    ASSERT_FALSE(LitCircuits(RecordOf(lor1)).empty()) << "the stopper put the lights out";
    ASSERT_FALSE(LitSlots(RecordOf(dmx)).empty()) << "the stopper put the lights out";
    std::this_thread::sleep_for(milliseconds(after_ms));
    ASSERT_EQ(::kill(-pid, SIGTERM), 0);
    int status = -1;
    ASSERT_TRUE(WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, seconds{60}));
    pid = 0;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_TRUE(WaitFor([&] { return ::kill(-unit, 0) != 0; }, seconds{30}))
        << "a server is still running";
    EXPECT_TRUE(AdapterClosed(lor1) && AdapterClosed(dmx));
    EXPECT_EQ(LitCircuits(RecordOf(lor1)), std::vector<std::string>{});
    EXPECT_EQ(LitSlots(RecordOf(dmx)), std::vector<std::string>{});
  }
}

// The scheduler's first sequence starting its servers when SIGTERM comes, to the scheduler alone
// or to the unit's every process: the scheduler ends at once, with nothing lit. It used to stop
// only the media, then wait 10 s for that media to start and log a failed media start. The bound,
// 5 s, tells a stop taken at once on a busy machine from that wait.
TEST(SchedulerSetUpStop, ASignalWhileTheServersStartEndsTheSchedulerAtOnceAndDark) {
  const struct {
    const char* name;
    bool whole_unit;  // the servers get the signal too
  } cases[] = {{"the scheduler alone", false}, {"the whole unit", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::OwnedServers servers;
    if (!servers.Free()) GTEST_SKIP() << servers.Why();
    const auto [home, lor1, dmx] = NetworkOneAndTheUniverse();
    fs::remove(home / "velkin.log");
    ScheduleLitShow(home, kSeconds, 400);
    pid_t pid = StartUnit("2026-11-20 18:10:00");
    ASSERT_NE(pid, 0);
    const pid_t unit = pid;
    const KillUnitAtEnd kill_at_end{pid, pid};

    // A server opens its adapter as it starts, before it announces itself.
    ASSERT_TRUE(WaitFor([&] { return !RecordOf(dmx).empty() || !RecordOf(lor1).empty(); },
                        seconds{120}, milliseconds{1}))
        << "no server started";
    const auto signalled = steady_clock::now();
    ASSERT_EQ(::kill(c.whole_unit ? -pid : pid, SIGTERM), 0);
    int status = -1;
    ASSERT_TRUE(WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, seconds{60},
                        milliseconds{5}));
    const auto ended = steady_clock::now();
    pid = 0;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_LT(ended - signalled, seconds{5}) << "the scheduler went on after the signal";

    if (!c.whole_unit) {
      // The servers outlive the scheduler; the stopper ends them as they are.
      ASSERT_EQ(process::ExecInstalledAndWait("Quellport", {"-silent"}), 0);
    }
    // A server signalled as it starts may end before it could close its adapter: what it sent
    // is on its record all the same.
    ASSERT_TRUE(WaitFor([&] { return ::kill(-unit, 0) != 0; }, seconds{30}))
        << "a server is still running";
    EXPECT_EQ(LitCircuits(RecordOf(lor1)), std::vector<std::string>{});
    EXPECT_EQ(LitSlots(RecordOf(dmx)), std::vector<std::string>{});
    std::ifstream in(home / "velkin.log", std::ios::binary);
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(log.find("abandoned"), std::string::npos) << log;
  }
}

// The process of the unit `group` whose command line holds `word`; 0 when none.
pid_t ServerOf(pid_t group, const std::string& word) {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t p = std::stoi(name);
    if (getpgid(p) != group || p == group) continue;
    std::ifstream in(entry.path() / "cmdline", std::ios::binary);
    std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::replace(line.begin(), line.end(), '\0', ' ');
    if (line.find(word) != std::string::npos) return p;
  }
  return 0;
}

// The processes of the unit `group`, the scheduler among them.
std::set<pid_t> UnitProcesses(pid_t group) {
  std::set<pid_t> out;
  std::error_code e;
  for (fs::directory_iterator it("/proc", e), end; !e && it != end; it.increment(e)) {
    const std::string name = it->path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t p = std::stoi(name);
    if (getpgid(p) == group) out.insert(p);
  }
  return out;
}

// The unit's stop as its service manager sends it: SIGTERM to every process of the unit, looked
// for again until none is new.
void ServiceStop(pid_t group) {
  std::set<pid_t> signalled;
  for (;;) {
    bool fresh = false;
    for (const pid_t p : UnitProcesses(group)) {
      if (!signalled.insert(p).second) continue;
      ::kill(p, SIGTERM);
      fresh = true;
    }
    if (!fresh) return;
  }
}

// The unit's stop as its service manager sends it, `pid` its scheduler: the scheduler ends with
// status 0, and nothing of the unit is left running a moment later.
void StopTheUnit(pid_t& pid, pid_t unit) {
  ServiceStop(unit);
  int status = -1;
  ASSERT_TRUE(
      WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, seconds{60}, milliseconds{5}));
  pid = 0;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::this_thread::sleep_for(milliseconds{1500});
  EXPECT_EQ(UnitProcesses(unit), std::set<pid_t>{}) << "left running";
}

std::string ReadLog(const fs::path& home) {
  std::ifstream in(home / "velkin.log", std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A show of two sequences: the first, `first_seconds` long, ends with networks 1 and 2 and the
// DMX slot lit; the second is `next` with `film`, which is not in the cache yet. Networks 1 and
// 2 and the DMX universe on virtual adapters, whose declarations it returns in that order.
std::vector<fs::path> StageLitThenFilm(const fs::path& songs, int first_seconds,
                                       VelkinData3::File& next, const fs::path& film) {
  const fs::path home = app::ProgramFolder();
  const auto adapters =
      DeclareAdapters(test::FreshDir("adapters"),
                      {{"lor1", "VKLOR001", 1}, {"lor2", "VKLOR002", 2}, {"dmx", "VKDMX001", 32}});
  fs::remove(home / "adapters.dat");
  lor_test::MakeAdapterDatabase(home / "adapters.dat", {"VKLOR001", "VKLOR002"});
  fs::remove_all(home / "Cache");
  fs::remove(home / "velkin.log");

  const fs::path tone = songs / "lit.wav";
  media::test::WriteWav(tone, media::test::ToneSamples(first_seconds));
  VelkinData3::File lit;
  BuildLitShow(lit, first_seconds, -1000);
  const int32_t tree = lit.Channels()->Add(2, 1, 1, "Tree", 7);
  lit.Channels()->SetDeviceType(tree, modPlayback::DeviceType::kKestroPl16);
  const int32_t on = lit.Events()->Add(2, 1, 1, -1, true);
  lit.Events()->SetCommand(on, VelkinData3::EventCommand::kSetIntensity);
  lit.Events()->SetStartIntensity(on, 1);
  lit.Events()->SetEndIntensity(on, 1);
  lit.Title = "lit";
  lit.AVFile = tone.string();
  const fs::path first = songs / "lit.qvs";
  lit.Save(first.string(), VelkinData3::FileTypeQVS);
  next.Title = "film";
  next.AVFile = film.string();
  const fs::path second = songs / "film.qvs";
  next.Save(second.string(), VelkinData3::FileTypeQVS);
  ScheduleList(home, {first.string(), second.string()});
  return adapters;
}

// The files in the cache: one more than before says the next sequence's film is being converted.
std::set<fs::path> Cached(const fs::path& home) {
  std::set<fs::path> names;
  std::error_code e;
  for (fs::directory_iterator it(home / "Cache", e), end; !e && it != end; it.increment(e)) {
    names.insert(it->path());
  }
  return names;
}

// A show of two sequences: the first, 3 s, ends with networks 1 and 2 and the DMX slot lit; the
// second's film is not in the cache yet. Half a second into its conversion, network 2's server
// and the DMX server are killed; 200 ms later the scheduler is stopped. What they lit goes off
// all the same, through servers started for the offs, and none of those outlives the stop.
TEST(SchedulerBetweenSequences, ServersKilledWhileTheNextFilmConvertsAreStillPutOut) {
  const struct {
    const char* name;
    int signal;
    bool whole_unit;  // the service stop: the live servers get it too
  } cases[] = {
      {"SIGTERM to the scheduler", SIGTERM, false},
      {"SIGHUP to the scheduler", SIGHUP, false},
      {"the service stop", SIGTERM, true},
  };
  const fs::path songs = test::FreshDir("songs");
  const fs::path film = songs / "film.avi";
  media::test::EncodeCounterVideo(film, "avi", "mpeg4", "pcm_s16le", 600.0);
  constexpr int kFirstSeconds = 3;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::OwnedServers servers;
    if (!servers.Free()) GTEST_SKIP() << servers.Why();
    const fs::path home = app::ProgramFolder();
    VelkinData3::File next;
    next.Channels()->Add(1, 1, 1, "Arch", 1);
    next.Length = 600 * modPlayback::kSamplesPerSecond;
    const auto adapters = StageLitThenFilm(songs, kFirstSeconds, next, film);

    pid_t pid = StartUnit("2026-11-20 18:10:00");
    ASSERT_NE(pid, 0);
    const pid_t unit = pid;
    const KillUnitAtEnd kill_at_end{pid, pid};
    ASSERT_TRUE(WaitFor([&] { return !LitCircuits(RecordOf(adapters[1])).empty(); }, seconds{120},
                        milliseconds{5}))
        << "nothing played";
    // The first has ended once the next one's film is being converted into the cache: a new
    // file there (the first one's song may have one already).
    const auto before = Cached(home);
    const auto converting = [&] {
      const auto now = Cached(home);
      return std::any_of(now.begin(), now.end(),
                         [&](const fs::path& p) { return !before.count(p); });
    };
    ASSERT_TRUE(WaitFor(converting, seconds{120}, milliseconds{5})) << "no conversion";
    std::this_thread::sleep_for(milliseconds{500});
    ASSERT_FALSE(LitSlots(RecordOf(adapters[2])).empty()) << "nothing lit to turn off";
    for (const char* word : {"-network 2", "VelkinDMXHack"}) {
      const pid_t server = ServerOf(unit, word);
      ASSERT_NE(server, 0) << word;
      ASSERT_EQ(::kill(server, SIGKILL), 0);
    }
    std::this_thread::sleep_for(milliseconds{200});
    ASSERT_EQ(::kill(c.whole_unit ? -pid : pid, c.signal), 0);
    int status = -1;
    ASSERT_TRUE(WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, seconds{60},
                        milliseconds{5}));
    pid = 0;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // Nothing started for the offs outlives the scheduler; network 1's server, which lived on,
    // goes on running unless the service stop ended it too.
    std::this_thread::sleep_for(milliseconds{1500});
    EXPECT_EQ(ServerOf(unit, "-network 2"), 0);
    EXPECT_EQ(ServerOf(unit, "VelkinDMXHack"), 0);
    if (c.whole_unit) {
      EXPECT_NE(::kill(-unit, 0), 0) << "a server is still running";
    }

    for (size_t a = 0; a < 2; ++a) {
      EXPECT_TRUE(WaitFor([&] { return LitCircuits(RecordOf(adapters[a])).empty(); }, seconds{10}))
          << "network " << a + 1 << ": "
          << ::testing::PrintToString(LitCircuits(RecordOf(adapters[a])));
    }
    EXPECT_EQ(LitSlots(RecordOf(adapters[2])), std::vector<std::string>{});
    const std::string log = ReadLog(home);
    EXPECT_NE(log.find("between its sequences"), std::string::npos) << log;
  }
}

// Network 1's unit 3 lit from the start, network 2's unit 1 only from 1 s in.
void BuildFilmSequence(VelkinData3::File& next, int seconds) {
  auto& ch = *next.Channels();
  ch.SetDeviceType(ch.Add(1, 3, 1, "Gate", 1), modPlayback::DeviceType::kKestroPl16);
  ch.SetDeviceType(ch.Add(2, 1, 1, "Tree", 2), modPlayback::DeviceType::kKestroPl16);
  for (const auto& [network, unit, sample] :
       {std::tuple{1, 3, -1}, std::tuple{2, 1, modPlayback::kSamplesPerSecond}}) {
    const int32_t on = next.Events()->Add(network, unit, 1, sample, true);
    next.Events()->SetCommand(on, VelkinData3::EventCommand::kSetIntensity);
    next.Events()->SetStartIntensity(on, 1);
    next.Events()->SetEndIntensity(on, 1);
  }
  next.Length = seconds * modPlayback::kSamplesPerSecond;
}

// The first sequence ends with network 2's unit 1 and the DMX slot lit. Network 2's server is
// killed while the next sequence's film converts, and that sequence's set-up starts another,
// which it sends nothing lit before 1 s in. The service stop comes 20, 100 or 250 ms after its
// first frame: the new server ends dark having driven nothing, and what the first sequence left
// lit on network 2 still goes off, through a server started for the offs, which the log names
// for what it was. Nothing outlives the stop.
TEST(SchedulerBetweenSequences,
     AServerStartedAgainForTheNextSequenceLeavesNothingLitAtTheServiceStop) {
  const fs::path songs = test::FreshDir("songs");
  const fs::path film = songs / "film.avi";
  media::test::EncodeCounterVideo(film, "avi", "mpeg4", "pcm_s16le", 60.0);
  for (const int after_ms : {20, 100, 250}) {
    SCOPED_TRACE(std::to_string(after_ms) + " ms after the next sequence's first frame");
    test::OwnedServers servers;
    if (!servers.Free()) GTEST_SKIP() << servers.Why();
    const fs::path home = app::ProgramFolder();
    VelkinData3::File next;
    BuildFilmSequence(next, 60);
    const auto adapters = StageLitThenFilm(songs, 3, next, film);

    pid_t pid = StartUnit("2026-11-20 18:10:00");
    ASSERT_NE(pid, 0);
    const pid_t unit = pid;
    const KillUnitAtEnd kill_at_end{pid, pid};
    ASSERT_TRUE(WaitFor([&] { return !LitCircuits(RecordOf(adapters[1])).empty(); }, seconds{120},
                        milliseconds{5}))
        << "nothing played";
    const auto before = Cached(home);
    ASSERT_TRUE(WaitFor(
        [&] {
          const auto now = Cached(home);
          return std::any_of(now.begin(), now.end(),
                             [&](const fs::path& p) { return !before.count(p); });
        },
        seconds{120}, milliseconds{2}))
        << "no conversion";
    const pid_t killed = ServerOf(unit, "-network 2");
    ASSERT_NE(killed, 0);
    ASSERT_EQ(::kill(killed, SIGKILL), 0);
    ASSERT_FALSE(LitCircuits(RecordOf(adapters[1])).empty()) << "nothing lit to turn off";
    ASSERT_FALSE(LitSlots(RecordOf(adapters[2])).empty()) << "nothing lit to turn off";
    // The next sequence's first frame lights network 1's unit 3.
    ASSERT_TRUE(WaitFor([&] { return ActualPackets(RecordOf(adapters[0]), 0).count(3) > 0; },
                        seconds{120}, milliseconds{1}))
        << "the next sequence did not play";
    std::this_thread::sleep_for(milliseconds{after_ms});
    const pid_t again = ServerOf(unit, "-network 2");
    ASSERT_NE(again, 0) << "network 2's server was not started again";
    ASSERT_NE(again, killed);
    ASSERT_NO_FATAL_FAILURE(StopTheUnit(pid, unit));

    for (size_t a = 0; a < 2; ++a) {
      EXPECT_EQ(LitCircuits(RecordOf(adapters[a])), std::vector<std::string>{})
          << "network " << a + 1;
    }
    EXPECT_EQ(LitSlots(RecordOf(adapters[2])), std::vector<std::string>{});
    const std::string log = ReadLog(home);
    EXPECT_NE(log.find("the server of network 2 had been started again since the show's sequences "
                       "lit its network, and had not been sent what they left lit; one was "
                       "started for the offs"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("was not running"), std::string::npos) << log;
  }
}

// How often the adapter was opened: once by each server that served it.
int Opens(const fs::path& adapter) {
  const auto record = RecordOf(adapter);
  return static_cast<int>(
      std::count_if(record.begin(), record.end(), [](const auto& e) { return e.call == "Open"; }));
}

// The unit's stop with no server lost before it: mid-sequence, or as a sequence reaches its end
// (its network 1 closes off 30 ms before, the DMX slot stays lit; the rounds before left it so).
// Every server ends dark by itself, having served the show from its start: none is started for
// the offs, and the log says nothing of one.
TEST(SchedulerServiceStop, NoServerIsStartedForTheOffsOfServersThatEndedDarkWithTheUnit) {
  const struct {
    const char* name;
    int after_close_ms;  // after the second round's close is seen; negative: mid-sequence
  } cases[] = {
      {"mid-sequence", -1},
      {"as the close leaves", 0},
      {"in the last moments", 40},
      {"at the end", 80},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::OwnedServers servers;
    if (!servers.Free()) GTEST_SKIP() << servers.Why();
    const auto [home, lor1, dmx] = NetworkOneAndTheUniverse();
    fs::remove(home / "velkin.log");
    ScheduleLitShow(home, 3, 30);
    pid_t pid = StartUnit("2026-11-20 18:10:00");
    ASSERT_NE(pid, 0);
    const pid_t unit = pid;
    const KillUnitAtEnd kill_at_end{pid, pid};

    // Lit, closed, lit again: the second round plays.
    const auto lit = [&] { return !LitCircuits(RecordOf(lor1)).empty(); };
    for (const bool want : {true, false, true}) {
      ASSERT_TRUE(WaitFor([&] { return lit() == want; }, seconds{120}, milliseconds{1}))
          << "the rounds did not play";
    }
    if (c.after_close_ms < 0) {
      std::this_thread::sleep_for(milliseconds{1000});
    } else {
      ASSERT_TRUE(WaitFor([&] { return !lit(); }, seconds{30}, milliseconds{1}));
      std::this_thread::sleep_for(milliseconds{c.after_close_ms});
    }
    ASSERT_FALSE(LitSlots(RecordOf(dmx)).empty()) << "nothing lit to turn off";
    ASSERT_NO_FATAL_FAILURE(StopTheUnit(pid, unit));
    EXPECT_EQ(LitCircuits(RecordOf(lor1)), std::vector<std::string>{});
    EXPECT_EQ(LitSlots(RecordOf(dmx)), std::vector<std::string>{});
    EXPECT_EQ(Opens(lor1), 1) << "a server was started for the offs";
    EXPECT_EQ(Opens(dmx), 1) << "a server was started for the offs";
    const std::string log = ReadLog(home);
    EXPECT_EQ(log.find("for the offs"), std::string::npos) << log;
    EXPECT_EQ(log.find("was not running"), std::string::npos) << log;
  }
}

// The unit started on a long lit show, with a fresh log.
pid_t StartLongLitShow(const fs::path& home) {
  fs::remove(home / "velkin.log");
  ScheduleLitShow(home, kSeconds, 400);
  return StartUnit("2026-11-20 18:10:00");
}

// Waits until network 1 has been lit, then lets the show play on a while.
void SeeNetworkOnePlay(const fs::path& lor1) {
  ASSERT_TRUE(WaitFor([&] { return ActualPackets(RecordOf(lor1), 0).count(1) > 0; }, seconds{120}))
      << "nothing played";
  std::this_thread::sleep_for(milliseconds(1500));
}

// Network 1's server killed mid-show and started again by the run's watch; the unit's stop comes
// as soon as the new process is there, before it has been sent the show. Everything ends dark,
// and the log says what that server was, not that it was not running.
TEST(SchedulerServiceStop, AServerStartedAgainJustBeforeTheUnitsStopIsNamedForWhatItWas) {
  test::OwnedServers servers;
  if (!servers.Free()) GTEST_SKIP() << servers.Why();
  const auto [home, lor1, dmx] = NetworkOneAndTheUniverse();
  pid_t pid = StartLongLitShow(home);
  ASSERT_NE(pid, 0);
  const pid_t unit = pid;
  const KillUnitAtEnd kill_at_end{pid, pid};
  ASSERT_NO_FATAL_FAILURE(SeeNetworkOnePlay(lor1));
  const pid_t killed = ServerOf(unit, "-network 1");
  ASSERT_NE(killed, 0);
  ASSERT_EQ(::kill(killed, SIGKILL), 0);
  pid_t again = 0;
  ASSERT_TRUE(WaitFor(
      [&] {
        again = ServerOf(unit, "-network 1");
        return again != 0 && again != killed;
      },
      seconds{30}, milliseconds{1}))
      << "not started again";
  ASSERT_NO_FATAL_FAILURE(StopTheUnit(pid, unit));
  EXPECT_EQ(LitCircuits(RecordOf(lor1)), std::vector<std::string>{});
  EXPECT_EQ(LitSlots(RecordOf(dmx)), std::vector<std::string>{});
  const std::string log = ReadLog(home);
  EXPECT_NE(log.find("the server of network 1 had just started again and had not been sent the "
                     "show; one was started for the offs"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("was not running"), std::string::npos) << log;
}

// Network 1's server stopped by SIGTERM mid-show while the disk is slow (its database row waits
// on a lock another holds): it lets go of its port at once but keeps its adapter until the row
// is written, and the run's watch starts the next one meanwhile. That one waits for the adapter
// and serves: one "started again" line, and nothing says the network is not served.
TEST(SchedulerWatch, AServerStoppedMidShowOnASlowDiskIsServedAgain) {
  test::OwnedServers servers;
  if (!servers.Free()) GTEST_SKIP() << servers.Why();
  const auto [home, lor1, dmx] = NetworkOneAndTheUniverse();
  pid_t pid = StartLongLitShow(home);
  ASSERT_NE(pid, 0);
  const pid_t unit = pid;
  const KillUnitAtEnd kill_at_end{pid, pid};
  ASSERT_NO_FATAL_FAILURE(SeeNetworkOnePlay(lor1));
  const pid_t stopped = ServerOf(unit, "-network 1");
  ASSERT_NE(stopped, 0);
  sqlite3* slow = nullptr;
  ASSERT_EQ(sqlite3_open((home / "adapters.dat").c_str(), &slow), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(slow, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  const int opens = Opens(lor1);
  const auto checks = [&] {
    std::ifstream in(home / "adapters_log.txt", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return Occurrences(text, "Checking for adapter VKLOR001");
  };
  const size_t checked = checks();
  ASSERT_EQ(::kill(stopped, SIGTERM), 0);
  // The disk catches up once the new one has looked for its adapter.
  const bool restarted = WaitFor([&] { return checks() > checked; }, seconds{30}, milliseconds{1});
  sqlite3_exec(slow, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(slow);
  ASSERT_TRUE(restarted) << "not started again";
  EXPECT_TRUE(WaitFor([&] { return ReadLog(home).find("started again") != std::string::npos; },
                      seconds{30}))
      << ReadLog(home);
  EXPECT_TRUE(WaitFor([&] { return Opens(lor1) > opens; }, seconds{30}));
  ASSERT_NO_FATAL_FAILURE(StopTheUnit(pid, unit));
  EXPECT_EQ(LitCircuits(RecordOf(lor1)), std::vector<std::string>{});
  const std::string log = ReadLog(home);
  EXPECT_EQ(Occurrences(log, "the server of network 1 stopped during the show; started again"), 1u)
      << log;
  EXPECT_EQ(log.find("not served"), std::string::npos) << log;
  EXPECT_EQ(log.find("in use"), std::string::npos) << log;
}

}  // namespace
}  // namespace velkin::scheduler
