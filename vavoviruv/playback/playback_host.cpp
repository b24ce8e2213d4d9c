/*
 * Backs the host's default display and its serial-port calls, which go through oSerialCOM.
 */
#include "vavoviruv/playback/playback_host.h"

namespace modPlayback {

DisplaySteps& PlaybackHost::Display() {
  // Shared by all hosts that don't override Display; it has no fields to mix up.
  static DisplaySteps none;
  return none;
}

bool PlaybackHost::SerialPortExists(int32_t index) const {
  return const_cast<PlaybackHost*>(this)->oSerialCOM().Exists(index);
}

bool PlaybackHost::SerialPortOpen(int32_t index) const {
  auto& controls = const_cast<PlaybackHost*>(this)->oSerialCOM();
  // A missing control counts as closed and is not indexed.
  return controls.Exists(index) && controls(index).PortOpen();
}

void PlaybackHost::SetSerialPortOpen(int32_t index, bool open) {
  auto& controls = oSerialCOM();
  if (controls.Exists(index)) controls(index).SetPortOpen(open);
}

}  // namespace modPlayback
