#pragma once

// The DMX server's main object. The program has no window on this platform; the shutdown button
// is the stop datagram or a termination signal.

#include <QTimer>
#include <array>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "platform/ftdi/adapter_backend.h"
#include "platform/object/event.h"
#include "platform/process/process.h"
#include "platform/timing/monotonic_clock.h"
#include "servers/dmx_server/frame_pacer.h"
#include "servers/dmx_server/open_dmx.h"
#include "transport/uni_sock.h"

namespace velkin::dmx_server {

inline constexpr int32_t kDmxPort = 15005;
inline constexpr int32_t kStopDatagramBytes = 28;
inline constexpr std::chrono::milliseconds kFramePeriod{30};

// Exit codes of the program.
inline constexpr int kExitStopped = 0;
inline constexpr int kExitPortBusy = 1;
inline constexpr int kExitAdapterGone = 2;
inline constexpr int kExitNoAdapter = 3;  // not found, or it could not be opened or set up
// A termination signal's end once the dark frame went out: its player tells it from a stop
// datagram's, which leaves the universe lit.
inline constexpr int kExitStoppedDark = process::kDarkStopExit;

class frmMain {
 public:
  // command_line: the whole text after the program name, the adapter's serial number.
  // report: where problems are told (standard error in the program).
  frmMain(std::string command_line, ftdi::AdapterBackend& backend, timing::MonotonicClock& clock,
          std::ostream& report);
  ~frmMain();
  frmMain(const frmMain&) = delete;
  frmMain& operator=(const frmMain&) = delete;

  // Starts tmrGoDMX; the server starts on its first tick.
  void Show();
  // Shuts the server down; the universe keeps what it was last sent.
  void cmdShutdown_Click() { ShutDown(kExitStopped); }
  // What a termination signal does: one frame of zeros on the line, then the shutdown. A
  // service manager signals the player and its servers at once, so the player's dark frame
  // would find no server.
  void ShutDownDark() {
    bool dark = false;
    if (!stop_ && open_dmx_.IsOpen()) {
      slots_.fill(0);
      // Not into the frame still on the line.
      clock_.SleepUntil(pacer_.due());
      open_dmx_.SetFrame(slots_);
      dark = open_dmx_.SendFrame() == OpenDMX::FrameResult::kSent;
    }
    ShutDown(dark ? kExitStoppedDark : kExitStopped);
  }

  // Raised once with the exit code when the server has ended.
  object::Event<int> Ended;

 private:
  void tmrGoDMX_Timer();
  void StartServer();
  void tmrDMXFrame_Timer();
  void Server_DataArrival(int32_t bytes_total);
  void ShutDown(int exit_code);
  void ArmFrameTimer();
  std::string Quoted() const;

  std::string command_line_;
  timing::MonotonicClock& clock_;
  std::ostream& report_;
  OpenDMX open_dmx_;
  FramePacer pacer_;
  std::unique_ptr<transport::UniSock> Server;
  QTimer tmrGoDMX;
  QTimer tmrDMXFrame;
  std::array<uint8_t, OpenDMX::kSlots> slots_{};
  bool stop_ = false;
};

}  // namespace velkin::dmx_server
