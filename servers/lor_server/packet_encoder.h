#pragma once

// Turns one lighting command into controller packets for a unit of a given type and appends
// them to the output buffer. Packets are framed by a 0 byte at each end, so a packet that would
// carry a 0 byte inside (mask 0, unit 0, intensity 0) is never sent: the bus would read it as
// two broken packets.

#include <array>
#include <cstdint>
#include <span>

#include "servers/lor_server/command.h"
#include "servers/lor_server/output_buffer.h"

namespace velkin::lor_server {

class PacketEncoder {
 public:
  struct CircuitMask {
    uint8_t kind;  // 0x10 both bytes, 0x20 high byte only, 0x30 low byte only
    uint8_t low;
    uint8_t high;
  };

  // splitter may be null: colour commands then go through as plain commands.
  PacketEncoder(OutputBuffer& out, RgbSplitter* splitter) : out_(out), splitter_(splitter) {}

  void EncodeBasicUnit(const Command& c);
  void EncodeType1Unit(const Command& c);
  void EncodeType2Unit(const Command& c);
  void EncodeType4Unit(const Command& c);
  void QueueHeartbeat();

  // Level 0 (off) .. 255 (full) to intensity 240 (off) .. 1 (full); may leave 0..255 for
  // values outside the level range.
  static int64_t LevelToIntensity(int64_t level);
  static CircuitMask EncodeCircuitMask(uint16_t mask);
  // High byte first. Neither byte is ever 0.
  static std::array<uint8_t, 2> EncodeRateWord(int32_t duration);

 private:
  enum class Kind { kBasic, kType1, kType2 };
  void Encode(const Command& c, Kind kind);
  void Effect(const Command& c, Kind kind, uint8_t action, int32_t flags, int64_t from, int64_t to);
  // Appends the packet unless it carries a 0 byte between its frame bytes.
  void AppendPacket(std::span<const uint8_t> packet);

  OutputBuffer& out_;
  RgbSplitter* splitter_;
};

}  // namespace velkin::lor_server
