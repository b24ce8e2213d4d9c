#pragma once

// A playback host without a window: a scripted media clock, recorded window calls, and a pump
// that lets a test act between passes (move the media, press Stop, press Space).

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/timing/manual_clock.h"
#include "tests/support/temp_home.h"
#include "vavoviruv/playback/output_transport.h"
#include "vavoviruv/playback/playback_engine.h"
#include "vavoviruv/playback/program_launcher.h"

namespace modPlayback::test {

// Media whose position the test sets; running from Run until Stop (or until it refuses to run).
class ScriptedMedia : public MediaClock {
 public:
  void Run() override {
    ++runs;
    running = starts;
    ended_by_itself = false;
  }
  void Stop() override {
    ++stops;
    running = false;
  }
  int32_t GetState(int32_t timeout_ms) override {
    ++state_queries;
    // A media that never starts makes the caller wait out its time each time it asks.
    if (!running && clock) clock->AdvanceNs(int64_t{timeout_ms} * 1'000'000);
    return running ? kMediaRunning : 0;
  }
  double CurrentPosition() override { return position; }
  void SetCurrentPosition(double seconds) override {
    position = seconds;
    seeks.push_back(seconds);
  }
  void SetStopTime(double seconds) override { stop_time = seconds; }
  bool EndedByItself() override { return ended_by_itself; }
  // The media reaches its stop time, or its own end first: no Stop from anywhere.
  void End() {
    running = false;
    ended_by_itself = true;
    position = stop_time < 0 ? length : std::min(stop_time, length);
  }

  void SetSample(int64_t sample) { position = static_cast<double>(sample) / kSamplesPerSecond; }

  bool starts = true;  // false: Run never makes it run
  bool running = false;
  bool ended_by_itself = false;
  double position = 0;
  double stop_time = -1;
  double length = 1e9;  // seconds of media: a song may end before the stop time
  int runs = 0, stops = 0, state_queries = 0;
  std::vector<double> seeks;
  velkin::timing::ManualClock* clock = nullptr;
};

class FakeHost : public PlaybackHost {
 public:
  PlaybackState& Playback() override { return state; }
  MediaClock& Media() override { return media; }
  DisplaySteps& Display() override { return display ? *display : PlaybackHost::Display(); }
  velkin::transport::MMCommArray& oSerialCOM() override { return controls; }
  bool HandsInWindow() const override { return window; }
  bool SpaceMayStop() const override { return editor; }
  int16_t SpaceKeyState() override {
    const int16_t s = space;
    space = 0;
    return s;
  }
  bool IsForeground() const override { return foreground; }
  bool HeartbeatTimerEnabled() const override { return heartbeat_timer; }
  void SetHeartbeatTimerEnabled(bool on) override { heartbeat_timer = on; }
  int32_t Width() const override { return 12000; }
  int32_t Height() const override { return 9000; }
  void SetFocus() override { ++focus_calls; }
  void SetTimeLabel(std::string_view text) override { time_label = text; }
  void SetVideoVisible(bool visible) override { video_visible = visible; }
  void RestoreSavedView() override { ++view_restores; }
  void DoEvents() override {
    ++pumps;
    if (on_pump) on_pump();
  }
  void Sleep(int32_t ms) override {
    sleeps.push_back(ms);
    if (clock) clock->AdvanceNs(int64_t{ms} * 1'000'000);
  }
  // The pass a run keeps going under windows, while the run holds the handle.
  std::shared_ptr<void> PassUnderWindows(std::function<void()> pass) override {
    under_windows = std::move(pass);
    struct Handle {
      explicit Handle(FakeHost* h) : host(h) {}
      ~Handle() { host->under_windows = nullptr; }
      FakeHost* host;
    };
    return std::make_shared<Handle>(this);
  }
  // The view restores (the close-down) done when a run reports it ended under a window.
  void RunEndedUnderWindow() override { ended_under_window.push_back(view_restores); }
  void ResetApp() override {}
  void SetSubStatus(std::string_view text) override { sub_statuses.emplace_back(text); }
  std::optional<std::string> SubStatus() const override {
    return sub_statuses.empty() ? std::string() : sub_statuses.back();
  }
  void SetDocumentAutoRefresh(bool) override {}
  int32_t UndoCount() const override { return 0; }
  void Undo() override {}

  PlaybackState state;
  ScriptedMedia media;
  DisplaySteps* display = nullptr;
  velkin::transport::MMCommArray controls;
  velkin::timing::ManualClock* clock = nullptr;
  bool window = true;
  bool editor = true;
  bool foreground = true;
  int16_t space = 0;
  bool heartbeat_timer = true;
  int focus_calls = 0, view_restores = 0, pumps = 0;
  std::string time_label;
  bool video_visible = false;
  std::vector<int32_t> sleeps;
  std::function<void()> on_pump;
  std::function<void()> under_windows;
  std::vector<int> ended_under_window;
  std::vector<std::string> sub_statuses;
};

struct Datagram {
  int32_t port;
  std::vector<uint8_t> bytes;
  std::chrono::steady_clock::time_point at;
};

// Keeps every datagram of every socket, in sending order.
class CapturingTransport : public OutputTransport {
 public:
  std::unique_ptr<DatagramSocket> Open(int32_t port) override {
    ++opened;
    return std::make_unique<Socket>(*this, port);
  }
  std::vector<Datagram> To(int32_t port) const {
    std::vector<Datagram> out;
    for (const Datagram& d : sent) {
      if (d.port == port) out.push_back(d);
    }
    return out;
  }
  std::vector<Datagram> sent;
  int opened = 0;

