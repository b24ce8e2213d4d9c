#pragma once

// The output side of one run: the DMX socket and server, and in the USB engine the network
// sockets, the network servers and the unit set-up records that tell each server which kind of
// controller answers at each unit and how colour channels spread over units.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process/process.h"
#include "vavoviruv/playback/device_type_map.h"
#include "vavoviruv/playback/output_transport.h"
#include "vavoviruv/playback/program_launcher.h"
#include "vavoviruv/playback/unit_table.h"

namespace VelkinData3 {
class Channels;
}

namespace modPlayback {

// What the set-up reads of one channel row.
struct ChannelSetup {
  int32_t Network = 0;
  int32_t Device = 0;
  int32_t Channel = 0;
  int32_t DeviceType = 0;
  // An RGB channel's green and blue units (settings 16, 17) and circuits (18, 19).
  int32_t GreenUnit = 0;
  int32_t BlueUnit = 0;
  int32_t GreenCircuit = 0;
  int32_t BlueCircuit = 0;
};

// Rows 1 to GetBounds in table order (row 0 is the reserved channel).
std::vector<ChannelSetup> ReadChannelSetups(const VelkinData3::Channels& channels);

// Queues every channel's set-up records of networks 1 to 31, units 1 to 240, sending a network's
// queue whenever a channel leaves it above 40 records, then sends what is left, network by
// network. A datagram so holds at most 44 records.
void QueueUnitSetup(std::span<const ChannelSetup> channels, UnitTable& units);

// Device type per (network, device); the later channel wins. A channel with a negative or
// uncoverable address is passed over, so a fresh channel at network -1 spoils nothing after it.
void BuildDeviceTypeMap(std::span<const ChannelSetup> channels, DeviceTypeMap& map);

// Reports an operation the run gave up on: a kind (for logging once) and what happened.
using AbandonFn = std::function<void(std::string_view kind, std::string_view what)>;
// Reports something the run did on its own: a kind (for logging once) and the line.
using NoteFn = std::function<void(std::string_view kind, std::string_view line)>;

// What the runs of one show remember of the servers that could not be started, by port: a show
// that plays its list over and over must neither start a failing server at every sequence nor
// say so every time. The scheduler keeps one for a whole show; a run outside a show starts from
// a fresh one.
struct ServerTroubles {
  struct Trouble {
    int32_t failures = 0;   // starts in a row that ended at once
    int64_t retry_ns = 0;   // tried again from here
    bool given_up = false;  // past its tries: tried on only slowly, and without a word
    // Since the first failure its adapter was seen missing from the adapter list, or listed
    // only as a device that cannot be read.
    bool adapter_missing = false;
    bool adapter_unreadable = false;
    std::string status;  // "Network 1 is not served: why"
  };
  std::map<int32_t, Trouble> ports;
  std::set<std::string> said;  // what the show's log has said that still holds
};

class OutputSession {
 public:
  static constexpr int32_t kLastNetwork = 31;  // networks with a record queue and a server port
  // How often the servers are looked at during the run, and how long a server started again
  // that ended at once waits before the next try.
  static constexpr int64_t kWatchIntervalNs = 500'000'000;
  static constexpr int64_t kRetryNs = 5'000'000'000;
  // A restart that keeps failing waits twice as long each time, and is given up after this many
  // failures in a row (within a show, whichever of its sequences they fell in). A network given
  // up is still tried, quietly, this often and at each sequence's start: a cause that clears by
  // itself (another program's server ended, an adapter reset) must not leave it dark for the
  // rest of an unattended show. A network in trouble has its adapter looked for at every watch
  // (the launcher looks in the background): one plugged in again is tried again at once.
  static constexpr int32_t kRestartTries = 4;
  static constexpr int64_t kSlowRetryNs = 60'000'000'000;
  // How long the status line says a network is served again before it gives way to what it
  // said as the run began (the scheduler's "Playing ...").
  static constexpr int64_t kServedAgainShownNs = 10'000'000'000;

  OutputSession(OutputTransport& transport, ProgramLauncher& launcher, AbandonFn abandon,
                NoteFn note = nullptr);

  // "ftdinets.dat"'s bytes; nothing when the file does not exist (no adapter anywhere).
  void SetAdapterFile(std::optional<std::vector<uint8_t>> bytes) { adapters_ = std::move(bytes); }
  // Reads "ftdinets.dat" again: a server started again during the run serves the network's
  // adapter as assigned now, and is not started when the network has none any more.
  void SetAdapterReader(std::function<std::optional<std::vector<uint8_t>>()> reader) {
    read_adapters_ = std::move(reader);
  }

  // The show's memory of failing servers (kept by the caller across the runs of one show); by
  // default the session keeps its own.
  void SetTroubles(ServerTroubles* troubles) { troubles_ = troubles ? troubles : &own_troubles_; }
  // Where the window's sub-status line is set: which networks are not served, and why. Once
  // all are served again, that is said and after a while `playing` (what the line showed as the
  // run began) comes back, while `shown` reads the line as this session left it (unset: it
  // cannot be read, and the served-again line stays).
  void SetStatus(std::function<void(std::string_view)> status,
                 std::function<std::optional<std::string>()> shown = nullptr,
                 std::string playing = {}) {
    status_ = std::move(status);
    status_shown_ = std::move(shown);
    playing_ = std::move(playing);
  }

