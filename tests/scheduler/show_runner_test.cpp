#include "scheduler/show_runner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <iomanip>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <utility>

#include "platform/app/file_io.h"
#include "platform/base/velkin_error.h"
#include "platform/timing/manual_clock.h"

namespace velkin::scheduler {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono;

Day D(int y, unsigned m, unsigned d) { return sys_days{year{y} / month{m} / day{d}}; }
local_seconds At(Day d, int h, int m, int s = 0) {
  return local_days{d.time_since_epoch()} + hours{h} + minutes{m} + seconds{s};
}

ScheduleItem Item(std::string key, int start, int end) {
  ScheduleItem it;
  it.show_name = "Show " + key;
  it.key = std::move(key);
  it.start_date = D(2026, 11, 1);
  it.end_date = D(2027, 1, 6);
  it.days.fill(true);
  it.start_minute = start;
  it.end_minute = end;
  return it;
}

// The wall clock runs on a manual monotonic clock: sleeping and playing move it; its sleep hook
// lets a test act at a given time.
struct ManualTime {
  timing::ManualClock mono;
};
struct FakeClock : ManualTime, MonotonicSchedulerClock {
  FakeClock() : MonotonicSchedulerClock(mono, sys_seconds{}) {}
  void StartAt(local_seconds wall) { SetInstant(ToInstant(wall)); }
  void OnSleep(std::function<void()> hook) {
    mono.OnSleep([hook = std::move(hook)](int64_t, int64_t) {
      if (hook) hook();
    });
  }
};

struct FakeWindow : ShowWindow {
  std::vector<std::string> status, sub, labels, log;
  bool start = true, stop = false, heartbeat = false;
  std::vector<std::string>* trace = nullptr;
  void SetStatus(std::string_view t) override { status.emplace_back(t); }
  void SetSubStatus(std::string_view t) override { sub.emplace_back(t); }
  void SetStartEnabled(bool e) override { start = e; }
  void SetStopEnabled(bool e) override { stop = e; }
  void SetHeartbeatTimerEnabled(bool e) override {
    heartbeat = e;
    if (trace) trace->push_back(e ? "hb on" : "hb off");
  }
  void SetErrorLocation(std::string_view l) override {
    if (labels.empty() || labels.back() != l) labels.emplace_back(l);
  }
  void DoEvents() override {}
  void Log(std::string_view l) override { log.emplace_back(l); }

