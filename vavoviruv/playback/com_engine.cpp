// The COM engine's ports: opening and greeting them, the heartbeat and closing them.

#include "vavoviruv/playback/playback_engine.h"

namespace modPlayback {

using velkin::transport::MMComm;

void PlaybackEngine::OpenOutputPorts(PlaybackHost& host, bool KeepPorts) {
  if (!host.Playback().UseD2XXEngine) OpenComPorts(host, KeepPorts);
}

// Walks the networks from 1 up and skips those without a control index. Each remaining port is
// configured, opened, greeted seven times and sent a heartbeat. When go_on returns false the whole
// walk ends at once, leaving the current port open without its heartbeat and later networks
// untouched.
void PlaybackEngine::OpenComPorts(PlaybackHost& host, bool KeepPorts,
                                  const std::function<bool()>& go_on) {
  auto& controls = host.oSerialCOM();
  for (int32_t n = 1; n <= modCOMPorts::ComPorts::kLastNetwork; ++n) {
    const int32_t k = ports_.NetworkPortIndex(n);
    if (k <= 0) continue;
    // Must come before IsPortOpen, which reaches the control without checking that it is loaded.
    if (!PortExists(host, k)) controls.Load(k);
    if (IsPortOpen(host, k)) {
      // A port kept open is not configured or greeted again.
      if (KeepPorts) continue;
      ClosePort(host, k);
    }
    MMComm& control = controls(k);
    // The rate is looked up by COM port number, not by network; 19200 gives "19200,N,8,1", meaning
    // no parity, 8 data bits and 1 stop bit.
    control.SetSettings(std::to_string(ports_.CommPortSpeed(control.CommPort())) + ",N,8,1");
    // A port whose device is absent is passed over, so one missing adapter does not stop the
    // remaining networks from opening.
    if (!modSerEnum::IsComPortPresent(static_cast<int16_t>(control.CommPort()))) continue;
    control.SetPortOpen(true);
    auto& greeting = buffers_.Net.Entry(n);
    greeting.assign(std::begin(kLightsGreeting), std::end(kLightsGreeting));
    for (int i = 0; i < 7; ++i) {
      // The control may go while the pump runs (a window reload); reach it afresh each time.
      controls(k).SetOutput(buffers_.Net.Bytes(n));
      host.DoEvents();
      if (go_on && !go_on()) return;
    }
    WriteHeartbeat(controls(k));
  }
}

void PlaybackEngine::SendHeartbeat(PlaybackHost& host, MMComm& control) {
  if (!host.Playback().UseD2XXEngine) WriteHeartbeat(control);
}

// The due time is shared by all ports and moves on even when this port is closed, so a closed port
// does not keep HeartbeatDue true.
void PlaybackEngine::WriteHeartbeat(MMComm& control) {
  if (control.PortOpen()) control.SetOutput(std::span<const uint8_t>(kHeartbeat));
  last_heartbeat_ns_ = NowNs();
  next_heartbeat_ns_ = last_heartbeat_ns_ + kHeartbeatIntervalNs;
}

void PlaybackEngine::SendHeartbeats(PlaybackHost& host) {
  if (!host.Playback().UseD2XXEngine) SendComHeartbeats(host);
}

void PlaybackEngine::SendComHeartbeats(PlaybackHost& host) {
  for (int32_t n = 1; n <= modCOMPorts::ComPorts::kLastNetwork; ++n) {
    const int32_t k = ports_.NetworkPortIndex(n);
    if (k > 0) WriteHeartbeat(host.oSerialCOM()(k));
  }
}

bool PlaybackEngine::HeartbeatDue() const { return NowNs() > next_heartbeat_ns_; }

// Goes by control index rather than by network, so controls that no network is bound to are closed
// too.
void PlaybackEngine::CloseAllPorts(PlaybackHost& host) {
  for (int32_t k = 1; k <= velkin::transport::MMCommArray::kLastIndex; ++k) ClosePort(host, k);
}

void PlaybackEngine::ClosePort(PlaybackHost& host, int32_t k) {
  auto& controls = host.oSerialCOM();
  // Indexes have gaps where no control was loaded, hence the check before the control is reached.
  if (controls.Exists(k)) controls(k).SetPortOpen(false);
}

bool PlaybackEngine::IsPortOpen(PlaybackHost& host, int32_t k) {
  return host.oSerialCOM()(k).PortOpen();
}

bool PlaybackEngine::PortExists(PlaybackHost& host, int32_t k) {
  return host.oSerialCOM().Exists(k);
}

}  // namespace modPlayback
