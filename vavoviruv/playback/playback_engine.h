#pragma once

// modPlayback: the playback engine's program-wide state and its operations. One engine lives as
// long as the program; each PlaybackLoop call is one run of the compiled show against the
// media, from PlayFromSample to PlayToSample, on the caller's thread.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/timing/monotonic_clock.h"
#include "transport/mm_comm.h"
#include "vavoviruv/playback/com_ports.h"
#include "vavoviruv/playback/device_type_map.h"
#include "vavoviruv/playback/frame_walk.h"
#include "vavoviruv/playback/output_setup.h"
#include "vavoviruv/playback/output_transport.h"
#include "vavoviruv/playback/playback_host.h"
#include "vavoviruv/playback/program_launcher.h"

namespace modPlayback {

inline constexpr uint8_t kLightsGreeting[] = {0x00, 0xFF, 0x81, 0x00};
inline constexpr uint8_t kHeartbeat[] = {0x00, 0xFF, 0x81, 0x56, 0x00};
inline constexpr int64_t kHeartbeatIntervalNs = 500'000'000;
// What the window says once this program stopped the servers under a playing run.
inline constexpr char kOutputStoppedStatus[] =
    "Lights off: the communications servers were stopped";

// The seams of the engine; each left empty gets the program's own.
struct PlaybackServices {
  std::shared_ptr<OutputTransport> transport;  // loopback sockets
  std::shared_ptr<ProgramLauncher> launcher;   // the install folder's programs
  // Heartbeats and the media start time-out; the steady clock.
  std::shared_ptr<velkin::timing::MonotonicClock> clock;
  // Where abandoned operations are noted; "velkin.log".
  std::function<void(const std::string&)> log;
  // "ftdinets.dat" in the program folder.
  std::filesystem::path adapter_file;
  int32_t server_wait_ms = 2000;   // longest wait for fresh servers before the set-up
  int32_t media_start_ms = 10000;  // longest wait for the media to run
  // Longest wait at a stop for a server between lives (ended unnoticed, or starting) to take
  // the offs: a service stop must still end within a few seconds.
  int32_t stop_server_wait_ms = 1500;
};

class PlaybackEngine {
 public:
  explicit PlaybackEngine(PlaybackServices services = {});
  PlaybackEngine(const PlaybackEngine&) = delete;
  PlaybackEngine& operator=(const PlaybackEngine&) = delete;

  // Plays ComposedEvents once against the host's media. Never throws: every operation that
  // fails is abandoned on its own (and noted once per kind in the log) and the run goes on.
  void PlaybackLoop(PlaybackHost& host, bool KeepPorts);
  // Ends the run now playing, if one is, as a stop does: the media stops, the all-off leaves at
  // once and the run closes down before this returns; its loop returns at its next look. For a
  // command run from the run's pump that must not act under a playing show.
  // `why` names what stopped it, for the run's one line in the log ("the Stop button",
  // "SIGTERM", ...). True when a run was playing or setting up.
  bool EndRun(std::string_view why = {});
  // A run its caller ended while preparing it, before PlaybackLoop began it: the log's line for
  // that stop, as a stop in the set-up has.
  void NoteStopBeforeRun(std::string_view why);
  // What is about to stop the run now playing by stopping its media (the editor's Stop): its
  // line in the log names it.
  void NameStop(std::string_view why);
  bool RunActive() const { return active_run_ != nullptr; }
  // A run is starting its output or its media: a stop now must end it, as its media would
  // otherwise be started after the stop.
  bool RunSettingUp() const;
  // A run that played its show to its end leaves the lights as the show closes them, and the
  // networks it did not drive as the runs before it left them. A stop before the next run of the
  // same show (the scheduler between a show's sequences, or preparing the next one) turns all
  // that off, as a stop during a run does: an off for every circuit those runs drove and a dark
  // DMX universe, to the servers and ports as they are now; a server found ended gets one started
  // for the offs, as at a run's stop. A run stopped before its end turns it off too.
  // Once; false when nothing was left lit since. A stopped run passes the offs it saw taken by a
  // server (`already_off`, and whether the universe's dark frame was): they do not leave twice.
  // A server process that ended dark at a stop signal puts out what it was itself sent: what
  // earlier runs left lit only when it is the process they lit it through.
  // The log names each network (32: the DMX universe) whose offs reached no server, the stopped
  // run's (`unreached`) or these: its lights may be left lit.
  bool TurnOffLastRun(PlaybackHost& host,
                      const std::vector<VelkinData3::EventRecord>& already_off = {},
                      bool dmx_dark = false, std::set<int32_t> unreached = {});

