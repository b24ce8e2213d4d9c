// What runs that played to their end left lit, and its offs when a stop comes before the next
// run.

#include <algorithm>
#include <map>
#include <memory>
#include <span>
#include <string>

#include "vavoviruv/playback/lights_state.h"
#include "vavoviruv/playback/playback_engine.h"

namespace modPlayback {

void PlaybackEngine::LeaveLit(bool usb, bool emberlet_haven,
                              const std::vector<VelkinData3::EventRecord>& offs,
                              const std::vector<ChannelSetup>& channels,
                              const std::set<int32_t>& driven) {
  // Switching engines leaves what the other one drove unreachable.
  if (left_lit_ && left_lit_->usb != usb) left_lit_.reset();
  if (!left_lit_) left_lit_ = LeftLit{usb, emberlet_haven, {}};
  left_lit_->emberlet_haven = emberlet_haven;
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
                                    bool dmx_dark) {
  if (!left_lit_) return false;
  LeftLit lit = std::move(*left_lit_);
  left_lit_.reset();
  for (auto it = lit.networks.begin(); it != lit.networks.end();) {
    std::erase_if(it->second.offs, [&](const VelkinData3::EventRecord& r) {
      return std::find(already_off.begin(), already_off.end(), r) != already_off.end();
    });
    it = it->second.offs.empty() ? lit.networks.erase(it) : std::next(it);
  }
  const auto abandon = [this](const std::string& what) {
    try {
      services_.log("Playback: lights off after the run abandoned: " + what);
    } catch (...) {
    }
  };
  const auto guard = [&](auto&& operation) {
    try {
      operation();
    } catch (const std::exception& e) {
      abandon(e.what());
    } catch (...) {
      abandon("unknown failure");
    }
  };
  // Buffers of its own: the engine's may still hold the ended run's tail.
  FrameBuffers buffers;
  std::map<int32_t, std::unique_ptr<DatagramSocket>> sockets;
  const UnitTable::Sender send = [&](int32_t network, std::span<const uint8_t> datagram) {
    auto& socket = sockets[network];
    if (!socket) socket = services_.transport->Open(kFirstNetworkPort + network);
    socket->Send(datagram);
  };
  buffers.Units.SetSender(send);
  for (const auto& [network, left] : lit.networks) {
    guard([&] {
      if (lit.usb) {
        // Its unit set-up first: the server may have been started again since the run.
        UnitTable setup(send);
        QueueUnitSetup(left.channels, setup);
        setup.Send(network);
      }
      DeviceTypeMap types;
      BuildDeviceTypeMap(left.channels, types);
      EncodeStateRows(left.offs, types, EncodeOptions{lit.usb, lit.emberlet_haven}, buffers);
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
  }
  if (dmx_dark) return true;
  guard([&] {
    buffers.Dmx.Clear();
    services_.transport->Open(kDmxPort)->Send(buffers.Dmx.Bytes());
  });
  return true;
}

}  // namespace modPlayback
