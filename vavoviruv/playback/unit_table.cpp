/*
 * Collects records per network and hands each queue to the sender as one datagram. Queue stores a
 * record and calls Send at the batch size; otherwise the caller's own Send empties the queue. The
 * counts alone mark what is waiting, since sent records stay in the table until overwritten or
 * cleared.
 */
#include "vavoviruv/playback/unit_table.h"

#include <string>

#include "platform/base/velkin_error.h"

namespace modPlayback {

std::vector<uint8_t> BuildUnitCommandDatagram(std::span<const UnitCommandRecord> records) {
  // The trailing byte comes from the zero fill: 49 records of 28 bytes give 1373 bytes, the last
  // one 0.
  std::vector<uint8_t> out(records.size() * UnitCommandRecord::kSize + 1, 0);
  for (size_t i = 0; i < records.size(); ++i) {
    records[i].WriteTo(out.data() + i * UnitCommandRecord::kSize);
  }
  return out;
}

UnitTable::UnitTable() : table_(kNetworks) {
  // Room for a full queue, 70 x 28 + 1 = 1961 bytes, so the assign in Send need not allocate.
  datagram_.reserve(kCapacity * UnitCommandRecord::kSize + 1);
}

UnitTable::UnitTable(Sender sender) : UnitTable() { sender_ = std::move(sender); }

void UnitTable::Clear() {
  for (auto& queue : table_) queue.fill(UnitCommandRecord{});
  // Records still waiting are dropped, not sent.
  count_.fill(0);
}

void UnitTable::CheckNetwork(int32_t network) const {
  if (network < 0 || network >= kNetworks) {
    throw velkin::VelkinError(velkin::err::kSubscriptOutOfRange, "UnitTable",
                              "No record queue for network " + std::to_string(network));
  }
}

void UnitTable::Queue(int32_t network, const UnitCommandRecord& record) {
  CheckNetwork(network);
  int32_t& count = count_[static_cast<size_t>(network)];
  if (count >= kCapacity) {
    throw velkin::VelkinError(velkin::err::kSubscriptOutOfRange, "UnitTable", "Queue full");
  }
  table_[static_cast<size_t>(network)][static_cast<size_t>(count)] = record;
  ++count;
  // Send sets the counter behind count back to 0, which keeps it below kCapacity.
  if (count >= kBatch) Send(network);
}

void UnitTable::Send(int32_t network) {
  CheckNetwork(network);
  int32_t& count = count_[static_cast<size_t>(network)];
  if (count == 0) return;
  datagram_.assign(static_cast<size_t>(count) * UnitCommandRecord::kSize + 1, 0);
  const auto& queue = table_[static_cast<size_t>(network)];
  for (int32_t i = 0; i < count; ++i) {
    queue[static_cast<size_t>(i)].WriteTo(datagram_.data() + i * UnitCommandRecord::kSize);
  }
  // The queue empties whether or not the send succeeds, so a failed send never grows a datagram.
  count = 0;
  // Without a sender the queued records are discarded.
  if (sender_) sender_(network, datagram_);
}

int32_t UnitTable::Count(int32_t network) const {
  CheckNetwork(network);
  return count_[static_cast<size_t>(network)];
}

const UnitCommandRecord& UnitTable::Entry(int32_t network, int32_t index) const {
  CheckNetwork(network);
  // Checked against the capacity, not the count, so slots already sent can still be read.
  if (index < 0 || index >= kCapacity) {
    throw velkin::VelkinError(velkin::err::kSubscriptOutOfRange, "UnitTable", "No such entry");
  }
  return table_[static_cast<size_t>(network)][static_cast<size_t>(index)];
}

}  // namespace modPlayback
