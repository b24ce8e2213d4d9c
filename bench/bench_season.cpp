// A season left alone, in simulated hours: the scheduler's run loop on its clock seam driven by
// a manual clock, so that each wait between passes costs no real time and an hour passes in
// seconds.
// Everything else is the program's own: the schedule store, the error handler's trace, the Qt
// message pump, the data model's load of a sequence file and the playback engine sending to
// loopback sockets for two serial networks and the DMX universe behind virtual adapters (their
// servers are left out: a launcher only notes them).
// Per simulated hour the process's resident memory and its CPU time are read:
// - "mb_per_hour_after_first": the largest growth of resident memory in any hour after the
//   first, at most 1 wanted;
// - "cpu_of_one_core": CPU seconds per simulated second, the pass work of the loop, which waits
//   kIdleWaitMs between passes while no show runs (the waits themselves cost nothing here); at
//   most 0.03 wanted while waiting.
// BM_SeasonWaiting waits with an empty program folder; BM_SeasonLoopingShow loops a 20 s show.
// The show sends to the servers' fixed ports: it holds the machine-wide lock on them while it
// runs, and is skipped while another program's servers hold them.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "data_model/file.h"
#include "data_model/recordset.h"
#include "platform/timing/manual_clock.h"
#include "scheduler/program_ports.h"
#include "scheduler/show_runner.h"
#include "tests/scheduler/schedule_fixture.h"
#include "tests/support/service_ports.h"
#include "tests/vavoviruv/playback/show_fixture.h"
#include "transport/adapter_assignment_file.h"
#include "vavoviruv/common/mod_error_handler.h"

namespace {
namespace fs = std::filesystem;
using namespace std::chrono;
using namespace velkin::scheduler;
using velkin::timing::ManualClock;

using bench::ProcessCpuSeconds;

const fs::path& Home() { return bench::ProcessHome("velkin-bench-season"); }

double ResidentMb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

// The main window as the run loop sees it: the trace and the message pump are the program's.
struct ProgramLikeWindow : ShowWindow {
  void SetStatus(std::string_view) override {}
  void SetSubStatus(std::string_view) override {}
  void SetStartEnabled(bool) override {}
  void SetStopEnabled(bool) override {}
  void SetHeartbeatTimerEnabled(bool) override {}
  void SetErrorLocation(std::string_view label) override { modErrorHandler::TraceStep(label); }
  void DoEvents() override { QCoreApplication::processEvents(); }
  void Log(std::string_view) override {}
};

struct NoStandby : StandbyPlayer {
  void SetUrl(const std::string&) override {}
  int32_t PlayState() override { return 0; }
  void Close() override {}
};

struct CachedMedia : MediaCache {
  bool CheckSequenceMedia(const std::string&, bool) override { return true; }
  fs::path CachedAudio(const std::string& av) override { return av; }
  fs::path CachedVideo(const std::string& av) override { return av; }
};

// The servers would write to virtual adapters; here they are only noted as started.
struct NotingLauncher : modPlayback::ProgramLauncher {
  int started = 0;
  bool StartServer(const std::string&, const std::vector<std::string>&,
                   velkin::process::ReadyNotice&) override {
    ++started;
    return true;
  }
  bool StartStopper(const std::vector<std::string>&, std::function<void(int32_t)>) override {
    return true;
  }
  bool StopperRunning() const override { return false; }
};

// Media that runs on the manual clock.
class SimulatedMedia : public modPlayback::MediaClock {
 public:
  explicit SimulatedMedia(ManualClock& clock) : clock_(clock) {}
  void Run() override {
    base_ns_ = clock_.NowNs();
    running_ = true;
  }
  void Stop() override {
    base_ = CurrentPosition();
    running_ = false;
  }
  int32_t GetState(int32_t) override {
    if (running_ && CurrentPosition() >= stop_) Stop();
    return running_ ? modPlayback::kMediaRunning : 1;
  }
  double CurrentPosition() override {
    if (!running_) return base_;
    return std::min(stop_, base_ + static_cast<double>(clock_.NowNs() - base_ns_) / 1e9);
  }
  void SetCurrentPosition(double seconds) override {
    base_ = seconds;
    base_ns_ = clock_.NowNs();
  }
  void SetStopTime(double seconds) override { stop_ = seconds; }

 private:
  ManualClock& clock_;
  int64_t base_ns_ = 0;
  double base_ = 0, stop_ = 0;
  bool running_ = false;
};

// Loads as the program's engine does and plays through the real playback engine.
class SimulatedEngine : public SequenceEngine, public modPlayback::show_test::ShowRunnerHost {
 public:
  SimulatedEngine(std::shared_ptr<ManualClock> clock, std::shared_ptr<NotingLauncher> launcher)
      : ShowRunnerHost(media_), clock_(clock), media_(*clock),
        engine_(modPlayback::PlaybackServices{nullptr, launcher, clock, [](const std::string&) {},
                                              velkin::transport::AdapterAssignmentFile::DefaultPath(),
                                              0, 1000}) {
    engine_.Ports().SetControls(&controls);
    state.OutputMode = modPlayback::kLightsOnly;
  }

