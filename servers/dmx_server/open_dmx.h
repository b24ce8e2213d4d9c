#pragma once

// OpenDMX keeps the DMX adapter and writes the frames: break, mark-after-break, start code 0 and
// 512 slots at 250000 baud, 8 data bits, 2 stop bits, no parity.

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/ftdi/adapter_backend.h"
#include "platform/timing/monotonic_clock.h"

namespace velkin::dmx_server {

class OpenDMX {
 public:
  static constexpr size_t kSlots = 512;
  static constexpr uint32_t kBaud = 250000;
  // The driver calls carry no timing of their own, so the line states are held on the clock,
  // above the least a DMX512 transmitter may send (break 92 us, mark-after-break 12 us).
  static constexpr std::chrono::microseconds kBreak{176};
  static constexpr std::chrono::microseconds kMarkAfterBreak{16};
  // Frames failing in a row (about a second of them) before the adapter counts as unplugged.
  static constexpr int32_t kFailedFramesUntilGone = 33;

  enum class FrameResult { kNotOpen, kSent, kFailed, kGone };

  OpenDMX(ftdi::AdapterBackend& backend, timing::MonotonicClock& clock)
      : backend_(backend), clock_(clock) {}
  ~OpenDMX() { CloseAdapter(); }
  OpenDMX(const OpenDMX&) = delete;
  OpenDMX& operator=(const OpenDMX&) = delete;

  // Looks for the adapter whose serial number, with NULs dropped and blanks trimmed, equals
  // `wanted` exactly. Descriptions are not looked at.
  bool FindAdapter(const std::string& wanted);
  int32_t found_index() const { return found_index_; }

  // Opens the found adapter and sets it up for DMX. On any failure the adapter is closed again
  // and the failing status returned.
  ftdi::Status OpenDmxAdapter();
  // Why the last FindAdapter and OpenDmxAdapter left the adapter closed, in a few words.
  std::string WhyNotOpen() const;
  bool IsOpen() const { return adapter_ != nullptr; }

  // The slots of the next frame: shorter input is padded with zeros, longer input cut.
  void SetFrame(std::span<const uint8_t> slots);

  // Writes one frame while the adapter is open. A frame whose break fails is not written. An
  // adapter that reports itself gone, or fails every frame for about a second, is closed and
  // kGone returned.
  FrameResult SendFrame();

  void CloseAdapter();

 private:
  ftdi::AdapterBackend& backend_;
  timing::MonotonicClock& clock_;
  int32_t found_index_ = -1;
  std::string wanted_;
  std::string found_serial_;
  std::vector<ftdi::AdapterInfo> listing_;
  // How the last open went (kDeviceNotFound when it was not tried), and the set-up after it.
  ftdi::Status open_status_ = ftdi::Status::kDeviceNotFound;
  ftdi::Status setup_status_ = ftdi::Status::kOk;
  std::unique_ptr<ftdi::Adapter> adapter_;
  std::array<uint8_t, 1 + kSlots> frame_{};  // start code 0, then the slots
  int32_t failed_frames_ = 0;
};

}  // namespace velkin::dmx_server
