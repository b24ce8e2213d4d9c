#include "vavoviruv/playback/output_setup.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <thread>

#include "data_model/channels.h"
#include "transport/adapter_assignment_file.h"

namespace modPlayback {

using velkin::transport::AdapterAssignmentFile;

std::vector<ChannelSetup> ReadChannelSetups(const VelkinData3::Channels& channels) {
  std::vector<ChannelSetup> out;
  const int32_t last = channels.GetBounds();
  if (last < 1) return out;
  out.reserve(static_cast<size_t>(last));
  for (int32_t i = 1; i <= last; ++i) {
    ChannelSetup c;
    c.Network = channels.Network(i);
    c.Device = channels.Device(i);
    c.Channel = channels.Channel(i);
    c.DeviceType = channels.DeviceType(i);
    if (c.DeviceType == DeviceType::kRgbChannel) {
      c.GreenUnit = channels.Setting(i, 16);
      c.BlueUnit = channels.Setting(i, 17);
      c.GreenCircuit = channels.Setting(i, 18);
      c.BlueCircuit = channels.Setting(i, 19);
    }
    out.push_back(c);
  }
  return out;
}

namespace {

constexpr int32_t kFlushAbove = 40;

UnitCommandRecord UnitType(int32_t unit, int32_t type) {
  UnitCommandRecord r;
  r.Unit = static_cast<int16_t>(unit);
  r.Flags = UDP_CMD_SET_UNIT_TYPE;
  r.Value1 = type;
  return r;
}

UnitCommandRecord RgbMap(int32_t unit, int32_t circuit, int32_t value1, int32_t value2) {
  UnitCommandRecord r;
  r.Unit = static_cast<int16_t>(unit);
  r.Circuit = static_cast<int16_t>(circuit);
  r.Flags = UDP_CMD_SET_RGB_MAP;
  r.Value1 = value1;
  r.Value2 = value2;
  return r;
}

// The records are built in 32 bits as the wire carries them: a unit past 16 bits wraps like the
// record field does.
void QueueChannel(const ChannelSetup& c, UnitTable& units) {
  const int32_t n = c.Network;
  const int32_t d = c.Device;
  switch (c.DeviceType) {
    case DeviceType::kKestroPl8:
    case DeviceType::kKestroPl16:
    case DeviceType::kKestroQb16:
      units.Queue(n, UnitType(d, 1));
      break;
    case DeviceType::kLorCtb16:
    case DeviceType::kLorCtb08:
    case DeviceType::kLorCmb16:
      units.Queue(n, UnitType(d, 2));
      break;
    case DeviceType::kEmberlet:
      units.Queue(n, UnitType(d, 1));
      units.Queue(n, UnitType(d + 1, 1));
      units.Queue(n, UnitType(d + 2, 1));
      units.Queue(n, RgbMap(d, c.Channel, static_cast<int32_t>((d + 1) + (uint32_t(d + 2) << 16)),
                            static_cast<int32_t>(c.Channel + (uint32_t(c.Channel) << 16))));
      break;
    case DeviceType::kRgbChannel:
      units.Queue(n, UnitType(d, 1));
      units.Queue(n, UnitType(c.GreenUnit, 1));
      units.Queue(n, UnitType(c.BlueUnit, 1));
      units.Queue(n, RgbMap(d, c.Channel,
                            static_cast<int32_t>((uint32_t(c.GreenUnit) & 0xFFFF) +
                                                 ((uint32_t(c.BlueUnit) & 0xFFFF) << 16)),
                            static_cast<int32_t>((uint32_t(c.GreenCircuit) & 0xFFFF) +
                                                 (uint32_t(c.BlueCircuit) << 16))));
      break;
    default:
      units.Queue(n, UnitType(d, 0));
      break;
  }
}

}  // namespace

void QueueUnitSetup(std::span<const ChannelSetup> channels, UnitTable& units) {
  for (const ChannelSetup& c : channels) {
    if (c.Network < 1 || c.Network > OutputSession::kLastNetwork || c.Device < 1 || c.Device > 240)
      continue;
    QueueChannel(c, units);
    if (units.Count(c.Network) > kFlushAbove) units.Send(c.Network);
  }
  for (int32_t n = 1; n <= OutputSession::kLastNetwork; ++n) units.Send(n);
}

void BuildDeviceTypeMap(std::span<const ChannelSetup> channels, DeviceTypeMap& map) {
  map.Clear();
  for (const ChannelSetup& c : channels) {
    if (c.Network < 0 || c.Device < 0) continue;
    map.Set(c.Network, c.Device, c.DeviceType);
  }
}

OutputSession::OutputSession(OutputTransport& transport, ProgramLauncher& launcher,
                             AbandonFn abandon, NoteFn note)
    : transport_(transport),
      launcher_(launcher),
      abandon_(std::move(abandon)),
      note_(std::move(note)),
      stoppers_at_setup_(launcher.StoppersStarted()) {}

namespace {

struct ServerCommand {
  int32_t port = 0;
  std::string program;
  std::vector<std::string> args;
  std::string name;
  std::string serial;
};

// The server network n needs by the assignment `adapters`; none when it has no usable adapter.
std::optional<ServerCommand> CommandFor(int32_t network, const std::vector<uint8_t>& adapters) {
  const auto a = AdapterAssignmentFile::Network(adapters, network);
  if (a.serial.empty() || a.serial_rejected) return std::nullopt;
  if (network == velkin::transport::kDmxNetwork) {
    return ServerCommand{kDmxPort, kDmxServerProgram, {a.serial}, "the DMX server", a.serial};
  }
  return ServerCommand{kFirstNetworkPort + network,
                       kLorServerProgram,
                       {"-adapter", a.serial, "-network", std::to_string(network), "-baud",
                        std::to_string(a.EffectiveRate())},
                       "the server of network " + std::to_string(network),
                       a.serial};
}

// A server of network n run by `command`, added to those watched.
template <typename Servers>
auto& Watched(Servers& servers, int32_t network, ServerCommand&& command) {
  auto& s = servers.emplace_back();
  s.network = network;
  s.port = command.port;
  s.program = std::move(command.program);
  s.args = std::move(command.args);
  s.name = std::move(command.name);
  s.serial = std::move(command.serial);
  return s;
}

// "Network 1", or "The DMX universe", as the status line begins.
std::string NetworkLabel(int32_t network) {
  if (network == velkin::transport::kDmxNetwork) return "The DMX universe";
  return "Network " + std::to_string(network);
}

}  // namespace

void OutputSession::OpenServer(int32_t network, const std::vector<uint8_t>& adapters) {
  auto command = CommandFor(network, adapters);
  if (!command) return;
  auto& s = Watched(servers_, network, std::move(*command));
  if (launcher_.ServerLive(s.port)) {
    // Most likely the process an earlier run started; should it be another's, that one's end
    // is not the process's own end and counts for nothing.
    s.process = LatestProcess(s);
    s.stage = Server::Stage::kServing;
    Served(s, false);
    return;
  }
  const auto trouble = troubles_->ports.find(s.port);
  if (trouble == troubles_->ports.end() || trouble->second.failures == 0) {
    Start(s);
    return;
  }
  // Failing earlier in the show: the window says again that it is not served. Within its tries
  // it is tried again when its wait is over (or its adapter is back), not at every sequence's
  // start; given up, each sequence's start is one of its slow tries.
  s.restarted = true;
  if (trouble->second.given_up) {
    Start(s);
  } else {
    s.stage = Server::Stage::kFailed;
  }
  ShowStatus();
}

void OutputSession::Start(Server& s) {
  s.notice = velkin::process::ReadyNotice();
  s.stage = Server::Stage::kFailed;
  if (launcher_.StartServer(s.program, s.args, s.notice)) {
    s.stage = Server::Stage::kStarting;
    s.sent = s.knows_show = false;
    s.process = LatestProcess(s);
    return;
  }
  // Refused as the program stops, not failed: the run ends in a moment, and its stop still
  // owes the network its offs.
  if (launcher_.Stopping()) return;
  // Its program could not be launched: trying on in this run would fail the same way.
  const auto trouble = troubles_->ports.find(s.port);
  if (trouble != troubles_->ports.end()) {
    trouble->second.given_up = true;
    trouble->second.retry_ns = std::numeric_limits<int64_t>::max();
  }
  // Said once while it holds in the show, whichever start meets it: the later sequences' set-ups
  // try it again, and a line at each would say nothing new.
  if (!troubles_->said.insert(s.name + " could not be launched").second) return;
  const std::string kind = s.restarted ? "server restart" : "server start";
  const std::string what = "Could not start " + s.name;
  if (note_) {
    // A kind of its own: another server that cannot be launched is another line.
    note_("launch: " + s.name, kind + " abandoned: " + what);
  } else {
    abandon_(kind, what);
  }
}

void OutputSession::Restart(Server& s) {
  if (read_adapters_) {
    std::optional<std::vector<uint8_t>> now;
    try {
      now = read_adapters_();
    } catch (...) {
      now = adapters_;  // unreadable just now: the assignment the run began with
    }
    auto command = now ? CommandFor(s.network, *now) : std::nullopt;
    if (!command) {
      s.stage = Server::Stage::kGone;
      troubles_->ports.erase(s.port);
      if (note_) {
        note_("server gone: " + s.name,
              s.name + " is not started again: its network has no adapter any more");
      }
      ShowStatus();
      return;
    }
    s.args = std::move(command->args);
    s.serial = std::move(command->serial);
  }
  s.restarted = true;
  Start(s);
}

void OutputSession::OpenDmx() {
  try {
    dmx_ = transport_.Open(kDmxPort);
  } catch (const std::exception& e) {
    abandon_("socket", e.what());
  }
  if (adapters_) OpenServer(velkin::transport::kDmxNetwork, *adapters_);
}

void OutputSession::OpenNetworks() {
  for (int32_t n = 1; n <= kLastNetwork; ++n) {
    try {
      networks_[static_cast<size_t>(n)] = transport_.Open(kFirstNetworkPort + n);
    } catch (const std::exception& e) {
      abandon_("socket", e.what());
    }
    if (adapters_) OpenServer(n, *adapters_);
  }
}

namespace {
// How often a wait that pumps lets the window in: a click or a stop signal is taken at once.
constexpr int kPumpSliceMs = 20;
}  // namespace

bool OutputSession::WaitForStopper(int32_t limit_ms, const Pump& pump) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(limit_ms);
  while (launcher_.StopperRunning() && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (pump && !pump()) return false;
  }
  return true;
}