  LoadedSequence Load(const std::string& path) override {
    auto file = std::make_shared<VelkinData3::File>();
    LoadedSequence s;
    file->Load(path, VelkinData3::FileTypeFastQVS, &s.composed);
    s.av_file = file->AVFile;
    s.length = file->Length;
    s.document = file;
    return s;
  }
  std::string ReadAvFile(const std::string& path) override {
    VelkinData3::Recordset rs;
    rs.Open(fs::path(path));
    rs.MoveFirst();
    return rs.GetString("avfile");
  }
  void Play(const LoadedSequence& s) override {
    document_ = std::static_pointer_cast<VelkinData3::File>(s.document);
    state.ComposedEvents = modPlayback::MakeComposedShow(ComposedEvents(s.composed));
    state.PlayFromSample = 0;
    state.PlayToSample = s.length;
    state.AVFile = s.av_file;
    state.Channels = document_->Channels().get();
    engine_.PlaybackLoop(*this, true);
  }

  void DoEvents() override { QCoreApplication::processEvents(); }
  void Sleep(int32_t ms) override { clock_->SleepMs(ms); }

 private:
  std::shared_ptr<ManualClock> clock_;
  SimulatedMedia media_;
  modPlayback::PlaybackEngine engine_;
  std::shared_ptr<VelkinData3::File> document_;
};

// A 20 s show on networks 1, 2 and 32, saved as a sequence file.
std::string WriteShow(const fs::path& dir) {
  modPlayback::show_test::AssignNetworks(
      {{"lor1", "BNLOR001", 1}, {"lor2", "BNLOR002", 2}, {"dmx", "BNDMX001", 32}});
  VelkinData3::File show;
  modPlayback::show_test::BuildShow(show, 20);
  show.AVFile = (dir / "song.wav").string();
  const std::string path = (dir / "Short show.qvs").string();
  show.Save(path, VelkinData3::FileTypeQVS);
  return path;
}

// Runs the loop for `hours` simulated hours from `start` and reports the figures.
void RunSeason(benchmark::State& state, ScheduleStore& store, SequenceEngine& engine,
               ManualClock& mono, local_seconds start, int hours) {
  MonotonicSchedulerClock clock(mono, ToInstant(start));
  ProgramLikeWindow window;
  NoStandby standby;
  NullVideoWindow video;
  CachedMedia media;
  ShowRunner runner({&store, &clock, &window, &standby, &video, &engine, &media, Home()});
  std::vector<double> rss;
  double cpu_after_first = 0, cpu_mark = 0;
  int64_t next_hour = 0;
  mono.OnSleep([&](int64_t, int64_t now) {
    if (now < next_hour) return;
    next_hour += int64_t{3600} * 1'000'000'000;
    rss.push_back(ResidentMb());
    const double cpu = ProcessCpuSeconds();
    if (rss.size() > 2) cpu_after_first += cpu - cpu_mark;
    cpu_mark = cpu;
    if (static_cast<int>(rss.size()) > hours && !runner.StopRequested()) runner.Stop();
  });
  for (auto _ : state) {
    next_hour = mono.NowNs() + int64_t{3600} * 1'000'000'000;
    rss.assign(1, ResidentMb());
    cpu_mark = ProcessCpuSeconds();
    // The run loop runs inside a timer handler: one trace level that it never leaves.
    modErrorHandler::TraceEnter();
    runner.Start();
    modErrorHandler::TraceLeave();
  }
  mono.OnSleep(nullptr);
  double worst = 0;
  for (size_t h = 2; h < rss.size(); ++h) worst = std::max(worst, rss[h] - rss[h - 1]);
  state.counters["rss_mb_after_first_hour"] = rss.size() > 1 ? rss[1] : 0;
  state.counters["rss_mb_at_end"] = rss.back();
  state.counters["mb_per_hour_after_first"] = worst;
  state.counters["cpu_of_one_core"] =
      hours > 1 ? cpu_after_first / (3600.0 * static_cast<double>(hours - 1)) : 0;
  state.counters["simulated_hours"] = static_cast<double>(rss.size() - 1);
}

void BM_SeasonWaiting(benchmark::State& state) {
  setenv("VELKIN_AUDIO_OUTPUT", "null", 1);
  const fs::path dir = Home() / "waiting";
  fs::remove_all(dir);
  ScheduleStore store(dir / "Shows");
  store.Load();
  auto mono = std::make_shared<ManualClock>();
  SimulatedEngine engine(mono, std::make_shared<NotingLauncher>());
  // An empty program folder: nothing is ever due.
  RunSeason(state, store, engine, *mono,
            local_days{year{2026} / 11 / 20} + hours{9}, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_SeasonWaiting)->Arg(4)->Iterations(1)->Unit(benchmark::kSecond);

void BM_SeasonLoopingShow(benchmark::State& state) {
  const velkin::test::ServerPorts ports({5506, 5507, 15005});
  if (!ports.Free()) {
    state.SkipWithError(ports.Why().c_str());
    return;
  }
  setenv("VELKIN_AUDIO_OUTPUT", "null", 1);
  const fs::path dir = Home() / "show";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string show = WriteShow(dir);
  ScheduleStore store(dir / "Shows");
  store.Load();
  const ScheduleItem it =
      velkin::test::EveryDay("20261120000000", "All evening", sys_days{year{2026} / 11 / 1},
                             sys_days{year{2027} / 1 / 6}, 1, 23 * 60 + 45);
  store.Put(it);
  store.SaveList(it.key, {show});
  auto mono = std::make_shared<ManualClock>();
  auto launcher = std::make_shared<NotingLauncher>();
  SimulatedEngine engine(mono, launcher);
  RunSeason(state, store, engine, *mono, local_days{year{2026} / 11 / 20} + hours{9},
            static_cast<int>(state.range(0)));
  state.counters["servers_started"] = launcher->started;
}
BENCHMARK(BM_SeasonLoopingShow)->Arg(3)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  Home();
  QCoreApplication app(argc, argv);
  return bench::RunAndRemove(argc, argv, Home());
}
