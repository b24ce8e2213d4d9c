// What runs that played to their end left lit, and its offs when a stop comes before the next
// run.

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "transport/adapter_assignment_file.h"
#include "vavoviruv/playback/lights_state.h"
#include "vavoviruv/playback/playback_engine.h"

namespace modPlayback {

void PlaybackEngine::LeaveLit(bool usb, bool emberlet_haven,
                              const std::vector<VelkinData3::EventRecord>& offs,
                              const std::vector<ChannelSetup>& channels,
                              const std::set<int32_t>& driven,
                              const std::map<int32_t, uint64_t>& sent, bool repeat) {
  // Only a show's later stop turns it off, or a stop of the repetition that follows.
  if (!in_show_ && !repeat) {
    left_lit_.reset();
    return;
  }
  // Switching engines leaves what the other one drove unreachable.
  if (left_lit_ && left_lit_->usb != usb) left_lit_.reset();
  const bool earlier = left_lit_.has_value();
  if (!left_lit_) left_lit_ = LeftLit{usb, emberlet_haven, {}, {}};
  left_lit_->emberlet_haven = emberlet_haven;
  // Which process was sent all of it: a network this run drove keeps its process only when that
  // is the one earlier runs lit it through. Every run's frames set the whole DMX universe, so
  // the latest process sent one holds all of it.
  auto& processes = left_lit_->processes;
  const auto lit_by = [&](int32_t network) {
    const auto now = sent.find(network);
    const auto before = processes.find(network);
    const bool lit_before = earlier && (network == velkin::transport::kDmxNetwork ||
                                        left_lit_->networks.count(network) > 0);
    if (now != sent.end() && (!lit_before || network == velkin::transport::kDmxNetwork ||
                              (before != processes.end() && before->second == now->second))) {
      processes[network] = now->second;
    } else {
      processes.erase(network);
    }
  };
  if (usb) {
    for (const int32_t n : driven) lit_by(n);
  }
  lit_by(velkin::transport::kDmxNetwork);
  for (const VelkinData3::EventRecord& r : offs) {
    // The USB engine reaches only the networks whose server the run sent to.
    if (usb && driven.count(r.Network) == 0) continue;
    auto& offs_of = left_lit_->networks[r.Network].offs;
    if (std::find(offs_of.begin(), offs_of.end(), r) == offs_of.end()) offs_of.push_back(r);
  }
  for (auto& [network, lit] : left_lit_->networks) {
    // The later run's set-up wins, as it did on the wire.
    std::erase_if(lit.channels, [&](const ChannelSetup& c) {
      return std::any_of(channels.begin(), channels.end(), [&](const ChannelSetup& n) {
        return n.Network == c.Network && n.Device == c.Device && n.Channel == c.Channel;
      });
    });
    for (const ChannelSetup& c : channels) {
      if (c.Network == network) lit.channels.push_back(c);
    }
  }
}

bool PlaybackEngine::TurnOffLastRun(PlaybackHost& host,
                                    const std::vector<VelkinData3::EventRecord>& already_off,
                                    bool dmx_dark, std::set<int32_t> unreached) {
  const bool was_lit = left_lit_.has_value();
  if (was_lit) unreached.merge(TurnOffLeftLit(host, already_off, dmx_dark));
  // Once per network, whether the run's offs or these missed it.
  for (const int32_t network : unreached) {
    const std::string what = network == velkin::transport::kDmxNetwork
                                 ? "the DMX universe's dark frame"
                                 : "network " + std::to_string(network) + "'s offs";
    try {
      services_.log("Playback: " + what +
                    " did not reach its adapter: its lights may be left lit");
    } catch (...) {
    }
  }
  return was_lit;
}

std::set<int32_t> PlaybackEngine::TurnOffLeftLit(
    PlaybackHost& host, const std::vector<VelkinData3::EventRecord>& already_off, bool dmx_dark) {
  LeftLit lit = std::move(*left_lit_);
  left_lit_.reset();
  for (auto it = lit.networks.begin(); it != lit.networks.end();) {
    std::erase_if(it->second.offs, [&](const VelkinData3::EventRecord& r) {
      return std::find(already_off.begin(), already_off.end(), r) != already_off.end();
    });
    it = it->second.offs.empty() ? lit.networks.erase(it) : std::next(it);
  }
  std::set<std::string> said;
  const auto say = [&](std::string_view kind, const std::string& line) {
    if (!said.insert(std::string(kind)).second) return;
    try {
      services_.log("Playback: " + line);
    } catch (...) {
    }
  };
  const auto abandon = [&](std::string_view kind, std::string_view what) {
    say(kind, "lights off after the run abandoned: " + std::string(what));
  };
  const auto guard = [&](auto&& operation) {
    try {
      operation();
    } catch (const std::exception& e) {
      abandon("lights off", e.what());
    } catch (...) {
      abandon("lights off", "unknown failure");
    }
  };
  // The servers as a run's stop takes them: one found ended gets one started for the offs.
  OutputSession output(
      *services_.transport, *services_.launcher, abandon,
      [&](std::string_view kind, std::string_view line) { say(kind, std::string(line)); });
  guard([&] {
    output.SetAdapterFile(velkin::transport::AdapterAssignmentFile::Load(services_.adapter_file));
  });
  std::set<int32_t> networks;
  if (lit.usb) {
    for (const auto& entry : lit.networks) networks.insert(entry.first);
  }
  // A run under way (stopped in its set-up, or past its own offs) may have started servers
  // since: only the process that was sent what is left lit puts it out by its own dark end.
  output.SetShowProcesses(lit.processes);
  output.AdoptServers(networks, !dmx_dark);
  // Buffers of its own: the engine's may still hold the ended run's tail.
  FrameBuffers buffers;
  const UnitTable::Sender send = [&](int32_t network, std::span<const uint8_t> datagram) {
    output.SendNetwork(network, datagram);
  };
  buffers.Units.SetSender(send);
  const auto send_offs = [&](int32_t network) {
    const auto left = lit.networks.find(network);
    if (left == lit.networks.end()) return;
    guard([&] {
      if (lit.usb) {
        // Its unit set-up first: the server may have been started again since the run.
        UnitTable setup(send);
        QueueUnitSetup(left->second.channels, setup);
        setup.Send(network);
      }
      DeviceTypeMap types;
      BuildDeviceTypeMap(left->second.channels, types);
      EncodeStateRows(left->second.offs, types, EncodeOptions{lit.usb, lit.emberlet_haven},
                      buffers);
      if (lit.usb) {
        buffers.Units.Send(network);
        buffers.Units.Clear();
        return;
      }
      const int32_t k = ports_.NetworkPortIndex(network);
      if (k > 0 && host.oSerialCOM()(k).PortOpen()) {
        host.oSerialCOM()(k).SetOutput(buffers.Net.Bytes(network));
      }
      buffers.Net.Clear(network);
    });
  };
  for (const auto& entry : lit.networks) send_offs(entry.first);
  if (!dmx_dark) {
    guard([&] {
      buffers.Dmx.Clear();
      output.SendDmx(buffers.Dmx.Bytes());
    });
  }
  std::set<int32_t> unreached;
  guard([&] {
    unreached = output.TakeOffs(networks, services_.stop_server_wait_ms, send_offs).unreached;
  });
  output.Release();
  return unreached;
}

}  // namespace modPlayback