bool OutputSession::WaitForServers(int32_t limit_ms, const Pump& pump) {
  using Clock = std::chrono::steady_clock;
  using State = velkin::process::ReadyNotice::State;
  const auto deadline = Clock::now() + std::chrono::milliseconds(limit_ms);
  for (;;) {
    std::vector<pollfd> waiting;
    for (Server& s : servers_) {
      if (s.stage == Server::Stage::kStarting && s.notice.Poll() == State::kWaiting) {
        waiting.push_back({s.notice.fd(), POLLIN, 0});
      }
    }
    const bool stopper = launcher_.StopperRunning();
    if (waiting.empty() && !stopper) break;
    const auto now = Clock::now();
    if (now >= deadline) break;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    const int longest = stopper ? 10 : (pump ? kPumpSliceMs : 100);
    const int slice = static_cast<int>(std::min<int64_t>(left, longest));
    if (waiting.empty()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(slice));
    } else {
      ::poll(waiting.data(), waiting.size(), slice);
    }
    // Ended from the pump: the run has closed down, the servers are no longer this session's.
    if (pump && !pump()) return false;
    // A stopper of this program was started from the pump: nothing is waited for any more.
    if (stopped_here_) return true;
  }
  for (Server& s : servers_) {
    if (s.stage != Server::Stage::kStarting) continue;
    switch (s.notice.Poll()) {
      case State::kReady:
        s.stage = Server::Stage::kServing;
        Served(s, true);
        break;
      case State::kEnded:
        // Left starting: the run's first pass takes the failure, with the time it needs.
        break;
      case State::kWaiting:
        // Watched on: should it announce later, it gets the set-up then.
        abandon_("server readiness",
                 s.name + " did not announce itself within " + std::to_string(limit_ms) + " ms");
        break;
    }
  }
  if (launcher_.StopperRunning()) {
    abandon_("stopper", "The server stopper still runs; fresh servers may be stopped");
  }
  return true;
}