 private:
  class Socket : public DatagramSocket {
   public:
    Socket(CapturingTransport& owner, int32_t port) : owner_(owner), port_(port) {}
    bool Send(std::span<const uint8_t> d) override {
      owner_.sent.push_back({port_, {d.begin(), d.end()}, std::chrono::steady_clock::now()});
      return true;
    }

   private:
    CapturingTransport& owner_;
    int32_t port_;
  };
};

// Records what would be started; servers give a notice only when the test asks for one.
class RecordingLauncher : public ProgramLauncher {
 public:
  bool StartServer(const std::string& program, const std::vector<std::string>& args,
                   velkin::process::ReadyNotice& notice) override {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    started.push_back(argv);
    if (launches && !launches(program)) return false;
    latest = argv;
    starts[argv] = ++processes;
    if (give_notice) give_notice(notice);
    return true;
  }
  // Allowed while stopping; its notice is given as any start's. Handles count from 1.
  int64_t StartServerForOffs(const std::string& program, const std::vector<std::string>& args,
                             velkin::process::ReadyNotice& notice) override {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    offs_started.push_back(argv);
    latest = argv;
    starts[argv] = ++processes;
    if (give_notice) give_notice(notice);
    return static_cast<int64_t>(offs_started.size());
  }
  void EndServer(int64_t handle) override { ended.push_back(handle); }
  bool StartStopper(const std::vector<std::string>&, std::function<void(int32_t)>) override {
    return true;
  }
  bool StopperRunning() const override { return stopper_running && stopper_running(); }
  bool Stopping() const override { return stopping; }
  ServerEnd LastEnd(const std::string& program,
                    const std::vector<std::string>& args) const override {
    return last_end ? last_end(program, args) : ServerEnd::kUnknown;
  }
  // Each start launched is a process of its own, numbered from 1.
  uint64_t LastStart(const std::string& program,
                     const std::vector<std::string>& args) const override {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto found = starts.find(argv);
    return found == starts.end() ? 0 : found->second;
  }
  bool ServerLive(int32_t port) const override { return live && live(port); }
  uint64_t StoppersStarted() const override { return stoppers_started; }
  std::optional<AdapterSeen> AdapterAttached(const std::string& serial) const override {
    if (seen) return seen(serial);
    if (!attached) return std::nullopt;
    return attached(serial) ? AdapterSeen::kAttached : AdapterSeen::kMissing;
  }

  std::vector<std::vector<std::string>> started;
  std::vector<std::vector<std::string>> offs_started;  // started at a stop for its offs
  std::vector<std::string> latest;                      // the latest launched, either way
  std::vector<int64_t> ended;                           // offs servers ended, by handle
  std::map<std::vector<std::string>, uint64_t> starts;  // each command line's latest process
  uint64_t processes = 0;
  std::function<ServerEnd(const std::string&, const std::vector<std::string>&)> last_end;
  std::function<void(velkin::process::ReadyNotice&)> give_notice;
  std::function<bool(const std::string& program)> launches;  // unset: every program launches
  std::function<bool()> stopper_running;
  std::function<bool(int32_t)> live;
  std::function<bool(const std::string&)> attached;                    // unset: cannot be told
  std::function<std::optional<AdapterSeen>(const std::string&)> seen;  // set: rules over attached
  uint64_t stoppers_started = 0;
  bool stopping = false;  // a stop signal has arrived
};

// An engine over the fakes, logging into a list.
struct EngineFixture {
  EngineFixture() {
    PlaybackServices s;
    s.transport = transport;
    s.launcher = launcher;
    s.clock = clock;
    s.log = [this](const std::string& line) { log.push_back(line); };
    s.adapter_file = adapter_file;
    engine = std::make_unique<PlaybackEngine>(s);
    engine->Ports().SetControls(&host.controls);
    host.clock = clock.get();
    host.media.clock = clock.get();
  }
  std::shared_ptr<CapturingTransport> transport = std::make_shared<CapturingTransport>();
  std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
  std::shared_ptr<velkin::timing::ManualClock> clock = std::make_shared<velkin::timing::ManualClock>();
  std::filesystem::path adapter_file = velkin::test::FreshDir("adapters") / "ftdinets.dat";
  std::vector<std::string> log;
  FakeHost host;
  std::unique_ptr<PlaybackEngine> engine;
};

}  // namespace modPlayback::test