  // Between its looks a wait calls the run's pump; false from it (the run was ended there) ends
  // the wait at once, and the session may have been released meanwhile.
  using Pump = std::function<bool()>;

  // Waits, at most `limit_ms`, while a stopper started earlier still runs: the servers it is
  // about to stop must not count as live. False when `pump` ended it.
  bool WaitForStopper(int32_t limit_ms, const Pump& pump = nullptr);
  // Both engines: the DMX socket, and the DMX server when network 32 has an adapter and no
  // server holds the DMX port yet.
  void OpenDmx();
  // USB engine: one socket per network 1 to 31, and the server of each network with an adapter
  // whose port no server holds yet.
  void OpenNetworks();
  // Waits, at most `limit_ms` in all, until every server started here has announced that it
  // listens (or has ended), and while a stopper started earlier still runs, whose stop records
  // would end fresh servers. Servers still silent at the limit are reported. False when `pump`
  // ended it: nothing is reported then, nor once this program stopped the servers (StopWatching).
  bool WaitForServers(int32_t limit_ms, const Pump& pump = nullptr);

  // During the run, at every pass: a starting server's notice is read at once; every half second
  // by `now_ns`, a server that served this run (found at the set-up or announced since) and no
  // longer holds its port is started again, unless a stopper of this program was started since
  // the set-up. A start that fails while another server holds the port is served through;
  // otherwise the network is said not served (with the reason its server gave) and tried again
  // later, a bounded number of times in the show, then only slowly and quietly, and at once when
  // its adapter, seen missing, is plugged in again. A restart is said done once the new server
  // has announced itself.
  // Returns the networks (1 to 31) whose server has announced itself (or was found serving)
  // since the unit set-up went out: it missed the set-up and the show so far.
  std::vector<int32_t> WatchServers(int64_t now_ns);
  // True while network n's server is starting: what it would be sent now comes before its
  // set-up, so the show's frames for it are held back until it announces itself.
  bool Starting(int32_t network) const;
  // The server processes (by network, 32 for the DMX universe, as the launcher's LastStart
  // numbers them) that were sent all that the show's runs before this one left lit. Such a
  // process knows the show for as long as it runs: its dark end puts out what they left lit.
  void SetShowProcesses(std::map<int32_t, uint64_t> processes) {
    show_processes_ = std::move(processes);
  }
  // At a stop, after the all-off: the servers of `driven` networks (1 to 31), and the DMX
  // server once a frame went to it, that are between lives (ended unnoticed, still starting, or
  // whose start again failed or was refused as the program stops) are given until `limit_ms` to
  // take the offs: a start under way is waited for, a server that has ended is started for them
  // (twice at most), and `send_offs` sends a network its set-up and offs once its server listens
  // (the DMX server gets a dark frame from here). Every other server of those is taken to have
  // its offs only once it is seen still listening a moment after they left (a killed server holds
  // its port a little while): one that never had the show's state gets its set-up with them. A
  // server process that ended dark at a stop signal reaching this program (its own dark end, not
  // a stop record's) has put out what it was itself sent since it started, and no more: if it
  // was sent this run's show (or is the process the show's earlier runs lit through), nothing is
  // started for it; any other that ends gets a server started for the offs, and the log says
  // what it was. Never pumps. Then every server started here for the offs is ended, which puts
  // what it took off again and closes its adapter: none outlives the stop.
  // Returns the networks (32: the DMX universe) whose offs no server was seen to take.
  struct Offs {
    // It ended dark, or none took them in time: there they do not stand for what other runs or
    // other processes left lit.
    std::set<int32_t> untaken;
    // Of those, the ones no server put out by its own dark end either: they may be left lit.
    std::set<int32_t> unreached;
  };
  Offs TakeOffs(const std::set<int32_t>& driven, int32_t limit_ms,
                const std::function<void(int32_t network)>& send_offs);
  // A stop between runs: the sockets of `networks` (1 to 31), and of the DMX universe with
  // `dmx`, and their servers as they stand now, none started, for TakeOffs to put out what the
  // runs before left lit. A server whose process is the one SetShowProcesses names for its
  // network knows it, and its own dark end counts; one started since does not.
  void AdoptServers(const std::set<int32_t>& networks, bool dmx);
  // The server processes (by network, 32: the DMX universe) this run has sent something, and
  // that were still serving as it was last looked at.
  std::map<int32_t, uint64_t> SentProcesses() const;
  // This program stops the servers: nothing is started again or sent for the rest of the run
  // (what the set-up still has to do included).
  void StopWatching() { stopped_here_ = true; }