std::vector<int32_t> OutputSession::WatchServers(int64_t now_ns) {
  using State = velkin::process::ReadyNotice::State;
  std::vector<int32_t> announced;
  GiveWay(now_ns);
  // What went to a server before this pass reached it: its set-up and the show's state leave
  // together, in the frame after it announced itself.
  for (Server& s : servers_) {
    if (s.sent && s.stage == Server::Stage::kServing) s.knows_show = true;
  }
  const auto announce = [&](const Server& s) {
    if (s.port != kDmxPort) announced.push_back(s.network);
  };
  // A starting server is looked at every pass: the moment it listens it needs its set-up, and
  // one that could not start is said at once.
  for (Server& s : servers_) {
    if (s.stage != Server::Stage::kStarting) continue;
    switch (s.notice.Poll()) {
      case State::kReady:
        s.stage = Server::Stage::kServing;
        Served(s, true);
        announce(s);
        break;
      case State::kEnded:
        if (!StoppedHere() && launcher_.ServerLive(s.port)) {
          // Another server won the port (and the adapter) meanwhile: the show goes through it.
          s.stage = Server::Stage::kServing;
          Served(s, false);
          announce(s);
        } else {
          Failed(s, now_ns);
        }
        break;
      case State::kWaiting:
        break;
    }
  }
  // The set-up has just looked at every server.
  if (!watching_) {
    watching_ = true;
    next_watch_ns_ = now_ns + kWatchIntervalNs;
  }
  if (servers_.empty() || now_ns < next_watch_ns_) return announced;
  next_watch_ns_ = now_ns + kWatchIntervalNs;
  for (Server& s : servers_) WatchServer(s, now_ns, announced);
  return announced;
}

