/*
 * Turns received records into encoder calls in two stages. HandleRecord carries out control
 * records at once, queues commands that already carry a circuit mask, and parks single-circuit
 * ones in pending_. EncodingPass then merges the parked ones into masks and dispatches the queue
 * by unit type. Colour commands come back through SplitRgbCommand, which parks their components in
 * pending_rgb_ for a second round in the same pass. Commands therefore reach the output only when
 * EncodingPass or EncodeAllOff runs.
 */
#include "servers/lor_server/unit_command_handler.h"

#include "servers/lor_server/ip_text.h"

namespace velkin::lor_server {

using namespace modPlayback;

UnitCommandHandler::UnitCommandHandler(OutputBuffer& out, ControlSink& sink)
    : sink_(sink), encoder_(out, this) {
  // Enqueue stops at kQueueSize and clear() keeps the capacity, so neither queue reallocates after
  // this.
  queue_.reserve(kQueueSize);
  rgb_queue_.reserve(kQueueSize);
}

void UnitCommandHandler::HandleDatagram(std::span<const uint8_t> bytes,
                                        const std::string& sender_ip) {
  const size_t count = bytes.size() / UnitCommandRecord::kSize;
  for (size_t i = 0; i < count; ++i) {
    HandleRecord(UnitCommandRecord::ReadFrom(bytes.data() + i * UnitCommandRecord::kSize),
                 sender_ip);
  }
}

void UnitCommandHandler::Enqueue(std::vector<Record>& queue, const Record& r) {
  if (queue.size() < kQueueSize) queue.push_back(r);  // a full queue drops the command
}

void UnitCommandHandler::HandleRecord(const Record& record, const std::string& sender_ip) {
  Record r = record;
  // Flags is signed, so a record whose top flag bit is set counts as negative and is a control
  // record, as is one with no flags.
  if (r.Flags <= 0) return HandleControlRecord(r, sender_ip);
  // Here Circuit is already a mask; -1 becomes 0xFFFF, all sixteen circuits. These records skip
  // the pending table, so in a pass they go out before the single-circuit commands, which are
  // consolidated behind them.
  if ((r.Flags & UNIT_FLAG_MASK) || r.Circuit == -1) {
    if (r.Unit == -1) r.Unit = 255;
    return Enqueue(queue_, r);
  }
  if (r.Unit == -1) {
    r.Unit = 255;
    // Circuit 1 becomes bit 0 and circuit 16 becomes 0x8000, which is negative as int16_t until
    // Dispatch casts it back to unsigned.
    r.Circuit = static_cast<int16_t>(1u << ((r.Circuit - 1) & 15));
    return Enqueue(queue_, r);
  }
  if (r.Circuit >= 1 && r.Circuit <= kCircuits && r.Unit >= 1 && r.Unit <= kUnits) {
    pending_.table[r.Unit][r.Circuit] = r;  // the latest command of a pass wins
    pending_.units[r.Unit] = true;
    pending_.units[0] = true;
  }
}

void UnitCommandHandler::HandleControlRecord(const Record& r, const std::string& sender_ip) {
  switch (r.Flags) {
    case UDP_CMD_IDENTIFY:
      sink_.Identify(r.Value1, r.Value2, sender_ip);
      break;
    case UDP_CMD_SET_BAUD:
      sink_.SetBaud(r.Value1);
      break;
    case UDP_CMD_SET_UNIT_TYPE:
      if (r.Unit < 0 || r.Unit > kUnits) break;
      unit_types_[r.Unit] = r.Value1;
      if (r.Value1 & 4) {
        // The two units after an RGB unit carry its green and blue.
        for (int u = r.Unit + 1; u <= r.Unit + 2 && u <= kUnits; ++u) unit_types_[u] = r.Value1;
      }
      break;
    case UDP_CMD_SET_RGB_MAP:
      if (r.Unit == -1 && r.Circuit == -1) {
        rgb_map_.Reset();
      } else if (r.Unit >= 0 && r.Unit <= kUnits && r.Circuit >= 0 && r.Circuit <= kCircuits) {
        // Value1 carries the units and Value2 the circuits, green in the low byte and blue in bits
        // 16 to 23: 0x00030002 with 0x00050005 gives green (2, 5) and blue (3, 5).
        rgb_map_.Set(r.Unit, r.Circuit,
                     {r.Unit, r.Circuit, r.Value1 & 0xFF, r.Value2 & 0xFF, (r.Value1 >> 16) & 0xFF,
                      (r.Value2 >> 16) & 0xFF});
      }
      break;
    case UDP_CMD_STOP:
      if (r.Value1 == 0 || r.Value1 == local_address_) sink_.Stop();
      break;
    default:
      break;
  }
}

// False means the command is not a colour one; true means it was dealt with here, even if nothing
// was stored.
bool UnitCommandHandler::SplitRgbCommand(const Command& c) {
  if (!(c.flags & UNIT_FLAG_RGB)) return false;
  const int32_t flags = c.flags & ~(UNIT_FLAG_RGB | UNIT_FLAG_INTENSITY);
  // A unit or map entry outside the tables ends the split there; what was stored stays.
  if (c.unit < 0 || c.unit > kUnits) return true;
  const auto store = [&](int32_t unit, int32_t circuit, int shift) {
    if (unit < 0 || unit > kUnits || circuit < 0 || circuit > kCircuits) return false;
    // Unit 0 and circuit 0 are no real places; such a component goes nowhere.
    if (unit == 0 || circuit == 0) return true;
    Record& r = pending_rgb_.table[unit][circuit];
    r = {};
    r.Unit = static_cast<int16_t>(unit);
    r.Circuit = static_cast<int16_t>(circuit);
    r.Flags = flags;
    r.Value1 = (c.value1 >> shift) & 0xFF;
    r.Value2 = (c.value2 >> shift) & 0xFF;
    r.Duration = c.duration;
    pending_rgb_.units[unit] = true;
    pending_rgb_.units[0] = true;
    return true;
  };
  for (int k = 0; k < kCircuits; ++k) {
    if (!(c.mask & (1u << k))) continue;
    const RgbMap::Entry& e = rgb_map_.At(c.unit, k + 1);
    if (!store(e.red_unit, e.red_circuit, 0) || !store(e.green_unit, e.green_circuit, 8) ||
        !store(e.blue_unit, e.blue_circuit, 16)) {
      return true;
    }
  }
  return true;
}

// Folds equal commands of a unit into one record per distinct command. If circuits 1 and 3 match,
// circuit 1 goes out with mask 0b101, and zeroing circuit 3's flags keeps it from being sent
// again. Rows and unit marks are cleared on the way, ready for the next pass.
void UnitCommandHandler::Consolidate(Pending& pending, std::vector<Record>& queue) {
  for (int u = 1; u <= kUnits; ++u) {
    if (!pending.units[u]) continue;
    auto& row = pending.table[u];
    for (int c = 1; c <= kCircuits; ++c) {
      Record& a = row[c];
      if (a.Flags > 0) {
        uint32_t mask = 1u << (c - 1);
        for (int d = c + 1; d <= kCircuits; ++d) {
          Record& b = row[d];
          if (b.Flags == a.Flags && b.Value1 == a.Value1 && b.Value2 == a.Value2 &&
              b.Duration == a.Duration) {
            mask |= 1u << (d - 1);
            b.Flags = b.Value1 = b.Value2 = b.Duration = 0;
          }
        }
        a.Circuit = static_cast<int16_t>(mask);
        Enqueue(queue, a);
      }
      a = {};
    }
    pending.units[u] = false;
  }
  pending.units[0] = false;
}

void UnitCommandHandler::Dispatch(const Record& r, bool component_pass) {
  int32_t type = 0;
  if (r.Unit >= 1 && r.Unit <= kUnits) {
    type = unit_types_[r.Unit];
  } else if (r.Unit != 255) {
    return;  // no such unit on the bus; 255 addresses them all through the basic encoder
  }
  // Component passes come through here too, so units reached only by a mapped green or blue are
  // also remembered for EncodeAllOff.
  driven_.set(r.Unit == 255 ? 0 : static_cast<size_t>(r.Unit));
  const Command c{r.Unit,    static_cast<uint16_t>(r.Circuit), r.Flags, r.Value1, r.Value2,
                  r.Duration};
  // The order 2, 1, 4 is how mixed-type units have always been driven.
  if (type & 2) encoder_.EncodeType2Unit(c);
  if (type & 1) encoder_.EncodeType1Unit(c);
  if (type & 4) {
    // Components must not be split again.
    if (component_pass) {
      encoder_.EncodeType1Unit(c);
    } else {
      encoder_.EncodeType4Unit(c);
    }
  }
  if (type == 0) encoder_.EncodeBasicUnit(c);
}

void UnitCommandHandler::EncodeAllOff() {
  // A plain set at intensity 240 on both mask bytes: every unit type takes it, colour units too.
  const auto off = [&](int32_t unit) {
    encoder_.EncodeBasicUnit({static_cast<int16_t>(unit), 0xFFFF,
                              UNIT_FLAG_LEVEL | UNIT_FLAG_INTENSITY | UNIT_FLAG_MASK, 240, 240, 0});
  };
  for (int u = 1; u <= kUnits; ++u) {
    if (driven_[static_cast<size_t>(u)]) off(u);
  }
  if (driven_[0]) off(255);
}

void UnitCommandHandler::EncodingPass() {
  if (pending_.units[0]) Consolidate(pending_, queue_);
  for (const Record& r : queue_) Dispatch(r, false);
  queue_.clear();
  // This must follow the first loop, because splitting during that loop fills pending_rgb_.
  // Splitting never touches queue_, so the loop's iterators stay valid.
  if (pending_rgb_.units[0]) Consolidate(pending_rgb_, rgb_queue_);
  for (const Record& r : rgb_queue_) Dispatch(r, true);
  rgb_queue_.clear();
}

}  // namespace velkin::lor_server
