#include "vavoviruv/playback/output_setup.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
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
};

// The server network n needs by the assignment `adapters`; none when it has no usable adapter.
std::optional<ServerCommand> CommandFor(int32_t network, const std::vector<uint8_t>& adapters) {
  const auto a = AdapterAssignmentFile::Network(adapters, network);
  if (a.serial.empty() || a.serial_rejected) return std::nullopt;
  if (network == velkin::transport::kDmxNetwork) {
    return ServerCommand{kDmxPort, kDmxServerProgram, {a.serial}, "the DMX server"};
  }
  return ServerCommand{kFirstNetworkPort + network,
                       kLorServerProgram,
                       {"-adapter", a.serial, "-network", std::to_string(network), "-baud",
                        std::to_string(a.EffectiveRate())},
                       "the server of network " + std::to_string(network)};
}

}  // namespace

void OutputSession::OpenServer(int32_t network, const std::vector<uint8_t>& adapters) {
  auto command = CommandFor(network, adapters);
  if (!command) return;
  Server& s = servers_.emplace_back();
  s.network = network;
  s.port = command->port;
  s.program = std::move(command->program);
  s.args = std::move(command->args);
  s.name = std::move(command->name);
  if (launcher_.ServerLive(s.port)) {
    s.stage = Server::Stage::kServing;
  } else {
    Start(s);
  }
}

void OutputSession::Start(Server& s) {
  s.notice = velkin::process::ReadyNotice();
  if (launcher_.StartServer(s.program, s.args, s.notice)) {
    s.stage = Server::Stage::kStarting;
    return;
  }
  s.stage = Server::Stage::kFailed;
  abandon_(s.restarted ? "server restart" : "server start", "Could not start " + s.name);
}

void OutputSession::Restart(Server& s, int64_t now_ns) {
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
      if (note_) {
        note_("server gone: " + s.name,
              s.name + " is not started again: its network has no adapter any more");
      }
      return;
    }
    s.args = std::move(command->args);
  }
  s.restarted = true;
  s.retry_ns = now_ns;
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

void OutputSession::WaitForStopper(int32_t limit_ms) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(limit_ms);
  while (launcher_.StopperRunning() && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void OutputSession::WaitForServers(int32_t limit_ms) {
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
    const int slice = static_cast<int>(std::min<int64_t>(left, stopper ? 10 : 100));
    if (waiting.empty()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(slice));
    } else {
      ::poll(waiting.data(), waiting.size(), slice);
    }
  }
  for (Server& s : servers_) {
    if (s.stage != Server::Stage::kStarting) continue;
    switch (s.notice.Poll()) {
      case State::kReady:
        s.stage = Server::Stage::kServing;
        break;
      case State::kEnded:
        s.stage = Server::Stage::kFailed;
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
}

std::vector<int32_t> OutputSession::WatchServers(int64_t now_ns) {
  using State = velkin::process::ReadyNotice::State;
  std::vector<int32_t> announced;
  const auto announce = [&](const Server& s) {
    if (s.port != kDmxPort) announced.push_back(s.network);
  };
  // A starting server is looked at every pass: the moment it listens it needs its set-up.
  for (Server& s : servers_) {
    if (s.stage != Server::Stage::kStarting || s.notice.Poll() != State::kReady) continue;
    s.stage = Server::Stage::kServing;
    s.failures = 0;
    announce(s);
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

void OutputSession::WatchServer(Server& s, int64_t now_ns, std::vector<int32_t>& announced) {
  using State = velkin::process::ReadyNotice::State;
  // This program's stopper means its servers to end; one from elsewhere (another program, a
  // user's command) does not speak for the show that plays here.
  const bool stopped_here = stopped_here_ || launcher_.StoppersStarted() != stoppers_at_setup_;
  switch (s.stage) {
    case Server::Stage::kStarting:
      if (s.notice.Poll() != State::kEnded) return;
      s.stage = Server::Stage::kFailed;
      if (!s.restarted) return;
      // Another program may have won the adapter: its server is served through below.
      if (++s.failures >= kRestartTries) {
        s.stage = Server::Stage::kGone;
        const std::string line = s.name + " ended at once " + std::to_string(s.failures) +
                                 " times when started again; not tried again in this run";
        if (note_) {
          note_("server given up: " + s.name, line);
        } else {
          abandon_("server restart", line);
        }
        return;
      }
      s.retry_ns = now_ns + (kRetryNs << (s.failures - 1));
      return;
    case Server::Stage::kServing:
      if (stopped_here || launcher_.ServerLive(s.port)) return;
      if (note_) {
        note_("server stop: " + s.name, s.name + " stopped during the show; started again");
      }
      Restart(s, now_ns);
      return;
    case Server::Stage::kFailed:
      if (stopped_here) return;
      if (launcher_.ServerLive(s.port)) {
        // Some server serves the port now (another program's, or one started late): it hears
        // the show from here on, and first where the show stands.
        s.stage = Server::Stage::kServing;
        s.failures = 0;
        if (s.port != kDmxPort) announced.push_back(s.network);
        return;
      }
      // Only a server that served this run is tried again; the next run tries the others.
      if (s.restarted && now_ns >= s.retry_ns) Restart(s, now_ns);
      return;
    case Server::Stage::kGone:
      return;
  }
}

void OutputSession::SendNetwork(int32_t network, std::span<const uint8_t> datagram) {
  // A datagram that cannot go is dropped; the queue has been emptied all the same.
  const bool known = network >= 1 && network <= kLastNetwork;
  if (!known || !networks_[static_cast<size_t>(network)]) {
    abandon_("socket", "No socket for network " + std::to_string(network));
  } else if (!networks_[static_cast<size_t>(network)]->Send(datagram)) {
    abandon_("send", "A datagram to network " + std::to_string(network) + " was not sent");
  }
}

void OutputSession::SendDmx(std::span<const uint8_t> frame) {
  if (!dmx_) {
    abandon_("socket", "No DMX socket");
  } else if (!dmx_->Send(frame)) {
    abandon_("send", "A DMX frame was not sent");
  }
}

void OutputSession::Release() {
  dmx_.reset();
  for (auto& s : networks_) s.reset();
  servers_.clear();
}

}  // namespace modPlayback
