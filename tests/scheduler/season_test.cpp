// A day and a night of the season, in process: a real store, lists and sequence files on disk,
// the real media check, a recording engine that plays by moving a manual clock on, and a
// recording standby player.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iomanip>
#include <memory>
#include <sstream>

#include "data_model/recordset.h"
#include "platform/forms/scripted_dialog_service.h"
#include "platform/timing/manual_clock.h"
#include "scheduler/media_check.h"
#include "scheduler/show_runner.h"
#include "tests/scheduler/schedule_fixture.h"

namespace velkin::scheduler {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono;

constexpr int32_t kSamplesPerSecond = 44100;

Day D(int y, unsigned m, unsigned d) { return sys_days{year{y} / month{m} / day{d}}; }
local_seconds At(Day d, int h, int m, int s = 0) {
  return local_days{d.time_since_epoch()} + hours{h} + minutes{m} + seconds{s};
}

struct ManualTime {
  timing::ManualClock mono;
};
struct SeasonClock : ManualTime, MonotonicSchedulerClock {
  SeasonClock() : MonotonicSchedulerClock(mono, sys_seconds{}) {}
};

// "Fri 18:00:00".
std::string Stamp(local_seconds t) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  const local_days day = floor<days>(t);
  const hh_mm_ss<seconds> hms(t - day);
  std::ostringstream o;
  o << kDays[weekday(day).c_encoding()] << ' ' << std::setfill('0') << std::setw(2)
    << hms.hours().count() << ':' << std::setw(2) << hms.minutes().count() << ':' << std::setw(2)
    << hms.seconds().count();
  return o.str();
}

struct Window : ShowWindow {
  std::vector<std::string> status, log;
  void SetStatus(std::string_view t) override { status.emplace_back(t); }
  void SetSubStatus(std::string_view) override {}
  void SetStartEnabled(bool) override {}
  void SetStopEnabled(bool) override {}
  void SetHeartbeatTimerEnabled(bool) override {}
  void SetErrorLocation(std::string_view) override {}
  void DoEvents() override {}
  void Log(std::string_view l) override { log.emplace_back(l); }
};

struct Standby : StandbyPlayer {
  SchedulerClock* clock;
  std::vector<std::string>* trace;
  int32_t state = 10;  // ready
  void SetUrl(const std::string&) override {
    trace->push_back(Stamp(clock->Now()) + " standby");
    state = 3;
  }
  int32_t PlayState() override { return state; }
  void Close() override {
    trace->push_back(Stamp(clock->Now()) + " standby off");
    state = 1;
  }
};

// Reads each sequence file for its media and length; playing moves the clock on by the length.
struct Engine : SequenceEngine {
  SeasonClock* clock;
  std::vector<std::string>* trace;
  std::map<std::string, int> loads;
  LoadedSequence Load(const std::string& path) override {
    ++loads[path];
    VelkinData3::Recordset rs;
    rs.Open(fs::path(path));
    rs.MoveFirst();
    LoadedSequence s;
    s.av_file = rs.GetString("AVFile");
    s.length = rs.GetLong("Length");
    s.composed.assign(path.begin(), path.end());
    s.document = std::make_shared<std::string>(path);
    return s;
  }
  std::string ReadAvFile(const std::string& path) override {
    VelkinData3::Recordset rs;
    rs.Open(fs::path(path));
    rs.MoveFirst();
    return rs.GetString("AVFile");
  }
  void Play(const LoadedSequence& s) override {
    const auto& path = *std::static_pointer_cast<std::string>(s.document);
    trace->push_back(Stamp(clock->Now()) + " " + fs::path(path).stem().string());
    clock->mono.Advance(seconds{s.length / kSamplesPerSecond});
  }
};

// The cache holds "<stem>.wav" copies of the media; the media check is the real one.
struct CopyIndex : MediaCacheIndex {
  fs::path folder;
  bool IsMediaCached(const std::string& m) override { return fs::exists(folder / CachedAudioFileName(m)); }
  void CacheMediaFile(const std::string& m) override { fs::copy_file(m, folder / CachedAudioFileName(m)); }
  std::string CachedVideoFileName(const std::string& v) override { return fs::path(v).stem().string() + ".avi"; }
  std::string CachedAudioFileName(const std::string& m) override { return fs::path(m).stem().string() + ".wav"; }
  std::vector<std::string> CacheFileNames() override { return {}; }
};
struct Media : MediaCache {
  CopyIndex index;
  forms::ScriptedDialogService dialogs;
  bool CheckSequenceMedia(const std::string& path, bool prompt) override {
    return scheduler::CheckSequenceMedia(path, prompt, index.folder, index, dialogs, [](std::string_view) {});
  }
  fs::path CachedAudio(const std::string& av) override { return index.folder / index.CachedAudioFileName(av); }
  fs::path CachedVideo(const std::string& av) override { return index.folder / index.CachedVideoFileName(av); }
};

class Season : public ::testing::Test {
 protected:
  fs::path dir = fs::path(::testing::TempDir()) / ("season_" + std::to_string(::getpid()));
  void SetUp() override {
    fs::remove_all(dir);
    fs::create_directories(dir / "Cache");
    fs::create_directories(dir / "Media");
  }
  void TearDown() override { fs::remove_all(dir); }

  // A sequence file whose medium is a real file (unless `media_present` is off).
  std::string Sequence(const std::string& name, int seconds_long, bool media_present = true) {
    const fs::path media = dir / "Media" / (name + ".mp3");
    if (media_present) std::ofstream(media) << "tone " << name;
    return test::WriteSequenceHeader(dir / (name + ".qvs"), name, media.string(), "",
                                     seconds_long * kSamplesPerSecond);
  }
};