bool OutputSession::Starting(int32_t network) const {
  return std::any_of(servers_.begin(), servers_.end(), [&](const Server& s) {
    return s.network == network && s.stage == Server::Stage::kStarting;
  });
}

bool OutputSession::StoppedHere() const {
  // This program's stopper means its servers to end; one from elsewhere (another program, a
  // user's command) does not speak for the show that plays here.
  return stopped_here_ || launcher_.StoppersStarted() != stoppers_at_setup_;
}

void OutputSession::WatchServer(Server& s, int64_t now_ns, std::vector<int32_t>& announced) {
  switch (s.stage) {
    case Server::Stage::kStarting:
      return;  // read at every pass
    case Server::Stage::kServing:
      if (StoppedHere() || launcher_.ServerLive(s.port)) return;
      // Said once it has announced itself, or said not served when it cannot start.
      Restart(s);
      return;
    case Server::Stage::kFailed: {
      if (StoppedHere()) return;
      if (launcher_.ServerLive(s.port)) {
        // Some server serves the port now (another program's, or one started late): it hears
        // the show from here on, and first where the show stands.
        s.stage = Server::Stage::kServing;
        Served(s, false);
        if (s.port != kDmxPort) announced.push_back(s.network);
        return;
      }
      const auto found = troubles_->ports.find(s.port);
      // A server that could not even be launched is left to the next run.
      if (found == troubles_->ports.end()) return;
      ServerTroubles::Trouble& t = found->second;
      if (AdapterBack(s, t) || now_ns >= t.retry_ns) Restart(s);
      return;
    }
    case Server::Stage::kGone:
      return;
  }
}

