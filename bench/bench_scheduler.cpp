// The scheduler's two costs that run beside a show or a quiet evening:
// - BM_WaitingBetweenShows: the run loop waiting between passes in the message loop, as the
//   main window has it, with a 1,000-item store and a standby playlist on the null audio output,
//   as process CPU time over 60 s of wall time ("cpu_of_one_core", at most 0.05 wanted).
// - BM_RepaintMonth: the calendar drawn for a month holding 500 items, at the window's size, as
//   it can run inside a show's pumping (median at most 14.5 ms, one lights frame).

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "bench/bench_support.h"
#include "platform/app/app_paths.h"
#include "platform/forms/message_pump.h"
#include "platform/forms/scripted_dialog_service.h"
#include "scheduler/frm_main.h"
#include "scheduler/program_ports.h"
#include "scheduler/show_runner.h"

namespace {
namespace fs = std::filesystem;
using namespace std::chrono;
using namespace velkin::scheduler;

using bench::ProcessCpuSeconds;

const fs::path& Home() { return bench::ProcessHome("velkin-bench"); }

// A store of `count` items, none due today, spread over the season.
void Fill(ScheduleStore& store, int count, Day from) {
  for (int i = 0; i < count; ++i) {
    ScheduleItem it;
    it.key = "K" + std::to_string(i);
    it.show_name = "Show number " + std::to_string(i);
    it.start_date = from + days{i % 28};
    it.end_date = it.start_date + days{i % 3};
    it.days.fill(true);
    it.start_minute = (i % 24) * 60;
    it.end_minute = it.start_minute + 30;
    store.Put(it);
  }
}

struct QuietWindow : ShowWindow {
  std::function<void()> pump;
  void SetStatus(std::string_view) override {}
  void SetSubStatus(std::string_view) override {}
  void SetStartEnabled(bool) override {}
  void SetStopEnabled(bool) override {}
  void SetHeartbeatTimerEnabled(bool) override {}
  void SetErrorLocation(std::string_view) override {}
  void DoEvents() override { pump(); }
  void WaitForEvents(SchedulerClock&, int32_t ms) override {
    velkin::forms::WaitForEvents(ms);
    pump();
  }
  void Log(std::string_view) override {}
};

struct NoEngine : SequenceEngine {
  LoadedSequence Load(const std::string&) override { return {}; }
  std::string ReadAvFile(const std::string&) override { return {}; }
  void Play(const LoadedSequence&) override {}
};
struct NoMedia : MediaCache {
  bool CheckSequenceMedia(const std::string&, bool) override { return false; }
  fs::path CachedAudio(const std::string&) override { return {}; }
  fs::path CachedVideo(const std::string&) override { return {}; }
};

void BM_WaitingBetweenShows(benchmark::State& state) {
  setenv("VELKIN_AUDIO_OUTPUT", "null", 1);
  const fs::path dir = Home() / "waiting";
  fs::remove_all(dir);
  ScheduleStore store(dir / "Shows");
  store.Load();
  // The items lie in the past year: every pass filters all of them and finds nothing due.
  Fill(store, 1000, sys_days{year{2020} / 11 / 1});
  const fs::path playlist = dir / "standby.m3u";
  std::ofstream(playlist) << "#EXTM3U\n";
  SystemSchedulerClock clock;
  ProgramStandbyPlayer standby;
  NullVideoWindow video;
  NoEngine engine;
  NoMedia media;
  QuietWindow window;
  ShowRunner runner({&store, &clock, &window, &standby, &video, &engine, &media, dir});
  runner.Settings().standby_playlist = playlist.string();
  const double wall = static_cast<double>(state.range(0));
  for (auto _ : state) {
    const auto end = steady_clock::now() + duration<double>(wall);
    window.pump = [&] {
      if (steady_clock::now() >= end && !runner.StopRequested()) runner.Stop();
    };
    const double cpu0 = ProcessCpuSeconds();
    const auto t0 = steady_clock::now();
    runner.Start();
    const double spent = duration<double>(steady_clock::now() - t0).count();
    state.counters["cpu_of_one_core"] = (ProcessCpuSeconds() - cpu0) / spent;
  }
}
BENCHMARK(BM_WaitingBetweenShows)->Arg(60)->Iterations(1)->Unit(benchmark::kSecond);

void BM_RepaintMonth(benchmark::State& state) {
  auto dialogs = std::make_shared<velkin::forms::ScriptedDialogService>();
  velkin::forms::ScopedDialogService scope(dialogs);
  Home();
  frmMain f(StartOptions{});
  f.Show();
  // The window's size on a 1600 x 1000 screen, as it opens there.
  f.Move(600, 600, 21600, 13500 - 500);
  f.Store().Clear();
  Fill(f.Store(), 500, sys_days{year{2026} / 12 / 1});
  f.ShowMonth(2026, 12);
  for (auto _ : state) f.Repaint();
  f.Unload();
}
BENCHMARK(BM_RepaintMonth)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  Home();
  QApplication app(argc, argv);
  return bench::RunAndRemove(argc, argv, Home());
}