  // COM engine: opens and greets the port of every network that has one; nothing in the USB
  // engine. Throws what a control throws (the caller reports it). These follow the engine chosen
  // now; a run follows the one it started with, whatever is chosen while it plays.
  void OpenOutputPorts(PlaybackHost& host, bool KeepPorts);
  // Writes the heartbeat to an open port and schedules the next one; nothing at all in the USB
  // engine.
  void SendHeartbeat(PlaybackHost& host, velkin::transport::MMComm& control);
  void SendHeartbeats(PlaybackHost& host);
  // True when the next heartbeat is due by the monotonic clock.
  bool HeartbeatDue() const;
  void CloseAllPorts(PlaybackHost& host);
  static void ClosePort(PlaybackHost& host, int32_t k);
  // Error 340 when control k does not exist.
  static bool IsPortOpen(PlaybackHost& host, int32_t k);
  static bool PortExists(PlaybackHost& host, int32_t k);

  // A show (the scheduler's opener, list rounds and closer) begins or has ended: the runs of one
  // show share what they learnt of servers that could not be started, and what they left lit.
  // Outside a show each run starts afresh, and leaves nothing for a later stop to turn off: by
  // then another program, or another show, may drive those networks.
  void BeginShow() {
    in_show_ = true;
    server_troubles_ = {};
    left_lit_.reset();
  }
  void EndShow() {
    in_show_ = false;
    server_troubles_ = {};
    left_lit_.reset();
  }

  // Program-wide tables.
  modCOMPorts::ComPorts& Ports() { return ports_; }
  NetStrings& Net() { return buffers_.Net; }
  const DeviceTypeMap& DeviceTypes() const { return device_types_; }
  ProgramLauncher& Launcher() { return *services_.launcher; }

 private:
  class Run;
  friend class Run;

  int64_t NowNs() const { return services_.clock->NowNs(); }
  // The COM engine's steps whichever engine is chosen.
  // A run's greeting ends once `go_on` says no (the run was ended from its pump).
  void OpenComPorts(PlaybackHost& host, bool KeepPorts,
                    const std::function<bool()>& go_on = nullptr);
  void WriteHeartbeat(velkin::transport::MMComm& control);
  void SendComHeartbeats(PlaybackHost& host);

  PlaybackServices services_;
  modCOMPorts::ComPorts ports_;
  // The DMX image and record queues start afresh with every run; the frame strings live as long
  // as the program, so a run's unsent tail goes out at the next one's first frame.
  FrameBuffers buffers_;
  DeviceTypeMap device_types_;
  // What a run is to know of the servers that failed earlier: the show's, or nothing.
  ServerTroubles& RunTroubles() {
    if (!in_show_) server_troubles_ = {};
    return server_troubles_;
  }

  ServerTroubles server_troubles_;
  // What the runs that played to their end left lit, for TurnOffLastRun: per network, the
  // circuits its last runs drove and the unit set-up they gave it.
  struct LeftLit {
    struct Network {
      std::vector<ChannelSetup> channels;
      std::vector<VelkinData3::EventRecord> offs;
    };
    bool usb = false;
    bool emberlet_haven = false;
    std::map<int32_t, Network> networks;
    // By network (32: the DMX universe), the server process that was sent all of it; none when
    // no one process was (the server was started again between two runs that lit it).
    std::map<int32_t, uint64_t> processes;
  };
  // A run played to its end: `offs` of the networks it drove are added to what is left lit, in
  // a show or for the editor's next repetition (`repeat`); `sent` are the server processes the
  // run sent to. Outside both the show's own end leaves the lights as it closes them and nothing
  // for a later stop.
  void LeaveLit(bool usb, bool emberlet_haven, const std::vector<VelkinData3::EventRecord>& offs,
                const std::vector<ChannelSetup>& channels, const std::set<int32_t>& driven,
                const std::map<int32_t, uint64_t>& sent, bool repeat = false);
  // The processes that were sent all of what the show's runs left lit.
  std::map<int32_t, uint64_t> LitProcesses() const {
    return left_lit_ ? left_lit_->processes : std::map<int32_t, uint64_t>{};
  }
  std::optional<LeftLit> left_lit_;
  // TurnOffLastRun's work once something is left lit: the networks its offs reached no server.
  std::set<int32_t> TurnOffLeftLit(PlaybackHost& host,
                                   const std::vector<VelkinData3::EventRecord>& already_off,
                                   bool dmx_dark);
  bool in_show_ = false;
  std::string output_status_;  // the sub-status a run's output side set last
  Run* active_run_ = nullptr;
  int64_t last_heartbeat_ns_ = 0;
  int64_t next_heartbeat_ns_ = 0;
};

// The playback hook the settings dialog and the window activation call: nothing to do.
inline void PlaybackHook() {}

}  // namespace modPlayback