bool OutputSession::AdapterBack(Server& s, ServerTroubles::Trouble& t) {
  // Never waits: the answer of the launcher's latest look at the adapter list.
  const std::optional<AdapterSeen> seen = launcher_.AdapterAttached(s.serial);
  if (!seen) return false;
  if (*seen == AdapterSeen::kMissing) t.adapter_missing = true;
  if (*seen == AdapterSeen::kUnreadable) t.adapter_unreadable = true;
  if (*seen != AdapterSeen::kAttached || !(t.adapter_missing || t.adapter_unreadable)) return false;
  // Back: a fresh round of tries, the first at once. Only one seen gone from the list was
  // plugged in again; one only ever listed unreadable was made readable where it is (its
  // permissions mended).
  const std::string change = t.adapter_missing ? " is plugged in again" : " can be opened again";
  t.adapter_missing = t.adapter_unreadable = false;
  t.given_up = false;
  t.failures = 0;
  if (note_) {
    note_("adapter back: " + s.name,
          NetworkLabel(s.network) + ": its adapter " + s.serial + change);
  }
  return true;
}

void OutputSession::Failed(Server& s, int64_t now_ns) {
  s.stage = Server::Stage::kFailed;
  // Ended by this program's stop (a service stop signals its servers too): no failure of its
  // start, and the stop's offs see to its network.
  if (StoppedHere() || launcher_.Stopping()) return;
  ServerTroubles::Trouble& t = troubles_->ports[s.port];
  ++t.failures;
  const std::string why = s.notice.Why().empty() ? "its server ended at once" : s.notice.Why();
  t.status = NetworkLabel(s.network) + " is not served: " + why;
  Say(t.status, t.status + " (" + s.name +
                    (s.restarted ? " stopped during the show and could not start again)"
                                 : " could not start)"));
  if (t.given_up) {
    // One of the slow tries: said nothing of, as the lines above still hold.
    t.retry_ns = now_ns + kSlowRetryNs;
  } else if (t.failures >= kRestartTries) {
    t.given_up = true;
    t.retry_ns = now_ns + kSlowRetryNs;
    const std::string line = s.name + " ended at once " + std::to_string(t.failures) +
                             " times in a row; tried again about once a minute, and at each"
                             " sequence's start, without a line for each try";
    Say(line, line);
  } else {
    t.retry_ns = now_ns + (kRetryNs << (t.failures - 1));
  }
  ShowStatus();
}

void OutputSession::Served(Server& s, bool started_here) {
  const auto found = troubles_->ports.find(s.port);
  if (found == troubles_->ports.end()) {
    if (s.restarted && note_) {
      // Each restart is a line of its own: a server that crashes again and again says so.
      note_("server stop: " + s.name + " " + std::to_string(++s.restarts_said),
            s.name + (started_here ? " stopped during the show; started again"
                                   : " stopped during the show; another server serves its port"));
    }
    return;
  }
  // The lines said of its trouble no longer hold: should it fail again, that is said again.
  std::erase_if(troubles_->said, [&](const std::string& line) {
    return line.rfind(NetworkLabel(s.network) + " ", 0) == 0 || line.rfind(s.name + " ", 0) == 0;
  });
  troubles_->ports.erase(found);
  const std::string back = NetworkLabel(s.network) + " is served again";
  Say(back, back);
  ShowStatus(back);
}

void OutputSession::Say(const std::string& key, const std::string& line) {
  if (!troubles_->said.insert(key).second) return;
  if (note_) {
    // Its own kind: the same line said again after it stopped holding is logged again.
    note_("trouble " + std::to_string(++says_), line);
  } else {
    abandon_("server", line);
  }
}

void OutputSession::ShowStatus(const std::string& otherwise) {
  if (!status_) return;
  std::string text;
  for (const Server& s : servers_) {
    const auto found = troubles_->ports.find(s.port);
    if (found == troubles_->ports.end() || found->second.failures == 0) continue;
    if (!text.empty()) text += "; ";
    text += found->second.status;
  }
  const bool all_served = text.empty();
  if (all_served) {
    // All served: a line that said otherwise is put right; nothing to say when none did.
    if (shown_.empty()) return;
    text = otherwise.empty() ? "Every network is served again" : otherwise;
  }
  if (text == shown_) return;
  shown_ = text;
  all_served_shown_ = all_served;
  give_way_ns_ = 0;
  status_(text);
}