ScheduleItem Item(const std::string& key, const std::string& name, int start, int end, Day from, Day to) {
  return test::EveryDay(key, name, from, to, start, end);
}

TEST_F(Season, ADayAndANightPlayAsScheduled) {
  const Day first = D(2026, 11, 1), last = D(2027, 1, 6);
  const Day thursday = D(2026, 11, 19), saturday = D(2026, 11, 21);
  const std::string open = Sequence("open", 120), close = Sequence("close", 60);
  const std::string a = Sequence("a", 3600), b = Sequence("b", 2700), night = Sequence("night", 3000);
  const std::string tune = Sequence("tune", 300), gone = Sequence("gone", 300, false);
  {
    ScheduleStore build(dir / "Shows");
    build.Load();
    auto evening = Item("EVENING", "Evening", 18 * 60, 23 * 60, first, last);
    evening.seamless = true;
    evening.open_sequence = open;
    evening.close_sequence = close;
    build.Put(evening);
    build.SaveList("EVENING", {a, b});
    auto late = Item("LATE", "Late", 22 * 60, 2 * 60, first, last);
    late.days.fill(false);
    late.days[5] = true;
    build.Put(late);
    build.SaveList("LATE", {night});
    // Midnight starts nothing: this one begins a minute later. It and the late show run on
    // Fridays only.
    auto midnight = Item("MIDNIGHT", "Midnight", 0, 30, first, last);
    midnight.days.fill(false);
    midnight.days[5] = true;
    build.Put(midnight);
    build.SaveList("MIDNIGHT", {tune});
    build.Put(Item("NOON", "Lunch", 12 * 60 + 30, 12 * 60 + 45, first, last));
    build.SaveList("NOON", {gone, tune});
    build.Put(Item("XMAS", "Christmas Eve", 19 * 60, 20 * 60, D(2026, 12, 24), D(2026, 12, 24)));
    build.SaveList("XMAS", {tune});
  }
  // The run loop reads the store as the program does: from the files.
  ScheduleStore store(dir / "Shows");
  store.Load();

  std::vector<std::string> trace;
  SeasonClock clock;
  clock.SetInstant(ToInstant(At(thursday, 23, 58)));
  Window window;
  Standby standby;
  standby.clock = &clock;
  standby.trace = &trace;
  NullVideoWindow video;
  Engine engine;
  engine.clock = &clock;
  engine.trace = &trace;
  Media media;
  media.index.folder = dir / "Cache";
  ShowRunner runner({&store, &clock, &window, &standby, &video, &engine, &media, dir});
  runner.Settings().standby_playlist = (dir / "standby.m3u").string();
  // Between shows the loop waits kIdleWaitMs a pass; here each such wait runs to the next whole
  // second, so that a day runs in moments. A show that follows another therefore starts a
  // second after it.
  const local_seconds end = At(saturday, 3, 0);
  clock.mono.OnSleep([&](int64_t from, int64_t to) {
    if (to - from == int64_t{kIdleWaitMs} * 1'000'000) {
      clock.mono.AdvanceNs(1'000'000'000 - to % 1'000'000'000);
    }
    if (clock.Now() >= end && !runner.StopRequested()) runner.Stop();
  });
  runner.Start();

  const std::vector<std::string> want = {
      "Thu 23:58:00 standby",
      "Fri 00:01:00 standby off",  // not at 00:00
      "Fri 00:01:00 tune",         "Fri 00:06:00 tune",         "Fri 00:11:00 tune",
      "Fri 00:16:00 tune",         "Fri 00:21:00 tune",         "Fri 00:26:00 tune",
      "Fri 00:31:01 standby",      // the late show has not begun at 00:31
      "Fri 12:30:00 standby off",  // each round skips the missing medium for 2 s
      "Fri 12:30:02 tune",         "Fri 12:35:04 tune",         "Fri 12:40:06 tune",
      "Fri 12:45:07 standby",
      "Fri 18:00:00 standby off",  "Fri 18:00:00 open",         "Fri 18:02:00 a",
      "Fri 19:02:00 b",            "Fri 19:47:00 a",            "Fri 20:47:00 b",
      "Fri 21:32:00 a",            "Fri 22:32:00 b",            "Fri 23:17:00 close",
      // Due since 22:00, it starts as soon as the evening show ends, and runs past midnight.
      "Fri 23:18:01 night",        "Sat 00:08:01 night",        "Sat 00:58:01 night",
      "Sat 01:48:01 night",        "Sat 02:38:02 standby",
      "Sat 03:00:00 standby off",  // Stop closes the playing standby list
  };
  EXPECT_EQ(trace, want);
  // The seamless show loaded each of its files once, before its opener.
  for (const auto& p : {open, a, b, close}) EXPECT_EQ(engine.loads[p], 1) << p;
  // Skipped every round, logged once for the show.
  EXPECT_EQ(std::count_if(window.log.begin(), window.log.end(),
                          [](const std::string& l) { return l.find("gone.qvs") != std::string::npos; }),
            1);
  EXPECT_TRUE(fs::exists(dir / "Cache" / "tune.wav"));
  EXPECT_EQ(window.status.back(), "Scheduler Stopped");
  EXPECT_FALSE(runner.Running());
}

}  // namespace
}  // namespace velkin::scheduler
