#pragma once

// The 28-byte record in which every command for a serial network travels over UDP from the
// players and the stopper to the output servers. Header-only so every program can share it.

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/base/le_bytes.h"

namespace modPlayback {

// Bits of Flags for a command record.
inline constexpr int32_t UNIT_FLAG_LEVEL = 0x1;
inline constexpr int32_t UNIT_FLAG_SHIMMER = 0x2;
inline constexpr int32_t UNIT_FLAG_TWINKLE = 0x4;
inline constexpr int32_t UNIT_FLAG_RANDOM = 0x8;
inline constexpr int32_t UNIT_FLAG_INTENSITY = 0x10;
inline constexpr int32_t UNIT_FLAG_RGB = 0x20;
inline constexpr int32_t UNIT_FLAG_MASK = 0x100;

// Control codes: a negative Flags field carries one of these instead of a command.
inline constexpr int32_t UDP_CMD_IDENTIFY = static_cast<int32_t>(0x80000001u);
inline constexpr int32_t UDP_CMD_SET_BAUD = static_cast<int32_t>(0x80000002u);
inline constexpr int32_t UDP_CMD_SET_UNIT_TYPE = static_cast<int32_t>(0x80000003u);
inline constexpr int32_t UDP_CMD_SET_RGB_MAP = static_cast<int32_t>(0x80000004u);
inline constexpr int32_t UDP_CMD_STOP = static_cast<int32_t>(0x80000005u);

struct UnitCommandRecord {
  static constexpr size_t kSize = 28;

  int16_t Unit = 0;
  int16_t Circuit = 0;  // a circuit mask with UNIT_FLAG_MASK, else one circuit number
  int32_t Flags = 0;    // 0 carries nothing; the server ignores such a record
  int32_t Value1 = 0;
  int32_t Value2 = 0;
  // 8 reserved bytes at offset 16 are always written as 0 and ignored on reading.
  int32_t Duration = 0;  // samples

  bool operator==(const UnitCommandRecord&) const = default;

  void WriteTo(uint8_t* out) const {
    velkin::le::PutI16(out, Unit);
    velkin::le::PutI16(out + 2, Circuit);
    velkin::le::PutI32(out + 4, Flags);
    velkin::le::PutI32(out + 8, Value1);
    velkin::le::PutI32(out + 12, Value2);
    velkin::le::PutU64(out + 16, 0);
    velkin::le::PutI32(out + 24, Duration);
  }
  std::array<uint8_t, kSize> ToBytes() const {
    std::array<uint8_t, kSize> b{};
    WriteTo(b.data());
    return b;
  }
  // The caller guarantees kSize readable bytes.
  static UnitCommandRecord ReadFrom(const uint8_t* in) {
    using namespace velkin::le;
    UnitCommandRecord r;
    r.Unit = GetI16(in);
    r.Circuit = GetI16(in + 2);
    r.Flags = GetI32(in + 4);
    r.Value1 = GetI32(in + 8);
    r.Value2 = GetI32(in + 12);
    r.Duration = GetI32(in + 24);
    return r;
  }
  // Checked form for outside data: throws VelkinError when fewer than kSize bytes are left.
  static UnitCommandRecord Read(velkin::le::Reader& reader) {
    return ReadFrom(reader.Bytes(kSize).data());
  }
};

}  // namespace modPlayback
