// One playback run: set-up, the loop clocked by the media position, close-down.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "platform/app/app_paths.h"
#include "platform/base/text_codec.h"
#include "transport/adapter_assignment_file.h"
#include "vavoviruv/common/mod_error_handler.h"
#include "vavoviruv/playback/frame_timing.h"
#include "vavoviruv/playback/lights_state.h"
#include "vavoviruv/playback/output_setup.h"
#include "vavoviruv/playback/playback_engine.h"

namespace modPlayback {

PlaybackEngine::PlaybackEngine(PlaybackServices services) : services_(std::move(services)) {
  if (!services_.transport) services_.transport = std::make_shared<LoopbackTransport>();
  if (!services_.launcher) services_.launcher = std::make_shared<InstalledProgramLauncher>();
  if (!services_.clock) services_.clock = velkin::timing::SteadyClock::Shared();
  if (!services_.log) {
    services_.log = [](const std::string& line) { modErrorHandler::AppendLog(line); };
  }
  if (services_.adapter_file.empty()) {
    services_.adapter_file = velkin::transport::AdapterAssignmentFile::DefaultPath();
  }
}

namespace {

// Int(seconds x 88200), kept inside 32 bits. The nudge keeps a position that stands for a whole
// sample from flooring to the one before it through rounding in the product.
int32_t SampleAt(double seconds) {
  const double s = std::floor(seconds * kSamplesPerSecond + 1e-6);
  if (!(s > std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  if (s >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(s);
}

bool IsVideoFile(const std::string& name) {
  if (name.size() < 3) return false;
  const std::string tail = velkin::text::ToLowerAscii(name.substr(name.size() - 3));
  return tail == "avi" || tail == "mpg" || tail == "wmv";
}

// Seeks round down to whole audio frames, so only a position clearly before the start counts.
constexpr double kStartGuardSlack = 0.005;

// " at 14:03:22": the log's lines carry no time of their own.
std::string At() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  char text[16] = "";
  if (localtime_r(&now, &local)) std::strftime(text, sizeof text, " at %H:%M:%S", &local);
  return text;
}

// Tells a stop in the set-up from a set-up that failed.
std::string SetUpStopLine(std::string_view why) {
  return "The run was stopped during its set-up" +
         (why.empty() ? std::string() : " by " + std::string(why) + At());
}

}  // namespace

class PlaybackEngine::Run {
 public:
  Run(PlaybackEngine& engine, PlaybackHost& host, bool keep_ports)
      : engine_(engine),
        host_(host),
        state_(host.Playback()),
        lights_(IsLightsMode(state_.OutputMode)),
        show_(state_.ComposedEvents ? state_.ComposedEvents : std::make_shared<const Events>()),
        events_(*show_),
        media_(host.Media()),
        keep_ports_(keep_ports),
        output_(
            *engine.services_.transport, *engine.services_.launcher,
            [this](std::string_view kind, std::string_view what) { Abandon(kind, what); },
            [this](std::string_view kind, std::string_view line) { Note(kind, line); }) {}

  void Play() {
    modErrorHandler::TraceEnter();
    modErrorHandler::TraceStep("Playback Loop");
    running_ = SetUp();
    if (running_ && !ended_) Loop();
    Finish();
    modErrorHandler::TraceLeave();
  }

  // A command from the pump ends the run before it acts; what the run does after looks at
  // ended_ and sends nothing more.
  bool EndNow(std::string_view why) {
    if (ended_ && finished_) return false;
    if (!finished_) NameStop(why);
    if (!running_ && !finished_) Note("stopped", SetUpStopLine(why));
    Guard("media stop", [&] { media_.Stop(); });
    Guard("video", [&] { host_.SetVideoVisible(false); });
    state_.LoopPlayback = false;
    ended_ = true;
    Finish();
    return true;
  }
  void NameStop(std::string_view why) {
    if (!stopped_by_) stopped_by_ = std::string(why);
  }
  // Not yet playing: the output or the media is being started.
  bool SettingUp() const { return !running_ && !ended_ && !finished_; }

 private:
  // Runs one operation; a failure abandons only that operation.
  template <typename F>
  void Guard(std::string_view kind, F&& operation) {
    try {
      operation();
    } catch (const std::exception& e) {
      Abandon(kind, e.what());
    } catch (...) {
      Abandon(kind, "unknown failure");
    }
  }

  // Silent to the user; each kind goes to the log once per run.
  void Note(std::string_view kind, std::string_view line) {
    if (!logged_.insert(std::string(kind)).second) return;
    try {
      engine_.services_.log("Playback: " + std::string(line));
    } catch (...) {
    }
  }
  // A stop of the running show, once: what stopped it, where the show stood, when. Also one that
  // lands in its last moments, as it reaches its end: the caller counts on this line.
  void LogStop() {
    if (!stopped_by_ || !running_) return;
    double seconds = 0;
    Guard("media position", [&] { seconds = std::max(media_.CurrentPosition(), 0.0); });
    const auto hundredths = static_cast<int64_t>(seconds * 100);
    char position[32];
    std::snprintf(
        position, sizeof position, "%lld:%02lld.%02lld", static_cast<long long>(hundredths / 6000),
        static_cast<long long>(hundredths / 100 % 60), static_cast<long long>(hundredths % 100));
    const std::string by = stopped_by_->empty() ? std::string() : " by " + *stopped_by_;
    const std::string in = state_.PositionIn.empty() ? std::string("the show") : state_.PositionIn;
    Note("stopped", "The run was stopped" + by + " at " + position + " into " + in + "," + At());
  }
  void Abandon(std::string_view kind, std::string_view what) {
    Note(kind, std::string(kind) + " abandoned: " + std::string(what));
  }

  // The engine the run set up with: switching engines mid-run changes the next run.
  bool UsbEngine() const { return usb_; }
  // Where the end guard stops the media: two samples short of the play-to position.
  bool AtEnd(int32_t sample) const { return int64_t{sample} >= int64_t{state_.PlayToSample} - 2; }
  // Played on to the show's own end, not to a range's.
  bool AtShowEnd() const { return reached_end_ && state_.PlayToSample >= state_.ShowEndSample; }
  bool LightsMode() const { return lights_; }

  bool SetUp();
  // The run's close-down, once: from Play, or (`next_may_follow` false) from the window under
  // which its media ended, which holds off the editor's next repetition until it closes.
  void Finish(bool next_may_follow = true) {
    if (finished_) return;
    finished_ = true;
    if (LightsMode()) {
      // Stopped before its end (Stop, Space, a reset, a signal, a window closing), never
      // started, a song shorter than its show, or a range played to its end: nothing may stay
      // lit by what this run sent. Only media that ran on to the show's own end by itself played
      // the show's own close.
      if (!reached_end_) {
        Guard("media end", [&] {
          reached_end_ =
              running_ && media_.EndedByItself() && AtEnd(SampleAt(media_.CurrentPosition()));
        });
      }
      // The networks (32: the DMX universe) whose offs no server was seen to take.
      OutputSession::Offs untaken;
      // Played to its end with the editor's repeat on: the next repetition follows at once and
      // sets every circuit as the show has it at its start. An all-off between the two would
      // blink the lights dark at each repetition; what this one lit goes off with the stop of a
      // later one, or at the end of one played without the repeat.
      const bool repeats = next_may_follow && reached_end_ && state_.LoopPlayback;
      bool left_lit = false;
      if (output_stopped_) {
        // This program's stopper took the output; nothing more leaves.
      } else if (!output_opened_) {
        // Stopped before anything could leave.
      } else if (AtShowEnd() || repeats) {
        SendClose();
        left_lit = true;
        Guard("lights off", [&] {
          engine_.LeaveLit(UsbEngine(), state_.EmberletHaven, OffRows(events_, UsbEngine()),
                           channels_, driven_, output_.SentProcesses(), repeats);
        });
      } else {
        SendLightsOff();
        // Both engines: the DMX server serves either.
        Guard("lights off", [&] { untaken = TakeOffsBetweenLives(); });
      }
      // What earlier runs left lit and this one's offs did not cover goes off with them. Offs
      // that went only to a server that ended dark at the stop cover just what it was sent.
      if (!AtShowEnd() && !left_lit) {
        Guard("lights off", [&] {
          const bool sent = output_opened_ && !output_stopped_;
          std::vector<VelkinData3::EventRecord> offs;
          if (sent) {
            for (const auto& r : OffRows(events_, UsbEngine())) {
              // The USB engine's offs reached only the networks this run sent to (stopped in its
              // set-up, none) and whose server was seen to take them. The COM engine's networks
              // are written to their ports, with no server between.
              if (!UsbEngine() ||
                  (driven_.count(r.Network) > 0 && untaken.untaken.count(r.Network) == 0)) {
                offs.push_back(r);
              }
            }
          }
          const bool dmx_dark =
              sent && untaken.untaken.count(velkin::transport::kDmxNetwork) == 0;
          engine_.TurnOffLastRun(host_, offs, dmx_dark, untaken.unreached);
        });
      }
    }
    LogStop();
    stopper_listener_.reset();
    CloseDown();
  }
  // Each wait in it pumps; ended there, it returns at once with ended_ set.
  void StartOutput();
  bool StartMedia();
  void Loop();
  // One pass of the loop, without its pump.
  void Pass();
  bool MediaRunning();
  void LightsStep(int32_t due);
  void SendFrame();
  // Fills the frame from the walk position up to `boundary`, or to the play-to position where
  // that comes first: nothing past the show's length leaves.
  void Encode(int32_t boundary);
  void SendClose();
  void QueueOpeningState();
  void SetUpFreshServer(int32_t network);
  // A network's unit set-up, then `rows` of it, straight to its server.
  void SendSetUpAndRows(int32_t network, std::vector<VelkinData3::EventRecord> rows);
  void SendLightsOff();
  // A server that crashed unnoticed, or is being started again, gets the offs all the same, and
  // the DMX universe its dark frame. The networks whose offs no server was seen to take.
  OutputSession::Offs TakeOffsBetweenLives();
  // A stopper of this program is about to end the servers: the lights go off while they still
  // listen, and the run sends nothing more.
  void StopOutputHere();
  void CloseDown();

  using Events = std::vector<VelkinData3::EventRecord>;

  PlaybackEngine& engine_;
  PlaybackHost& host_;
  PlaybackState& state_;
  // The lights the run began with: its frames and its close go by them, whatever the window's
  // mode becomes meanwhile (the preview may switch, the lights not).
  const bool lights_;
  // The compile the run plays, held for as long as the run lasts: the caller's may be replaced
  // from the pump (a save compiles) while this one plays.
  const ComposedShow show_;
  const std::span<const VelkinData3::EventRecord> events_;
  MediaClock& media_;
  const bool keep_ports_;
  OutputSession output_;
  std::set<std::string> logged_;
  std::vector<ChannelSetup> channels_;
  WalkPosition walk_;
  // Events before this index have left (or lead the first frame); the rest wait in the queues.
  size_t sent_pointer_ = 0;
  // Networks whose server announced itself during the run: they get the unit set-up and the
  // show's state with the next frame.
  std::set<int32_t> fresh_servers_;
  // Networks 1 to 31 the run has sent something: only they get the all-off.
  std::set<int32_t> driven_;
  bool reached_end_ = false;  // the end guard stopped the media
  int32_t frame_size_ = kDefaultLightsFrameSize;
  // The catch-up: the lights due of the last pass, whether it sent a frame and how far the
  // boundary then stood ahead of that due, and frames sent in a row without gaining on it.
  int64_t last_due_ = 0;
  bool sent_last_pass_ = false;
  int64_t ahead_last_pass_ = 0;
  int stuck_passes_ = 0;
  int32_t lead_ = 0;
  double from_seconds_ = 0;
  bool pumping_ = false;  // the loop waits in its pump
  bool ended_ = false;    // a pass run under a window saw the media stop, or EndNow ended it
  bool running_ = false;  // set up and started
  bool finished_ = false;
  bool usb_ = false;
  bool output_stopped_ = false;  // this program stopped the servers during the run
  bool output_opened_ = false;   // the sockets were asked for
  std::shared_ptr<void> stopper_listener_;
  // What stopped the run before its end, once named (empty: a command that did not say).
  std::optional<std::string> stopped_by_;
};

bool PlaybackEngine::Run::SetUp() {
  usb_ = state_.UseD2XXEngine;
  frame_size_ = ClampLightsFrameSize(state_.LightsFrameSize);
  lead_ = LightsLead(state_.LightsFrameSize, state_.LightsFrameComp);
  from_seconds_ = static_cast<double>(state_.PlayFromSample) / kSamplesPerSecond;
  Guard("channels", [&] {
    if (state_.Channels) channels_ = ReadChannelSetups(*state_.Channels);
  });

  StartOutput();
  if (ended_) return false;

  state_.BackupSuspended = true;
  Guard("window size", [&] {
    state_.PlaybackWindowWidth = host_.Width();
    state_.PlaybackWindowHeight = host_.Height();
  });

  walk_ = WalkPosition{};
  walk_.NextFrame = state_.PlayFromSample;
  BuildDeviceTypeMap(channels_, engine_.device_types_);
  walk_.EventPointer = FirstEventAtOrAfter(events_, state_.PlayFromSample);
  state_.EventPointer = walk_.EventPointer;
  sent_pointer_ = walk_.EventPointer;

  Guard("display", [&] { host_.Display().Prepare(host_); });

  if (LightsMode()) {
    if (!UsbEngine()) {
      Guard("port opening",
            [&] { engine_.OpenComPorts(host_, keep_ports_, [this] { return !ended_; }); });
      if (ended_) return false;  // stopped while the ports were greeted
      Guard("heartbeat", [&] { engine_.SendComHeartbeats(host_); });
    }
    // After the ports' greeting, which replaces what their frame strings hold.
    Guard("opening state", [&] { QueueOpeningState(); });
    stopper_listener_ = ListenForStoppers([this] { StopOutputHere(); });
  }

  if (!StartMedia()) return false;

  Guard("video", [&] {
    if (IsVideoFile(state_.AVFile)) host_.SetVideoVisible(true);
  });
  if (host_.HandsInWindow()) Guard("focus", [&] { host_.SetFocus(); });
  if (IsVisualizerMode(state_.OutputMode)) Guard("pump", [&] { host_.DoEvents(); });
  if (ended_) return false;  // the close-down has set the heartbeat timer as it stays
  Guard("heartbeat timer", [&] { host_.SetHeartbeatTimerEnabled(false); });
  return true;
}

void PlaybackEngine::Run::StartOutput() {
  FrameBuffers& buffers = engine_.buffers_;
  buffers.Dmx.Clear();
  buffers.Units.Clear();
  buffers.Units.SetSender([this](int32_t network, std::span<const uint8_t> datagram) {
    // A starting server would take the show's records before its unit set-up; it gets the set-up
    // and where the show stands once it announces itself.
    if (output_stopped_ || output_.Starting(network)) return;
    driven_.insert(network);
    output_.SendNetwork(network, datagram);
  });
  Guard("adapter file", [&] {
    output_.SetAdapterFile(
        velkin::transport::AdapterAssignmentFile::Load(engine_.services_.adapter_file));
  });
  output_.SetAdapterReader([path = engine_.services_.adapter_file] {
    return velkin::transport::AdapterAssignmentFile::Load(path);
  });
  output_.SetTroubles(&engine_.RunTroubles());
  // A process that served the show's earlier runs knows what they sent it.
  output_.SetShowProcesses(engine_.LitProcesses());
  // What the line says as the run begins is what it says while playing ("Playing ..." in the
  // scheduler), unless it is a server line an earlier run left (the editor's repeats).
  std::string playing;
  Guard("status", [&] {
    const auto shown = host_.SubStatus();
    if (shown && *shown != engine_.output_status_) playing = *shown;
  });
  output_.SetStatus(
      [this, playing](std::string_view text) {
        engine_.output_status_ = text == playing ? std::string() : std::string(text);
        Guard("status", [&] { host_.SetSubStatus(text); });
      },
      [this] {
        std::optional<std::string> shown;
        Guard("status", [&] { shown = host_.SubStatus(); });
        return shown;
      },
      playing);
  // A stop (a click, a signal) is taken inside the waits, and ends them.
  const OutputSession::Pump pump = [this] {
    Guard("pump", [&] { host_.DoEvents(); });
    return !ended_;
  };
  if (!output_.WaitForStopper(engine_.services_.server_wait_ms, pump)) return;
  output_opened_ = true;
  output_.OpenDmx();
  if (UsbEngine()) output_.OpenNetworks();
  // Set-up records sent before a fresh server listens would be lost, and with them the unit
  // types and colour maps for the whole show. A stopper started from the wait's pump takes the
  // output as one started later does.
  const auto stoppers = LightsMode() ? ListenForStoppers([this] { StopOutputHere(); }) : nullptr;
  if (!output_.WaitForServers(engine_.services_.server_wait_ms, pump)) return;
  if (UsbEngine()) Guard("unit set-up", [&] { QueueUnitSetup(channels_, buffers.Units); });
}

bool PlaybackEngine::Run::StartMedia() {
  bool started = false;
  if (ended_) return false;  // ended while the output was set up
  Guard("media start", [&] {
    media_.SetCurrentPosition(from_seconds_);
    media_.SetStopTime(static_cast<double>(state_.PlayToSample) / kSamplesPerSecond);
    media_.Run();
    const int64_t limit = engine_.NowNs() + int64_t{engine_.services_.media_start_ms} * 1'000'000;
    for (;;) {
      host_.DoEvents();
      if (ended_) return;
      if (media_.GetState(500) == kMediaRunning) {
        started = true;
        return;
      }
      if (engine_.NowNs() >= limit) break;
    }
    Guard("media stop", [&] { media_.Stop(); });
    state_.LoopPlayback = false;
    Abandon("media start", "The media did not start within " +
                               std::to_string(engine_.services_.media_start_ms / 1000) + " s");
  });
  if (!started) state_.LoopPlayback = false;
  return started;
}

void PlaybackEngine::Run::Loop() {
  // A window opened from the pump below runs its own loop there; the passes go on from it, but
  // only while this loop waits in its pump, never in the middle of one of its own passes.
  const auto under_windows = host_.PassUnderWindows([this] {
    if (!pumping_ || ended_) return;
    Pass();
    ended_ = !MediaRunning();
    if (!ended_) return;
    // The window still holds this call; the run is over all the same. Closed down here, its
    // host may go on (play what follows) without waiting for the window.
    Finish(false);
    Guard("run ended under a window", [&] { host_.RunEndedUnderWindow(); });
  });
  while (!ended_) {
    Pass();
    pumping_ = true;
    Guard("pump", [&] { host_.DoEvents(); });
    pumping_ = false;
    if (ended_ || !MediaRunning()) break;
  }
}

bool PlaybackEngine::Run::MediaRunning() {
  int32_t media_state = 0;
  Guard("media state", [&] { media_state = media_.GetState(500); });
  return media_state == kMediaRunning;
}

void PlaybackEngine::Run::Pass() {
  Guard("start guard", [&] {
    if (media_.CurrentPosition() < from_seconds_ - kStartGuardSlack) {
      media_.SetCurrentPosition(from_seconds_);
    }
  });

  Guard("space key", [&] {
    // A press made since the last look, not a key held: the press that started the run may
    // still be down at its first passes.
    const bool space = (host_.SpaceKeyState() & 1) != 0;
    if (space && host_.IsForeground() && host_.SpaceMayStop()) {
      NameStop("the Space key");
      state_.LoopPlayback = false;
      media_.Stop();
      host_.SetVideoVisible(false);
      host_.Sleep(200);
    }
  });

  int32_t current = 0;
  Guard("clock", [&] {
    current = SampleAt(media_.CurrentPosition());
    if (state_.CPURelief) {
      host_.Sleep(1);
      current = SampleAt(media_.CurrentPosition());
    }
  });
  const int32_t due = static_cast<int32_t>(
      std::min<int64_t>(int64_t{current} + lead_, std::numeric_limits<int32_t>::max()));

  const int32_t mode = state_.OutputMode;
  if (IsGridMode(mode)) Guard("grid", [&] { host_.Display().GridStep(host_, current); });
  if (LightsMode()) LightsStep(due);
  if (IsVisualizerMode(mode)) {
    Guard("visualizer", [&] { host_.Display().VisualizerStep(host_, current); });
  }
  if (host_.HandsInWindow()) Guard("time label", [&] { host_.Display().TimeStep(host_, current); });

  Guard("end guard", [&] {
    if (AtEnd(current)) {
      reached_end_ = true;
      media_.Stop();
      host_.SetVideoVisible(false);
    }
  });
}

void PlaybackEngine::Run::LightsStep(int32_t due) {
  if (finished_) return;  // ended from a pump inside this pass: the all-off was the last
  // Heartbeats only mean something to the COM engine's ports.
  if (!UsbEngine() && !output_stopped_ && engine_.HeartbeatDue()) {
    Guard("heartbeat", [&] { engine_.SendComHeartbeats(host_); });
  }
  if (!output_stopped_) {
    Guard("server watch", [&] {
      for (const int32_t n : output_.WatchServers(engine_.NowNs())) fresh_servers_.insert(n);
    });
  }
  const int64_t step = std::max<int64_t>(int64_t{due} - last_due_, 0);
  last_due_ = due;
  if (due >= walk_.NextFrame) {
    SendFrame();
    walk_.NextFrame += frame_size_;
    // Behind, the loop catches up one frame per pass. Passes slower than a frame (a starved
    // machine) never catch up that way and never fill a frame again: after two frames in a row
    // sent without gaining on the media, the boundary moves past where the lights due will be by
    // the next pass, so that pass fills a frame. The events of the frames passed over leave
    // with it, as after any catch-up.
    const int64_t ahead = int64_t{walk_.NextFrame} - due;
    stuck_passes_ = sent_last_pass_ && ahead <= ahead_last_pass_ ? stuck_passes_ + 1 : 0;
    if (stuck_passes_ >= 2) {
      const int64_t frames = step >= ahead ? (step - ahead) / frame_size_ + 1 : 0;
      walk_.NextFrame = static_cast<int32_t>(std::min<int64_t>(
          walk_.NextFrame + frames * frame_size_, std::numeric_limits<int32_t>::max()));
      stuck_passes_ = 0;
    }
    sent_last_pass_ = true;
    ahead_last_pass_ = int64_t{walk_.NextFrame} - due;
  } else {
    sent_last_pass_ = false;
    stuck_passes_ = 0;
    Encode(walk_.NextFrame);
  }
}

void PlaybackEngine::Run::Encode(int32_t boundary) {
  const int32_t next_frame = walk_.NextFrame;
  walk_.NextFrame = std::min(boundary, state_.PlayToSample);
  Guard("encoding", [&] {
    const EncodeOptions options{UsbEngine(), state_.EmberletHaven};
    EncodeFrameEvents(events_, walk_, engine_.device_types_, options, engine_.buffers_);
  });
  walk_.NextFrame = next_frame;
  state_.EventPointer = walk_.EventPointer;
}

// The show played to its end. Its frames leave a lead ahead of the media, but a stall in the last
// frames, or a boundary moved on past the end by the catch-up, leaves the close unsent: whatever
// of the show up to the play-to position has not left goes now, before the ports and sockets
// close.
void PlaybackEngine::Run::SendClose() {
  Encode(state_.PlayToSample);
  if (walk_.EventPointer > sent_pointer_) SendFrame();
}

void PlaybackEngine::Run::SendFrame() {
  FrameBuffers& buffers = engine_.buffers_;
  if (output_stopped_) {
    // The walk goes on for the display; what it encodes goes nowhere.
    buffers.Units.Clear();
    for (int32_t n = 1; n <= modCOMPorts::ComPorts::kLastNetwork; ++n) buffers.Net.Clear(n);
    sent_pointer_ = walk_.EventPointer;
    return;
  }
  if (UsbEngine()) {
    for (int32_t n = 1; n <= OutputSession::kLastNetwork; ++n) {
      if (fresh_servers_.erase(n) > 0) Guard("fresh server", [&] { SetUpFreshServer(n); });
      Guard("send", [&] { buffers.Units.Send(n); });
    }
  } else {
    auto& ports = engine_.ports_;
    for (int32_t n = 1; n <= modCOMPorts::ComPorts::kLastNetwork; ++n) {
      const int32_t k = ports.NetworkPortIndex(n);
      if (k > 0)
        Guard("port write", [&] { host_.oSerialCOM()(k).SetOutput(buffers.Net.Bytes(n)); });
      // Emptied whether written or not; a network without a port would otherwise keep growing.
      buffers.Net.Clear(n);
    }
  }
  output_.SendDmx(buffers.Dmx.Bytes());
  sent_pointer_ = walk_.EventPointer;
}

// A server that came up during the run (started again, or late) knows nothing of the show: its
// unit types and colour maps, then where every circuit of its network stands as this frame plays
// (from what has already left), ahead of the frame's own records.
void PlaybackEngine::Run::SetUpFreshServer(int32_t network) {
  SendSetUpAndRows(network, StateRowsAt(events_.first(sent_pointer_), walk_.NextFrame, true));
}

void PlaybackEngine::Run::SendSetUpAndRows(int32_t network,
                                           std::vector<VelkinData3::EventRecord> rows) {
  std::vector<ChannelSetup> own;
  for (const ChannelSetup& c : channels_) {
    if (c.Network == network) own.push_back(c);
  }
  std::erase_if(rows, [&](const VelkinData3::EventRecord& r) { return r.Network != network; });
  auto fresh = std::make_unique<FrameBuffers>();
  fresh->Units.SetSender([this](int32_t n, std::span<const uint8_t> datagram) {
    driven_.insert(n);
    output_.SendNetwork(n, datagram);
  });
  QueueUnitSetup(own, fresh->Units);
  EncodeStateRows(rows, engine_.device_types_, EncodeOptions{true, state_.EmberletHaven}, *fresh);
  fresh->Units.Send(network);
}

// The state every circuit has at the start position leaves with the first frame (a crowded one
// partly earlier, by the 49-record batch); the DMX image starts as it and leaves at once.
void PlaybackEngine::Run::QueueOpeningState() {
  FrameBuffers& buffers = engine_.buffers_;
  const auto rows = StateRowsAt(events_, state_.PlayFromSample, UsbEngine());
  EncodeStateRows(rows, engine_.device_types_, EncodeOptions{UsbEngine(), state_.EmberletHaven},
                  buffers);
  DmxStateAt(events_, state_.PlayFromSample, buffers.Dmx);
  // The DMX server repeats the last image it got: what an earlier run left (the editor's repeat)
  // would stay on the line for as long as the media takes to start. The opening image goes now.
  output_.SendDmx(buffers.Dmx.Bytes());
}

// What is queued or half filled is dropped; an off for every circuit the show drives and a DMX
// frame of zeros go at once, before the ports and sockets close.
void PlaybackEngine::Run::SendLightsOff() {
  FrameBuffers& buffers = engine_.buffers_;
  std::vector<VelkinData3::EventRecord> rows;
  Guard("lights off", [&] { rows = OffRows(events_, UsbEngine()); });
  const EncodeOptions options{UsbEngine(), state_.EmberletHaven};
  if (UsbEngine()) {
    buffers.Units.Clear();
    Guard("lights off", [&] { EncodeStateRows(rows, engine_.device_types_, options, buffers); });
    for (int32_t n = 1; n <= OutputSession::kLastNetwork; ++n) {
      // A network the run never reached may be served by a server another show left.
      if (driven_.count(n) > 0) Guard("send", [&] { buffers.Units.Send(n); });
    }
    buffers.Units.Clear();
  } else {
    auto& ports = engine_.ports_;
    for (int32_t n = 1; n <= modCOMPorts::ComPorts::kLastNetwork; ++n) buffers.Net.Clear(n);
    Guard("lights off", [&] { EncodeStateRows(rows, engine_.device_types_, options, buffers); });
    for (int32_t n = 1; n <= modCOMPorts::ComPorts::kLastNetwork; ++n) {
      const int32_t k = ports.NetworkPortIndex(n);
      if (k > 0) {
        Guard("port write", [&] {
          auto& control = host_.oSerialCOM()(k);
          if (control.PortOpen()) control.SetOutput(buffers.Net.Bytes(n));
        });
      }
      buffers.Net.Clear(n);
    }
  }
  buffers.Dmx.Clear();
  output_.SendDmx(buffers.Dmx.Bytes());
}

OutputSession::Offs PlaybackEngine::Run::TakeOffsBetweenLives() {
  return output_.TakeOffs(driven_, engine_.services_.stop_server_wait_ms, [this](int32_t network) {
    Guard("lights off", [&] { SendSetUpAndRows(network, OffRows(events_, true)); });
  });
}

void PlaybackEngine::Run::StopOutputHere() {
  if (finished_ || output_stopped_) return;
  SendLightsOff();
  output_stopped_ = true;
  output_.StopWatching();
  fresh_servers_.clear();
  engine_.output_status_ = kOutputStoppedStatus;
  Guard("status", [&] { host_.SetSubStatus(kOutputStoppedStatus); });
}

void PlaybackEngine::Run::CloseDown() {
  if (!keep_ports_) {
    if (LightsMode()) {
      for (int32_t k = 1; k <= velkin::transport::MMCommArray::kLastIndex; ++k) {
        Guard("port close", [&] { ClosePort(host_, k); });
      }
    }
  } else {
    Guard("heartbeat timer", [&] { host_.SetHeartbeatTimerEnabled(true); });
  }
  Guard("view", [&] { host_.RestoreSavedView(); });
  state_.BackupSuspended = false;
  output_.Release();
  engine_.buffers_.Units.SetSender(nullptr);
}

void PlaybackEngine::PlaybackLoop(PlaybackHost& host, bool KeepPorts) {
  Run* const outer = active_run_;
  try {
    Run run(*this, host, KeepPorts);
    active_run_ = &run;
    run.Play();
  } catch (...) {
    // Nothing leaves the run.
  }
  active_run_ = outer;
}

bool PlaybackEngine::EndRun(std::string_view why) {
  return active_run_ && active_run_->EndNow(why);
}

void PlaybackEngine::NoteStopBeforeRun(std::string_view why) {
  try {
    services_.log("Playback: " + SetUpStopLine(why));
  } catch (...) {
  }
}

void PlaybackEngine::NameStop(std::string_view why) {
  if (active_run_) active_run_->NameStop(why);
}

bool PlaybackEngine::RunSettingUp() const { return active_run_ && active_run_->SettingUp(); }

}  // namespace modPlayback
