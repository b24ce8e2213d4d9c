#pragma once

// The receiving half of the serial-network server: reads datagrams of unit command records,
// carries out control records, gathers single-circuit commands per unit so that circuits with
// the same command share one packet, splits colour commands into their components and hands
// every command to the encoder of its unit's type.

#include <array>
#include <bitset>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "servers/lor_server/command.h"
#include "servers/lor_server/output_buffer.h"
#include "servers/lor_server/packet_encoder.h"
#include "servers/lor_server/rgb_map.h"
#include "transport/unit_command_record.h"

namespace velkin::lor_server {

// What control records ask of the server around the handler.
class ControlSink {
 public:
  virtual ~ControlSink() = default;
  virtual void Identify(int32_t address, int32_t port, const std::string& sender_ip) = 0;
  virtual void SetBaud(int32_t baud) = 0;
  virtual void Stop() = 0;
};

class UnitCommandHandler : public RgbSplitter {
 public:
  static constexpr int kUnits = 240;
  static constexpr int kCircuits = 16;
  static constexpr size_t kQueueSize = 2300;

  UnitCommandHandler(OutputBuffer& out, ControlSink& sink);

  // The stop record's address filter: a stop names 0 (every server) or this address.
  void SetLocalAddress(int32_t address) { local_address_ = address; }

  // One datagram: its whole 28-byte records in order; trailing bytes are ignored.
  void HandleDatagram(std::span<const uint8_t> bytes, const std::string& sender_ip);
  void HandleRecord(const modPlayback::UnitCommandRecord& r, const std::string& sender_ip);

  // Encodes everything received since the last pass into the output buffer.
  void EncodingPass();

  bool SplitRgbCommand(const Command& c) override;

  // Appends, for every unit a command has gone to since the start (255 when one went to every
  // unit), one packet that sets all its circuits off. What is still queued is left alone.
  void EncodeAllOff();

  int32_t UnitType(int unit) const { return unit_types_[unit]; }
  const RgbMap& rgb_map() const { return rgb_map_; }
  // Commands waiting for the next pass (tests look at what a datagram queued).
  const std::vector<modPlayback::UnitCommandRecord>& command_queue() const { return queue_; }
  void ConsolidatePending() { Consolidate(pending_, queue_); }

 private:
  using Record = modPlayback::UnitCommandRecord;
  struct Pending {
    std::array<std::array<Record, kCircuits + 1>, kUnits + 1> table{};
    std::array<bool, kUnits + 1> units{};  // units[0]: some unit has pending commands
  };

  void HandleControlRecord(const Record& r, const std::string& sender_ip);
  void Consolidate(Pending& pending, std::vector<Record>& queue);
  void Dispatch(const Record& r, bool component_pass);
  static void Enqueue(std::vector<Record>& queue, const Record& r);

  ControlSink& sink_;
  PacketEncoder encoder_;
  std::array<int32_t, kUnits + 1> unit_types_{};
  RgbMap rgb_map_;
  Pending pending_;
  Pending pending_rgb_;
  std::vector<Record> queue_;
  std::vector<Record> rgb_queue_;
  int32_t local_address_ = 0;
  // Units 1..240 that a lighting command was encoded for; [0]: one went to every unit (255).
  std::bitset<kUnits + 1> driven_;
};

}  // namespace velkin::lor_server