  // Windows the user opens from a pump run a loop of their own. In it the tickers made at a
  // shallower depth act every 50 ms of the clock, as the program's timers do in a dialog's loop.
  struct Ticker {
    std::function<void()> pass;
    int level;
    bool busy = false;
  };
  std::vector<std::weak_ptr<Ticker>> tickers;
  int level = 0;
  std::vector<std::function<bool()>> up;  // per open window, innermost last: still up?
  std::shared_ptr<void> PassUnderWindows(std::function<void()> pass) override {
    auto t = std::make_shared<Ticker>(Ticker{std::move(pass), level});
    tickers.push_back(t);
    return t;
  }
  std::function<bool()> WatchTopWindow() override {
    if (up.empty()) return [] { return false; };
    return up.back();
  }
  // A modal window whose loop runs on `clock` while `still_up` holds.
  void OpenWindow(SchedulerClock& clock, std::function<bool()> still_up) {
    up.push_back(still_up);
    ++level;
    while (still_up()) {
      clock.SleepMs(50);
      std::vector<std::shared_ptr<Ticker>> live;
      for (const auto& w : tickers) {
        if (auto t = w.lock()) live.push_back(t);
      }
      for (const auto& t : live) {
        if (t->busy || t->level >= level) continue;
        t->busy = true;
        t->pass();
        t->busy = false;
      }
    }
    --level;
    up.pop_back();
  }
};

struct FakeStandby : StandbyPlayer {
  int32_t state = 1;
  std::vector<std::string> calls;
  void SetUrl(const std::string& p) override {
    calls.push_back("url " + p);
    state = 3;
  }
  int32_t PlayState() override { return state; }
  void Close() override {
    calls.push_back("close");
    state = 0;
  }
};

struct FakeVideo : NullVideoWindow {
  std::vector<std::string> calls;
  void RenderFile(const fs::path& p) override { calls.push_back("render " + p.string()); }
  void Show() override { calls.push_back("show"); }
  void Hide() override { calls.push_back("hide"); }
};

// Plays by moving the clock on by each sequence's length; records (time, path).
struct FakeEngine : SequenceEngine {
  FakeClock* clock;
  std::map<std::string, int> seconds_of;  // path -> length in seconds
  std::map<std::string, std::string> av_of;
  std::set<std::string> unloadable;
  std::vector<std::string>* trace;
  std::map<std::string, int> loads;
  std::function<void(const std::string&)> on_play;
  std::map<std::string, std::function<void()>> during_load;  // each runs at one load only
  bool trace_shows = false;  // a show's beginning and end go into the trace too
  void BeginShow() override {
    if (trace_shows) trace->push_back("begin show");
  }
  void EndShow() override {
    if (trace_shows) trace->push_back("end show");
  }
  LoadedSequence Load(const std::string& path) override {
    ++loads[path];
    if (auto hook = std::exchange(during_load[path], nullptr)) hook();
    if (unloadable.count(path)) throw VelkinError(53, "test", "File not found: " + path);
    LoadedSequence s;
    s.av_file = av_of.count(path) ? av_of[path] : "/m/" + path + ".mp3";
    s.length = seconds_of[path] * 88200;
    // The path itself, padded to whole records, then a partial tail kept byte for byte.
    s.composed.assign(path.begin(), path.end());
    s.composed.resize(80, 0);
    s.composed.push_back(7);
    return s;
  }
  std::string ReadAvFile(const std::string& path) override {
    if (unloadable.count(path)) throw VelkinError(53, "test", "File not found");
    return av_of.count(path) ? av_of[path] : "/m/" + path + ".mp3";
  }
  void Play(const LoadedSequence& s) override {
    const local_seconds now = clock->Now();
    const auto t = now - floor<days>(now);
    const auto hms = hh_mm_ss<seconds>(duration_cast<seconds>(t));
    std::ostringstream o;
    o << std::setfill('0') << std::setw(2) << hms.hours().count() << ':' << std::setw(2)
      << hms.minutes().count() << ':' << std::setw(2) << hms.seconds().count() << ' ';
    const std::string path(reinterpret_cast<const char*>(s.composed.data()));
    trace->push_back(o.str() + path);
    playing = true;
    if (on_play) on_play(path);
    playing = false;
    if (stopped_by && window) window->Log("Playback: The run was stopped by " + *stopped_by);
    stopped_by.reset();
    clock->mono.Advance(seconds{s.length / 88200});
  }
  int resets = 0;
  void ResetCurrent() override { ++resets; }
  // The trace's length at each turn-off of what the last sequences left lit.
  std::vector<size_t> lights_off_at;
  bool TurnOffLastRun() override {
    lights_off_at.push_back(trace->size());
    return true;
  }
  // A run that plays logs its own stop at its end, naming the first cause, as the playback
  // engine does.
  bool playing = false;
  std::optional<std::string> stopped_by;
  FakeWindow* window = nullptr;
  bool EndRun(std::string_view why) override {
    if (!playing) return false;
    if (!stopped_by) stopped_by = std::string(why);
    return true;
  }
};

struct FakeMedia : MediaCache {
  std::set<std::string> missing;
  std::set<std::string> damaged;  // the conversion of their song fails
  std::map<std::string, std::function<void()>> during_check;  // each runs at one check only
  bool CheckSequenceMedia(const std::string& path, bool) override {
    if (auto hook = std::exchange(during_check[path], nullptr)) hook();
    if (damaged.count(path)) throw VelkinError(5, "CacheMediaFile", "The media could not be converted");
    return !missing.count(path);
  }
  fs::path CachedAudio(const std::string& av) override { return "/cache/" + fs::path(av).stem().string() + ".wav"; }
  fs::path CachedVideo(const std::string& av) override { return "/cache/" + fs::path(av).stem().string() + ".avi"; }
};

class RunLoop : public ::testing::Test {
 protected:
  fs::path dir = fs::path(::testing::TempDir()) /
                 ("runloop_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::vector<std::string> trace;
  FakeClock clock;
  FakeWindow window;
  FakeStandby standby;
  FakeVideo video;
  FakeEngine engine;
  FakeMedia media;
  std::unique_ptr<ScheduleStore> store;
  std::unique_ptr<ShowRunner> runner;

  void SetUp() override {
    fs::remove_all(dir);
    store = std::make_unique<ScheduleStore>(dir / "Shows");
    store->Load();
    engine.clock = &clock;
    engine.trace = &trace;
    engine.window = &window;
    runner = std::make_unique<ShowRunner>(ShowRunner::Ports{
        store.get(), &clock, &window, &standby, &video, &engine, &media, dir});
  }
  void TearDown() override { fs::remove_all(dir); }

  // Runs the loop until the clock reaches `until`.
  void RunUntil(local_seconds until) {
    clock.OnSleep([this, until] {
      if (clock.Now() >= until && !runner->StopRequested()) runner->Stop();
    });
    runner->Start();
  }
};

TEST(Due, Table) {
  struct Case { int start, end, t; bool due; } cases[] = {
      {18 * 60, 23 * 60, 17 * 60 + 59, false}, {18 * 60, 23 * 60, 18 * 60, true},
      {18 * 60, 23 * 60, 22 * 60 + 59, true},  {18 * 60, 23 * 60, 23 * 60, false},
      {22 * 60, 2 * 60, 23 * 60 + 30, true},   {22 * 60, 2 * 60, 30, false},
      {20 * 60, 20 * 60, 20 * 60, true},       {20 * 60, 20 * 60, 19 * 60, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsDue(Item("A", c.start, c.end), c.t), c.due) << c.start << "-" << c.end << " at " << c.t;
  }
  // Midnight never starts a show, even one that covers it.
  EXPECT_FALSE(DueItem({Item("A", 0, 60)}, 0));
  EXPECT_TRUE(DueItem({Item("A", 0, 60)}, 1));
  // Two due items: the earlier start (first in the day's order) wins.
  const auto due = DueItem({Item("EARLY", 17 * 60, 23 * 60), Item("LATE", 18 * 60, 22 * 60)}, 19 * 60);
  ASSERT_TRUE(due);
  EXPECT_EQ(due->key, "EARLY");
}

TEST(Standby, StateTable) {
  for (int s = 0; s <= 12; ++s) {
    const bool start = s == 0 || s == 1 || s == 2 || s == 7 || s == 8 || s == 10;
    EXPECT_EQ(StandbyMayStart(s), start) << s;
    EXPECT_EQ(StandbyNeedsClose(s), !start) << s;
  }
}

TEST(Composed, WholeRecordsOnly) {
  EXPECT_EQ(ComposedRecordCount(1000), 25u);
  EXPECT_EQ(ComposedRecordCount(1003), 25u);
  EXPECT_EQ(ComposedRecordCount(0), 0u);
}

TEST_F(RunLoop, ShowPlaysOpenerRoundsUntilEndThenCloser) {
  auto it = Item("SHOW", 18 * 60, 18 * 60 + 10);
  it.open_sequence = "open";
  it.close_sequence = "close";
  store->Put(it);
  store->SaveList("SHOW", {"a", "b"});
  engine.seconds_of = {{"open", 60}, {"a", 150}, {"b", 120}, {"close", 30}};
  clock.StartAt(At(D(2026, 11, 20), 17, 59, 58));
  RunUntil(At(D(2026, 11, 20), 18, 12));
  // Rounds stop at the entry that ends past 18:10 (show as group off).
  EXPECT_EQ(trace, (std::vector<std::string>{"18:00:00 open", "18:01:00 a", "18:03:30 b",
                                             "18:05:30 a", "18:08:00 b", "18:10:00 close"}));
  EXPECT_EQ(window.status.back(), "Scheduler Stopped");
  EXPECT_TRUE(window.start);
  EXPECT_FALSE(window.heartbeat);
  const std::vector<std::string> want_status = {"Scheduler Running", "Preparing To Run Show",
                                                "Show Running: \"Show SHOW\""};
  EXPECT_TRUE(std::equal(want_status.begin(), want_status.end(), window.status.begin()));
}

// The sequences of one show (opener, the rounds of its list, closer) play between one beginning
// and one end of the show, whether it runs to its end or is stopped: what their runs learn of the
// output servers holds for the show, and no longer.
TEST_F(RunLoop, AShowsSequencesPlayBetweenItsBeginningAndItsEnd) {
  struct Case {
    const char* name;
    bool stop_at_b;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"to its end",
       false,
       {"begin show", "18:00:00 open", "18:01:00 a", "18:02:00 b", "18:03:00 a", "18:04:00 b",
        "18:05:00 close", "end show"}},
      {"stopped", true, {"begin show", "18:00:00 open", "18:01:00 a", "18:02:00 b", "end show"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();  // a fresh store and runner
    trace.clear();
    engine.on_play = nullptr;
    auto it = Item("SHOW", 18 * 60, 18 * 60 + 5);
    it.open_sequence = "open";
    it.close_sequence = "close";
    store->Put(it);
    store->SaveList("SHOW", {"a", "b"});
    engine.seconds_of = {{"open", 60}, {"a", 60}, {"b", 60}, {"close", 60}};
    engine.trace_shows = true;
    if (c.stop_at_b) {
      engine.on_play = [this](const std::string& path) {
        if (path == "b") runner->Stop();
      };
    }
    clock.StartAt(At(D(2026, 11, 20), 17, 59, 58));
    RunUntil(At(D(2026, 11, 20), 18, 8));
    EXPECT_EQ(trace, c.want);
  }
}

TEST_F(RunLoop, ShowAsGroupFinishesTheRound) {
  auto it = Item("SHOW", 18 * 60, 18 * 60 + 4);
  store->Put(it);
  store->SaveList("SHOW", {"a", "b", "c"});
  engine.seconds_of = {{"a", 150}, {"b", 150}, {"c", 150}};
  runner->Settings().show_as_group = true;
  clock.StartAt(At(D(2026, 11, 20), 18, 0));
  RunUntil(At(D(2026, 11, 20), 18, 5));
  EXPECT_EQ(trace, (std::vector<std::string>{"18:00:00 a", "18:02:30 b", "18:05:00 c"}));
}

TEST_F(RunLoop, OpenerPastShowEndGivesCloserOnly) {
  auto it = Item("SHOW", 18 * 60, 18 * 60 + 1);
  it.open_sequence = "open";
  it.close_sequence = "close";
  store->Put(it);
  store->SaveList("SHOW", {"a"});
  engine.seconds_of = {{"open", 120}, {"a", 10}, {"close", 10}};
  clock.StartAt(At(D(2026, 11, 20), 18, 0));
  RunUntil(At(D(2026, 11, 20), 18, 2, 30));
  EXPECT_EQ(trace, (std::vector<std::string>{"18:00:00 open", "18:02:00 close"}));
}

TEST_F(RunLoop, StopMidShowPlaysNothingMore) {
  auto it = Item("SHOW", 18 * 60, 19 * 60);
  it.close_sequence = "close";
  store->Put(it);
  store->SaveList("SHOW", {"a", "b"});
  engine.seconds_of = {{"a", 60}, {"b", 60}, {"close", 60}};
  engine.on_play = [this](const std::string&) { runner->Stop(); };
  clock.StartAt(At(D(2026, 11, 20), 18, 0));
  runner->Start();
  EXPECT_EQ(trace, (std::vector<std::string>{"18:00:00 a"}));
  EXPECT_EQ(window.status.back(), "Scheduler Stopped");
  EXPECT_TRUE(window.start);
  EXPECT_FALSE(runner->Running());
}

TEST_F(RunLoop, StopDuringPreparationPlaysNothing) {
  auto it = Item("SHOW", 18 * 60, 19 * 60);
  it.seamless = true;
  store->Put(it);
  store->SaveList("SHOW", {"a"});
  engine.seconds_of = {{"a", 60}};
  struct StopOnMedia : FakeMedia {
    ShowRunner* r;
    bool CheckSequenceMedia(const std::string&, bool) override {
      r->Stop();
      return true;
    }
  } stopper;
  stopper.r = runner.get();
  ShowRunner r2({store.get(), &clock, &window, &standby, &video, &engine, &stopper, dir});
  stopper.r = &r2;
  clock.StartAt(At(D(2026, 11, 20), 18, 0));
  r2.Start();
  EXPECT_TRUE(trace.empty());
}

// A sequence that plays to its end leaves its lights for the next; a stop before that one plays
// (between the two, or while its media is converted, which then gives up) turns them off, and
// nothing of the next one plays or is logged as failed.
TEST_F(RunLoop, AStopBetweenSequencesTurnsOffWhatTheLastOneLeftLit) {
  struct Case {
    const char* what;
    std::function<void(std::function<void()>)> stop_at;
  } cases[] = {
      {"between the two", [this](std::function<void()> stop) { engine.during_load["b"] = stop; }},
      {"while the next one's media is converted",
       [this](std::function<void()> stop) {
         media.damaged = {"b"};  // the conversion, abandoned at the stop, throws
         media.during_check["b"] = stop;
       }},
  };
  for (const Case& c : cases) {
    SetUp();
    trace.clear();
    window.log.clear();
    engine.lights_off_at.clear();
    media.damaged.clear();
    store->Put(Item("SHOW", 18 * 60, 19 * 60));
    store->SaveList("SHOW", {"a", "b"});
    engine.seconds_of = {{"a", 60}, {"b", 60}};
    c.stop_at([this] { runner->Stop("SIGTERM"); });
    clock.StartAt(At(D(2026, 11, 20), 18, 0));
    runner->Start();
    EXPECT_EQ(trace, std::vector<std::string>{"18:00:00 a"}) << c.what;
    EXPECT_EQ(engine.lights_off_at, std::vector<size_t>{1}) << c.what;
    EXPECT_EQ(window.log,
              std::vector<std::string>{"Scheduler: stopped by SIGTERM during the show \"Show SHOW\", "
                                       "between its sequences at 18:01:00"})
        << c.what;
    EXPECT_FALSE(runner->Running()) << c.what;
  }
  // Between shows nothing is lit by a show that is still on.
  engine.lights_off_at.clear();
  runner->Stop("the Stop button");
  EXPECT_TRUE(engine.lights_off_at.empty());
}

// A window opened while a sequence is still being prepared (its load, its media check with a
// conversion, or a seamless show's preloads) does not hold the show: the run goes on from the
// window's loop, taking that sequence again, and the held preparation gives up once it returns.
TEST_F(RunLoop, AWindowOpenedWhileASequenceIsPreparedLeavesTheShowGoingOn) {
  struct Case {
    const char* what;
    bool seamless;
    std::function<void(std::function<void()>)> open_at;
  } cases[] = {
      {"load", false, [this](std::function<void()> f) { engine.during_load["a"] = f; }},
      {"media check", false, [this](std::function<void()> f) { media.during_check["a"] = f; }},
      {"preload", true, [this](std::function<void()> f) { engine.during_load["a"] = f; }},
  };
  for (const Case& c : cases) {
    SetUp();
    trace.clear();
    auto it = Item("SHOW", 18 * 60, 18 * 60 + 7);
    it.seamless = c.seamless;
    store->Put(it);
    store->SaveList("SHOW", {"a", "b", "c"});
    engine.seconds_of = {{"a", 60}, {"b", 60}, {"c", 60}};
    const local_seconds closes = At(D(2026, 11, 20), 18, 5);
    c.open_at([&] { window.OpenWindow(clock, [&] { return clock.Now() < closes; }); });
    clock.StartAt(At(D(2026, 11, 20), 18, 0));
    RunUntil(At(D(2026, 11, 20), 18, 7));
    EXPECT_EQ(trace,
              (std::vector<std::string>{"18:00:00 a", "18:01:00 b", "18:02:00 c", "18:03:00 a",
                                        "18:04:00 b", "18:05:00 c", "18:06:00 a"}))
        << c.what;
    EXPECT_TRUE(window.up.empty()) << c.what;
    EXPECT_EQ(window.status.back(), "Scheduler Stopped") << c.what;
  }
}

// A sequence played on its own ("/test=") is no run of the scheduler: a window opened while it
// waits after a bad file or missing media starts no due show.
TEST_F(RunLoop, AWindowOpenedWhileASingleSequenceIsSkippedStartsNoShow) {
  struct Case {
    const char* what;
    std::function<void()> spoil;
  } cases[] = {
      {"bad file",
       [this] {
         engine.unloadable = {"test"};
         media.missing.clear();
       }},
      {"missing media",
       [this] {
         engine.unloadable.clear();
         media.missing = {"test"};
       }},
  };
  for (const Case& c : cases) {
    SetUp();
    trace.clear();
    window.status.clear();
    store->Put(Item("SHOW", 18 * 60, 19 * 60));
    store->SaveList("SHOW", {"a"});
    engine.seconds_of = {{"a", 60}, {"test", 60}};
    c.spoil();
    bool opened = false;
    clock.OnSleep([&] {
      if (std::exchange(opened, true)) return;
      const local_seconds closes = clock.Now() + seconds{3};
      window.OpenWindow(clock, [&] { return clock.Now() < closes; });
    });
    clock.StartAt(At(D(2026, 11, 20), 18, 0));
    EXPECT_FALSE(runner->RunSequence("test")) << c.what;
    EXPECT_TRUE(opened) << c.what;
    EXPECT_TRUE(trace.empty()) << c.what;
    EXPECT_FALSE(runner->Running()) << c.what;
    for (const std::string& st : window.status) {
      EXPECT_EQ(st.find("Show Running"), std::string::npos) << c.what;
    }
  }
}

// A stop request while a sequence played on its own ("/test=") rests after a bad file or
// missing media ends that rest within the slice it came in, also when it comes from a window
// open over the rest (closing the program closes such a window first). The request is over
// once the call has returned: the next sequence plays.
TEST_F(RunLoop, AStopEndsTheSkipRestOfASequencePlayedOnItsOwn) {
  struct Case {
    const char* what;
    bool bad_file;
    bool under_window;
  } cases[] = {{"bad file", true, false},
               {"missing media", false, false},
               {"bad file, a window open", true, true},
               {"missing media, a window open", false, true}};
  for (const Case& c : cases) {
    SetUp();
    trace.clear();
    engine.unloadable.clear();
    media.missing.clear();
    (c.bad_file ? engine.unloadable : media.missing) = {"test"};
    engine.seconds_of = {{"a", 60}, {"test", 60}};
    int sleeps = 0;
    std::optional<nanoseconds> stopped_at;
    auto stop = [&] {
      stopped_at = clock.mono.Now();
      runner->Stop();
    };
    clock.OnSleep([&] {
      if (++sleeps != 2) return;  // the rest's second slice
      if (!c.under_window) return stop();
      const nanoseconds opened = clock.mono.Now();
      window.OpenWindow(clock, [&] {
        if (!stopped_at && clock.mono.Now() - opened >= milliseconds{150}) stop();
        return !stopped_at;
      });
    });
    clock.StartAt(At(D(2026, 11, 20), 12, 0));
    EXPECT_FALSE(runner->RunSequence("test")) << c.what;
    const nanoseconds returned = clock.mono.Now();
    clock.OnSleep(nullptr);
    ASSERT_TRUE(stopped_at) << c.what;
    EXPECT_LT(returned - *stopped_at, milliseconds{200}) << c.what << ": the rest went on";
    EXPECT_TRUE(window.up.empty()) << c.what;
    EXPECT_FALSE(runner->StopRequested()) << c.what;
    EXPECT_TRUE(runner->RunSequence("a")) << c.what;
    EXPECT_EQ(trace, (std::vector<std::string>{"12:00:00 a"})) << c.what;
  }
}

TEST_F(RunLoop, StandbyBetweenShowsAndClosedAtShowStart) {
  store->Put(Item("SHOW", 18 * 60, 18 * 60 + 2));
  store->SaveList("SHOW", {"a"});
  engine.seconds_of = {{"a", 200}};
  runner->Settings().standby_playlist = "/music/standby.m3u";
  clock.StartAt(At(D(2026, 11, 20), 17, 59, 50));
  RunUntil(At(D(2026, 11, 20), 18, 0, 1));
  ASSERT_GE(standby.calls.size(), 2u);
  EXPECT_EQ(standby.calls[0], "url /music/standby.m3u");
  EXPECT_EQ(standby.calls[1], "close");
  EXPECT_EQ(std::count(window.sub.begin(), window.sub.end(), "Running Non-Show Standby Playlist"), 1);
  EXPECT_EQ(trace, (std::vector<std::string>{"18:00:00 a"}));
}

TEST_F(RunLoop, MissingMediaDamagedMediaAndUnloadableSequencesAreSkipped) {
  store->Put(Item("SHOW", 18 * 60, 18 * 60 + 3));
  store->SaveList("SHOW", {"gone", "broken", "damaged", "a"});
  engine.seconds_of = {{"a", 60}, {"gone", 60}, {"damaged", 60}};
  engine.unloadable = {"broken"};
  media.missing = {"gone"};
  media.damaged = {"damaged"};
  clock.StartAt(At(D(2026, 11, 20), 18, 0));
  RunUntil(At(D(2026, 11, 20), 18, 3));
  // Each skip waits 2 s; a plays after the three skips each round, and the loop goes on.
  EXPECT_EQ(trace, (std::vector<std::string>{"18:00:06 a", "18:01:12 a", "18:02:18 a"}));
  EXPECT_FALSE(runner->Running());
  EXPECT_NE(std::find(window.sub.begin(), window.sub.end(),
                      "An AV file for 'gone' could not be located.  This sequence will be skipped."),
            window.sub.end());
  // One line per bad sequence and show, naming it and why, however often the show loops.
  auto lines_with = [&](const std::string& part) {
    return std::count_if(window.log.begin(), window.log.end(),
                         [&](const std::string& l) { return l.find(part) != std::string::npos; });
  };
  EXPECT_EQ(lines_with("Media of gone missing"), 1);
  EXPECT_EQ(lines_with("Media of damaged could not be prepared"), 1);
  EXPECT_EQ(lines_with("could not be converted"), 1);
  EXPECT_EQ(lines_with("Sequence broken could not be loaded"), 1);
}

TEST_F(RunLoop, EmptyListWaitsInsteadOfSpinning) {
  store->Put(Item("SHOW", 18 * 60, 18 * 60 + 1));
  clock.StartAt(At(D(2026, 11, 20), 18, 0));
  int sleeps = 0;
  clock.OnSleep([&] {
    ++sleeps;
    if (clock.Now() >= At(D(2026, 11, 20), 18, 1)) runner->Stop();
  });
  runner->Start();
  EXPECT_LT(sleeps, 400);  // the show's minute in 200 ms steps, not a spin of 1 ms rounds
}

TEST_F(RunLoop, HeartbeatOffExactlyAroundPlayback) {
  store->Put(Item("SHOW", 18 * 60, 18 * 60 + 1));
  store->SaveList("SHOW", {"a"});
  engine.seconds_of = {{"a", 60}};
  window.trace = &trace;
  clock.StartAt(At(D(2026, 11, 20), 18, 0));
  RunUntil(At(D(2026, 11, 20), 18, 1));
  EXPECT_EQ(trace, (std::vector<std::string>{"hb on", "hb off", "18:00:00 a", "hb on", "hb off"}));
}

TEST_F(RunLoop, VideoSequencesRenderTheCachedVideoAndAudioKeepsTheWindow) {
  store->Put(Item("SHOW", 18 * 60, 18 * 60 + 2));
  store->SaveList("SHOW", {"song", "film"});
  engine.seconds_of = {{"song", 60}, {"film", 60}};
  engine.av_of = {{"film", "/m/film.WMV"}, {"song", "/m/song.mp3"}};
  clock.StartAt(At(D(2026, 11, 20), 18, 0));
  RunUntil(At(D(2026, 11, 20), 18, 2));
  EXPECT_TRUE(runner->ShowHasVideo());
  const std::vector<std::string> want = {"show", "show", "render /cache/song.wav", "render /cache/film.avi", "show"};
  EXPECT_EQ(std::vector<std::string>(video.calls.begin(), video.calls.begin() + 5), want);
}

TEST_F(RunLoop, SeamlessLoadsEachPathOnceAndReplaysTheSameBytes) {
  auto it = Item("SHOW", 18 * 60, 18 * 60 + 4);
  it.seamless = true;
  it.open_sequence = "a";
  store->Put(it);
  store->SaveList("SHOW", {"a", "A"});  // differing in case: two files on Linux
  engine.seconds_of = {{"a", 60}, {"A", 61}};
  std::vector<std::vector<uint8_t>> written;
  engine.on_play = [&](const std::string&) {
    written.push_back(app::ReadFileBytes(dir / "composed.tmp"));
  };
  clock.StartAt(At(D(2026, 11, 20), 18, 0));
  RunUntil(At(D(2026, 11, 20), 18, 4));
  EXPECT_EQ(engine.loads["a"], 1);
  EXPECT_EQ(engine.loads["A"], 1);
  ASSERT_GE(written.size(), 3u);
  EXPECT_EQ(written[0], written[1]);  // opener a, then entry a
  EXPECT_EQ(written[0].size(), 81u);  // the partial tail kept byte for byte
  EXPECT_NE(written[1], written[2]);
  EXPECT_EQ(engine.resets, 1);
}

// Sets the process's time zone for one test.
class ZoneScope {
 public:
  explicit ZoneScope(const char* tz) {
    if (const char* v = std::getenv("TZ")) old_ = v;
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  ~ZoneScope() {
    if (old_) ::setenv("TZ", old_->c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
  }

 private:
  std::optional<std::string> old_;
};

sys_seconds Utc(Day d, int h, int m) { return sys_seconds{d.time_since_epoch()} + hours{h} + minutes{m}; }

TEST(Zone, WallTimesToInstantsAcrossDaylightSaving) {
  struct Case { const char* tz; Day day; int h, m; sys_seconds want; const char* what; } cases[] = {
      {"Europe/Berlin", D(2026, 11, 20), 18, 0, Utc(D(2026, 11, 20), 17, 0), "winter"},
      {"Europe/Berlin", D(2026, 7, 1), 18, 0, Utc(D(2026, 7, 1), 16, 0), "summer"},
      // Skipped by the spring change: the change itself, when the clock jumps past it.
      {"Europe/Berlin", D(2027, 3, 28), 2, 30, Utc(D(2027, 3, 28), 1, 0), "spring gap"},
      // Shown twice in autumn: the first time.
      {"Europe/Berlin", D(2026, 10, 25), 2, 30, Utc(D(2026, 10, 25), 0, 30), "autumn repeat"},
      {"America/New_York", D(2027, 3, 14), 2, 30, Utc(D(2027, 3, 14), 7, 0), "spring gap"},
      {"America/New_York", D(2026, 11, 1), 1, 30, Utc(D(2026, 11, 1), 5, 30), "autumn repeat"},
      {"UTC", D(2026, 11, 1), 1, 30, Utc(D(2026, 11, 1), 1, 30), "no daylight saving"},
  };
  for (const auto& c : cases) {
    ZoneScope zone(c.tz);
    EXPECT_EQ(ToInstant(At(c.day, c.h, c.m)), c.want) << c.tz << " " << c.what;
  }
  ZoneScope zone("Europe/Berlin");
  // The repeated hour reads the same wall time from two instants an hour apart.
  EXPECT_EQ(ToLocal(Utc(D(2026, 10, 25), 0, 30)), At(D(2026, 10, 25), 2, 30));
  EXPECT_EQ(ToLocal(Utc(D(2026, 10, 25), 1, 30)), At(D(2026, 10, 25), 2, 30));
  EXPECT_EQ(InstantsShowing(At(D(2026, 10, 25), 2, 30)),
            (std::vector<sys_seconds>{Utc(D(2026, 10, 25), 0, 30), Utc(D(2026, 10, 25), 1, 30)}));
  EXPECT_EQ(InstantsShowing(At(D(2027, 3, 28), 2, 30)), std::vector<sys_seconds>{Utc(D(2027, 3, 28), 1, 0)});
}

// A night show that spans a daylight-saving change plays as long as the wall clock says.
TEST_F(RunLoop, ShowEndFollowsTheWallClockAcrossDaylightSaving) {
  ZoneScope zone("Europe/Berlin");
  struct Case { Day night; int start, end; std::vector<std::string> want; const char* what; } cases[] = {
      // Autumn: 02:00 to 03:00 comes twice, so the night holds two more rounds.
      {D(2026, 10, 24), 23 * 60, 4 * 60,
       {"23:00:00 a", "23:30:00 a", "00:00:00 a", "00:30:00 a", "01:00:00 a", "01:30:00 a",
        "02:00:00 a", "02:30:00 a", "02:00:00 a", "02:30:00 a", "03:00:00 a", "03:30:00 a",
        "04:00:00 close"},
       "autumn"},
      // Spring: the clock jumps from 02:00 to 03:00; an end at 02:30 is reached by that jump.
      {D(2027, 3, 27), 22 * 60, 2 * 60 + 30,
       {"22:00:00 a", "22:30:00 a", "23:00:00 a", "23:30:00 a", "00:00:00 a", "00:30:00 a",
        "01:00:00 a", "01:30:00 a", "03:00:00 close"},
       "spring"},
  };
  for (const auto& c : cases) {
    trace.clear();
    auto it = Item("NIGHT", c.start, c.end);
    it.start_date = c.night;
    it.end_date = c.night;
    it.close_sequence = "close";
    store->Put(it);
    store->SaveList("NIGHT", {"a"});
    engine.seconds_of = {{"a", 30 * 60}, {"close", 60}};
    clock.StartAt(At(c.night, c.start / 60, c.start % 60) - seconds{10});
    // Stop at the first sleep five minutes after the closer began.
    clock.OnSleep([&] {
      if (!trace.empty() && trace.back().ends_with("close") && !runner->StopRequested()) runner->Stop();
    });
    runner->Start();
    EXPECT_EQ(trace, c.want) << c.what;
  }
}

// When the autumn change repeats an hour, a show inside that hour plays once, and ends at its
// end time's showing still to come when it starts in the second pass of the hour.
TEST_F(RunLoop, ShowInTheRepeatedHourPlaysOnce) {
  ZoneScope zone("Europe/Berlin");
  struct Case { sys_seconds start; std::vector<std::string> want; const char* what; } cases[] = {
      {Utc(D(2026, 10, 25), 0, 10), {"02:15:00 a", "02:25:00 a", "02:35:00 a"}, "from 02:10 summer time"},
      {Utc(D(2026, 10, 25), 1, 20), {"02:20:00 a", "02:30:00 a", "02:40:00 a"}, "from 02:20 winter time"},
  };
  for (const auto& c : cases) {
    trace.clear();
    runner = std::make_unique<ShowRunner>(ShowRunner::Ports{
        store.get(), &clock, &window, &standby, &video, &engine, &media, dir});
    auto it = Item("REPEAT", 2 * 60 + 15, 2 * 60 + 45);
    it.start_date = D(2026, 10, 25);
    it.end_date = D(2026, 10, 25);
    store->Put(it);
    store->SaveList("REPEAT", {"a"});
    engine.seconds_of = {{"a", 10 * 60}};
    clock.SetInstant(c.start);
    // Stop once the second 02:50 (winter time) has passed: an instant, as the wall time repeats.
    // Idle passes count a second each here, so the hour passes in moments.
    const sys_seconds end = Utc(D(2026, 10, 25), 1, 50);
    clock.mono.OnSleep([&](int64_t from, int64_t to) {
      if (to - from == 1'000'000) clock.mono.AdvanceNs(1'000'000'000 - to % 1'000'000'000);
      if (clock.Instant() >= end && !runner->StopRequested()) runner->Stop();
    });
    runner->Start();
    EXPECT_EQ(trace, c.want) << c.what;
  }
}

// Each stop of the run loop is told once in the log, with what stopped it and where the run
// stood; a sequence that plays tells its stop itself, and a second stop tells nothing more.
TEST_F(RunLoop, AStopIsLoggedOnceWithItsCauseAndWhereTheRunStood) {
  struct Case {
    const char* what;
    bool show_due;  // a show is due at the start; else none is
    bool seamless;
    std::function<void(std::function<void()>)> stop_at;
    std::vector<std::string> want;
  } cases[] = {
      {"between shows", false, false,
       [this](std::function<void()> stop) {
         clock.OnSleep([this, stop] {
           if (clock.Now() >= At(D(2026, 11, 20), 17, 0, 5) && !runner->StopRequested()) stop();
         });
       },
       {"Scheduler: stopped by SIGTERM between shows at 17:00:05"}},
      {"while the show is prepared", true, true,
       [this](std::function<void()> stop) { engine.during_load["a"] = stop; },
       {"Scheduler: stopped by SIGTERM during the show \"Show SHOW\", while it was prepared at 18:00:00"}},
      {"between its sequences (a skipped one rests)", true, false,
       [this](std::function<void()> stop) {
         media.missing = {"a"};
         clock.OnSleep([this, stop] {
           if (!runner->StopRequested()) stop();
         });
       },
       {"Media of a missing; sequence skipped",
        "Scheduler: stopped by SIGTERM during the show \"Show SHOW\", between its sequences at 18:00:00"}},
      {"while a sequence plays", true, false,
       [this](std::function<void()> stop) { engine.on_play = [stop](const std::string&) { stop(); }; },
       {"Playback: The run was stopped by SIGTERM"}},
  };
  for (const Case& c : cases) {
    SetUp();
    trace.clear();
    window.log.clear();
    engine.on_play = nullptr;
    media.missing.clear();
    if (c.show_due) {
      auto it = Item("SHOW", 18 * 60, 19 * 60);
      it.seamless = c.seamless;
      store->Put(it);
      store->SaveList("SHOW", {"a"});
      engine.seconds_of = {{"a", 60}};
    }
    // A second stop (File > Exit after the signal) while the first is under way adds nothing.
    c.stop_at([this] {
      runner->Stop("SIGTERM");
      runner->Stop("File > Exit");
    });
    clock.StartAt(c.show_due ? At(D(2026, 11, 20), 18, 0) : At(D(2026, 11, 20), 17, 0));
    runner->Start();
    EXPECT_EQ(window.log, c.want) << c.what;
    EXPECT_FALSE(runner->Running()) << c.what;
    clock.OnSleep(nullptr);
  }
  // A stop with no run going (the Stop button of a stopped scheduler) tells nothing.
  window.log.clear();
  runner->Stop("the Stop button");
  EXPECT_TRUE(window.log.empty());
}

}  // namespace
}  // namespace velkin::scheduler