void OutputSession::GiveWay(int64_t now_ns) {
  if (!all_served_shown_ || !status_ || !status_shown_) return;
  if (give_way_ns_ == 0) {
    give_way_ns_ = now_ns + kServedAgainShownNs;
    return;
  }
  if (now_ns < give_way_ns_) return;
  all_served_shown_ = false;
  std::optional<std::string> now;
  try {
    now = status_shown_();
  } catch (...) {
  }
  // Another line was shown meanwhile (a stop asked for, say): it stays.
  if (now && *now == shown_) status_(playing_);
  shown_.clear();
}

void OutputSession::SendNetwork(int32_t network, std::span<const uint8_t> datagram) {
  if (stopped_here_) return;
  // A datagram that cannot go is dropped; the queue has been emptied all the same.
  const bool known = network >= 1 && network <= kLastNetwork;
  if (!known || !networks_[static_cast<size_t>(network)]) {
    abandon_("socket", "No socket for network " + std::to_string(network));
  } else if (!networks_[static_cast<size_t>(network)]->Send(datagram)) {
    abandon_("send", "A datagram to network " + std::to_string(network) + " was not sent");
  } else {
    SentTo(network);
  }
}

void OutputSession::SentTo(int32_t network) {
  for (Server& s : servers_) {
    if (s.network == network && s.stage == Server::Stage::kServing) s.sent = true;
  }
}

void OutputSession::SendDmx(std::span<const uint8_t> frame) {
  if (stopped_here_) return;
  dmx_sent_ = true;
  if (!dmx_) {
    abandon_("socket", "No DMX socket");
  } else if (!dmx_->Send(frame)) {
    abandon_("send", "A DMX frame was not sent");
  } else {
    SentTo(velkin::transport::kDmxNetwork);
  }
}

void OutputSession::AdoptServers(const std::set<int32_t>& networks, bool dmx) {
  const auto adopt = [&](int32_t network, int32_t port, std::unique_ptr<DatagramSocket>& socket) {
    try {
      socket = transport_.Open(port);
    } catch (const std::exception& e) {
      abandon_("socket", e.what());
    }
    auto command = adapters_ ? CommandFor(network, *adapters_) : std::nullopt;
    if (!command) return;
    auto& s = Watched(servers_, network, std::move(*command));
    s.stage = Server::Stage::kServing;
    s.adopted = true;
    s.process = LatestProcess(s);
    s.sent = s.knows_show = Knows(s);
  };
  for (const int32_t n : networks) {
    if (n >= 1 && n <= kLastNetwork) {
      adopt(n, kFirstNetworkPort + n, networks_[static_cast<size_t>(n)]);
    }
  }
  if (dmx) adopt(velkin::transport::kDmxNetwork, kDmxPort, dmx_);
}

std::map<int32_t, uint64_t> OutputSession::SentProcesses() const {
  std::map<int32_t, uint64_t> out;
  for (const Server& s : servers_) {
    if (s.sent && s.stage == Server::Stage::kServing) out[s.network] = s.process;
  }
  return out;
}

uint64_t OutputSession::LatestProcess(const Server& s) const {
  return launcher_.LastStart(s.program, s.args);
}

bool OutputSession::Knows(const Server& s) const {
  if (s.knows_show) return true;
  // Process 0, one this program did not start, is matched too: it has no end of its own to
  // count, and a live one is sent its offs either way.
  const auto found = show_processes_.find(s.network);
  return found != show_processes_.end() && found->second == s.process;
}

void OutputSession::Release() {
  dmx_.reset();
  for (auto& s : networks_) s.reset();
  servers_.clear();
}

}  // namespace modPlayback
