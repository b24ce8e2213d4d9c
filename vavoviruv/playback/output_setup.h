#pragma once

// The output side of one run: the DMX socket and server, and in the USB engine the network
// sockets, the network servers and the unit set-up records that tell each server which kind of
// controller answers at each unit and how colour channels spread over units.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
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

class OutputSession {
 public:
  static constexpr int32_t kLastNetwork = 31;  // networks with a record queue and a server port
  // How often the servers are looked at during the run, and how long a server started again
  // that ended at once waits before the next try.
  static constexpr int64_t kWatchIntervalNs = 500'000'000;
  static constexpr int64_t kRetryNs = 5'000'000'000;

  OutputSession(OutputTransport& transport, ProgramLauncher& launcher, AbandonFn abandon,
                NoteFn note = nullptr);

  // "ftdinets.dat"'s bytes; nothing when the file does not exist (no adapter anywhere).
  void SetAdapterFile(std::optional<std::vector<uint8_t>> bytes) { adapters_ = std::move(bytes); }

  // Waits, at most `limit_ms`, while a stopper started earlier still runs: the servers it is
  // about to stop must not count as live.
  void WaitForStopper(int32_t limit_ms);
  // Both engines: the DMX socket, and the DMX server when network 32 has an adapter and no
  // server holds the DMX port yet.
  void OpenDmx();
  // USB engine: one socket per network 1 to 31, and the server of each network with an adapter
  // whose port no server holds yet.
  void OpenNetworks();
  // Waits, at most `limit_ms` in all, until every server started here has announced that it
  // listens (or has ended), and while a stopper started earlier still runs, whose stop records
  // would end fresh servers. Servers still silent at the limit are reported.
  void WaitForServers(int32_t limit_ms);

  // During the run, every half second by `now_ns`: a server that served this run (found at
  // the set-up or announced since) and no longer holds its port is started again, unless a
  // stopper of this program was started since the set-up. Returns the networks (1 to 31) whose
  // server has announced itself since the unit set-up went out: it missed the set-up and the
  // show so far.
  std::vector<int32_t> WatchServers(int64_t now_ns);

  // Network n's datagram (the UnitTable's sender).
  void SendNetwork(int32_t network, std::span<const uint8_t> datagram);
  // The 513-byte DMX frame.
  void SendDmx(std::span<const uint8_t> frame);
  // Drops every socket. Nothing is sent; the servers keep running.
  void Release();

 private:
  // A server of this run: found serving its port at the set-up, or started here.
  struct Server {
    enum class Stage { kStarting, kServing, kFailed };
    int32_t port = 0;
    std::string program;
    std::vector<std::string> args;
    std::string name;
    velkin::process::ReadyNotice notice;
    Stage stage = Stage::kStarting;
    bool restarted = false;  // started again during the run
    int64_t retry_ns = 0;    // a failed restart is tried again from here
  };
  // Starts `program` unless a server already holds `port`; either way the server is watched.
  void OpenServer(int32_t port, const std::string& program, std::vector<std::string> args,
                  std::string name);
  void Start(Server& s);
  void WatchServer(Server& s, int64_t now_ns, std::vector<int32_t>& announced);

  OutputTransport& transport_;
  ProgramLauncher& launcher_;
  AbandonFn abandon_;
  NoteFn note_;
  std::optional<std::vector<uint8_t>> adapters_;
  std::unique_ptr<DatagramSocket> dmx_;
  std::array<std::unique_ptr<DatagramSocket>, kLastNetwork + 1> networks_;
  std::vector<Server> servers_;
  uint64_t stoppers_at_setup_ = 0;
  bool watching_ = false;
  int64_t next_watch_ns_ = 0;
};

}  // namespace modPlayback
