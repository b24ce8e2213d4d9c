#pragma once

// The serial-network output server: one process per RS-485 network. It opens its adapter,
// listens for unit command datagrams on UDP port 5505 + network (loopback only), turns them
// into controller packets and writes them to the adapter in batches, at most one write per
// 7 ms, with a heartbeat every 500 ms, until a stop record arrives or a write fails.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/ftdi/adapter_backend.h"
#include "platform/timing/monotonic_clock.h"
#include "servers/lor_server/adapter_database.h"
#include "servers/lor_server/adapter_log.h"
#include "servers/lor_server/output_buffer.h"
#include "servers/lor_server/packet_encoder.h"
#include "servers/lor_server/unit_command_handler.h"

namespace velkin::transport {
class UniSock;
}

namespace velkin::lor_server {

inline constexpr const char* kProgramName = "VelkinSvrKestroLOR";
inline constexpr int32_t kFirstPort = 5505;
inline constexpr int32_t kDefaultBaud = 115200;

class Protocol : public ControlSink {
 public:
  struct Environment {
    ftdi::AdapterBackend* backend = nullptr;
    timing::MonotonicClock* clock = nullptr;
    std::filesystem::path folder;  // the program folder: database, log, debug dumps
    std::function<void()> pump;    // delivers the socket's events
    std::function<std::string()> timestamp = LocalTimestamp;
  };

  static constexpr int64_t kHeartbeatMs = 500;
  static constexpr int64_t kFlushMs = 7;
  // The longest wait for an adapter held by an ending server of the same network (its offs,
  // database row and log take some tens of milliseconds, more on a slow disk).
  static constexpr int64_t kEndingWaitMs = 1000;

  explicit Protocol(Environment env);
  ~Protocol() override;

  // Runs the server from start to end; 0 when its loop ran, 1 when the start failed, and
  // process::kDarkStopExit when a dark stop put out what it drove before the adapter closed.
  int Main(const std::vector<std::string>& args);

  // Ends the loop at its next pass, as a stop record does: the lights stay as they are.
  void RequestStop() { stop_requested_ = true; }
  // Ends the loop at its next pass and, before the adapter closes, sets every circuit of the
  // units this server drove off (a termination signal: whoever stops the machine or the service
  // has nobody left to send the offs once the servers are gone).
  void RequestDarkStop() {
    go_dark_ = true;
    stop_requested_ = true;
  }
  // The body of the socket's datagram handler.
  void OnDatagram(std::span<const uint8_t> bytes, const std::string& sender_ip);

  void Identify(int32_t address, int32_t port, const std::string& sender_ip) override;
  void SetBaud(int32_t baud) override;
  void Stop() override { stop_requested_ = true; }

  // The debug dump's file name; the serial is cut to letters and digits before it goes into
  // a path.
  static std::string DebugFileName(const std::string& serial, int32_t network);
  // The identify reply text.
  std::string IdentifyReply(const std::string& local_ip) const;

 private:
  bool OpenAdapter();
  // Why the adapter could not be opened, in a few words for whoever started this server.
  std::string WhyNotOpened() const;
  bool IsAcceptableAdapter(const std::string& description);
  void CloseAdapter();
  void MainLoop();
  void QueueHeartbeat() { encoder_.QueueHeartbeat(); }
  // False when the adapter did not take what was queued.
  bool FlushOutput();
  void Shutdown();
  void OnDataArrival(int32_t bytes_total);
  void Log(const std::string& message) const { log_.LogLine(message); }
  void Debug(const std::string& message) const {
    if (debug_) log_.LogLine(message);
  }

  Environment env_;
  AdapterLog log_;
  AdapterDatabase db_;
  OutputBuffer output_;
  PacketEncoder encoder_;
  UnitCommandHandler handler_;

  std::string adapter_serial_;
  std::string adapter_description_;
  int32_t baud_rate_ = 0;
  int32_t network_ = 0;
  int32_t adapter_index_ = -1;
  // The last OpenAdapter: what was listed, whether the serial was among it (whatever its
  // description) and with which description, and how the open went (kDeviceNotFound when it
  // was never tried).
  std::vector<ftdi::AdapterInfo> listing_;
  bool adapter_listed_ = false;
  std::string listed_description_;
  ftdi::Status open_status_ = ftdi::Status::kDeviceNotFound;
  bool debug_ = false;
  bool stop_requested_ = false;
  bool go_dark_ = false;
  bool went_dark_ = false;  // the dark stop's offs reached the adapter
  // Only a server that opened the adapter speaks for its database row; a second server for the
  // same network must not mark the running one's row stopped.
  bool owns_row_ = false;
  std::unique_ptr<ftdi::Adapter> adapter_;
  std::unique_ptr<transport::UniSock> server_;
};

}  // namespace velkin::lor_server