  // Network n's datagram (the UnitTable's sender).
  void SendNetwork(int32_t network, std::span<const uint8_t> datagram);
  // The 513-byte DMX frame.
  void SendDmx(std::span<const uint8_t> frame);
  // Drops every socket. Nothing is sent; the servers keep running.
  void Release();

 private:
  // A server of this run: found serving its port at the set-up, or started here.
  struct Server {
    // kFailed: a start ended at once, could not be launched, or was refused as the program
    // stops. kGone: not tried again in this run, nor at its stop.
    enum class Stage { kStarting, kServing, kFailed, kGone };
    int32_t port = 0;
    int32_t network = 0;  // 1 to 31, or 32 for the DMX universe
    std::string program;
    std::vector<std::string> args;
    std::string name;
    std::string serial;  // its adapter
    velkin::process::ReadyNotice notice;
    Stage stage = Stage::kStarting;
    bool restarted = false;  // started again during the run
    // Its latest process (the one LastEnd tells of) was sent something since it announced
    // itself, and, from the watch's next look, is taken to know the show's state: the stop's
    // all-off alone does not count, and without its set-up it may not even be read right.
    bool sent = false;
    bool knows_show = false;
    uint64_t process = 0;  // its latest process, by the launcher's LastStart; 0: not known
    bool adopted = false;  // taken over at a stop between runs
    int32_t restarts_said = 0;
    int64_t offs_handle = -1;  // started at the stop to take the offs
    int32_t offs_starts = 0;
  };
  // Starts the network's server unless a server already holds its port; either way the server
  // is watched.
  void OpenServer(int32_t network, const std::vector<uint8_t>& adapters);
  void Start(Server& s);
  // Starts the server again with the network's assignment as it stands now.
  void Restart(Server& s);
  // A start at the stop, for the offs, logged with `why` the server could not take them; false
  // when none could be started (past its starts, `why` is logged alone).
  bool StartForOffs(Server& s, const std::string& why);
  // Why a server of TakeOffs that is not serving gets one started for its offs, as the log says
  // it: "was not running at the stop" only for a process that had ended before it, and one this
  // stop started for the offs is named so. `starting`: its start was under way as the stop came.
  std::string NotServing(const Server& s, bool starting) const;
  // Its latest process was sent what it is to put out: this run's show, or all that earlier
  // runs of the show left lit.
  bool Knows(const Server& s) const;
  // The launcher's number for the latest start of its command line.
  uint64_t LatestProcess(const Server& s) const;
  // Its offs at the stop: `send_offs` for a serial network, a dark frame for the DMX universe.
  void SendOffs(const Server& s, const std::function<void(int32_t network)>& send_offs);
  // Whether a server found ended at the stop was ended dark with this program, having put out
  // itself what it is to put out.
  bool EndedWithTheProgram(const Server& s) const;
  // Its process has let go of its port and has not ended yet.
  bool Ending(const Server& s) const;
  void WatchServer(Server& s, int64_t now_ns, std::vector<int32_t>& announced);
  // A start of this server ended at once.
  void Failed(Server& s, int64_t now_ns);
  // The server announced itself (`started_here`), or another serves its port: its network is
  // served.
  void Served(Server& s, bool started_here);
  // A network in trouble: its adapter plugged in again after it was seen missing, or readable
  // after it was seen unreadable.
  bool AdapterBack(Server& s, ServerTroubles::Trouble& t);
  // The log line, once while what `key` says holds in the show.
  void Say(const std::string& key, const std::string& line);
  // The sub-status: every network of this run not served, or `otherwise` when all are.
  void ShowStatus(const std::string& otherwise = {});
  // A "served again" shown long enough gives way to the playing line, unless something else has
  // been shown since.
  void GiveWay(int64_t now_ns);
  bool StoppedHere() const;
  // A datagram went to network n (32: the DMX universe).
  void SentTo(int32_t network);

  OutputTransport& transport_;
  ProgramLauncher& launcher_;
  AbandonFn abandon_;
  NoteFn note_;
  std::optional<std::vector<uint8_t>> adapters_;
  std::function<std::optional<std::vector<uint8_t>>()> read_adapters_;
  std::unique_ptr<DatagramSocket> dmx_;
  std::array<std::unique_ptr<DatagramSocket>, kLastNetwork + 1> networks_;
  std::vector<Server> servers_;
  std::map<int32_t, uint64_t> show_processes_;
  ServerTroubles own_troubles_;
  ServerTroubles* troubles_ = &own_troubles_;
  std::function<void(std::string_view)> status_;
  std::function<std::optional<std::string>()> status_shown_;
  std::string shown_;    // the sub-status this session set last; empty once it gave way
  std::string playing_;  // what the line says while all is well
  bool all_served_shown_ = false;
  int64_t give_way_ns_ = 0;  // 0: not yet set
  int32_t says_ = 0;
  uint64_t stoppers_at_setup_ = 0;
  bool stopped_here_ = false;
  bool dmx_sent_ = false;  // the run has sent the DMX server a frame
  bool watching_ = false;
  int64_t next_watch_ns_ = 0;
};

}  // namespace modPlayback
