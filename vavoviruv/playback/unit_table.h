#pragma once

// The USB engine's per-network record queues. Records wait here until the frame boundary sends a
// network's queue as one datagram, or until 49 are queued, when they go at once so a datagram
// never exceeds 49 x 28 + 1 bytes.

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "transport/unit_command_record.h"

namespace modPlayback {

// Count records back to back and one trailing byte 0.
std::vector<uint8_t> BuildUnitCommandDatagram(std::span<const UnitCommandRecord> records);

class UnitTable {
 public:
  static constexpr int32_t kNetworks = 32;  // networks 0 to 31
  static constexpr int32_t kCapacity = 70;
  static constexpr int32_t kBatch = 49;

  // Receives one datagram for a network; the bytes are valid only during the call.
  using Sender = std::function<void(int32_t network, std::span<const uint8_t> datagram)>;

  UnitTable();
  explicit UnitTable(Sender sender);

  void SetSender(Sender sender) { sender_ = std::move(sender); }

  // Empties every queue, as at the start of each run.
  void Clear();

  // Appends a record to a network's queue (throws VelkinError for a network outside 0 to 31 or a
  // full queue). The 49th queued record sends the queue at once.
  void Queue(int32_t network, const UnitCommandRecord& record);

  // Sends a network's queue as one datagram and empties it; nothing when it is empty.
  void Send(int32_t network);

  int32_t Count(int32_t network) const;
  const UnitCommandRecord& Entry(int32_t network, int32_t index) const;

 private:
  void CheckNetwork(int32_t network) const;

  Sender sender_;
  std::vector<std::array<UnitCommandRecord, kCapacity>> table_;
  std::array<int32_t, kNetworks> count_{};
  std::vector<uint8_t> datagram_;  // reused so a send takes no memory
};

}  // namespace modPlayback
