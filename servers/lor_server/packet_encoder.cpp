/*
 * Encodes lighting commands for four unit types as byte packets for the shared output buffer. The
 * four unit entry points lead to one common encoder, except that a steady colour for a type 4 unit
 * is packed directly. The common encoder offers the command to the splitter first, then brings
 * levels to intensities, and emits a level packet followed by shimmer and twinkle packets as the
 * flags ask. Unit packets pass a last check for inner 0 bytes, which silently drops those that
 * fail.
 */
#include "servers/lor_server/packet_encoder.h"

#include <cmath>

#include "transport/unit_command_record.h"

namespace velkin::lor_server {
namespace {

using namespace modPlayback;

// These codes fill the low four bits of the command byte; the mask kind fills the high four, so a
// fade on both mask bytes is 0x10 | 4 = 0x14.
constexpr uint8_t kSet = 3;
constexpr uint8_t kFade = 4;
constexpr uint8_t kTwinkle = 6;
constexpr uint8_t kShimmer = 7;
constexpr uint8_t kSingleMaskMarker = 0x58;
constexpr int32_t kBasicFlags = 0x137;  // without UNIT_FLAG_RANDOM
constexpr int32_t kTypedFlags = 0x13F;

// Fixed-size packet under construction, with the 0 start byte already in place.
class Packet {
 public:
  Packet() { Add(0); }
  // There is no bounds check: the longest forms, the two fades with an effect, take 11 of the 12
  // bytes, both frame bytes included.
  Packet& Add(uint8_t b) {
    bytes_[n_++] = b;
    return *this;
  }
  Packet& Mask(const PacketEncoder::CircuitMask& m) {
    Add(m.kind == 0x20 ? m.high : m.low);
    if (m.kind == 0x10) Add(m.high);
    return *this;
  }
  // M1 M2 of the forms with fade and with set.
  Packet& TwoByteMask(const PacketEncoder::CircuitMask& m) {
    if (m.kind == 0x10) return Add(m.low).Add(m.high);
    return Add(kSingleMaskMarker).Add(m.kind == 0x20 ? m.high : m.low);
  }
  Packet& Rate(int32_t duration) {
    const auto r = PacketEncoder::EncodeRateWord(duration);
    return Add(r[0]).Add(r[1]);
  }
  // Call once, last. The span points into this object, so it must be appended while the packet is
  // alive.
  std::span<const uint8_t> End() {
    Add(0);
    return {bytes_.data(), n_};
  }

 private:
  std::array<uint8_t, 12> bytes_{};
  size_t n_ = 0;
};

bool IsByte(int64_t v) { return v >= 0 && v <= 255; }

}  // namespace

// Rounds down: level 128 gives 120.5 and so 120, level 255 gives 1.93 and so 1.
int64_t PacketEncoder::LevelToIntensity(int64_t level) {
  return static_cast<int64_t>(std::floor(240.0 - static_cast<double>(level) * 239.0 / 256.0));
}

// Mask 0x0105 gives kind 0x10, low 0x05, high 0x01. Mask 0 falls to kind 0x30 with a 0 byte, which
// AppendPacket then refuses.
PacketEncoder::CircuitMask PacketEncoder::EncodeCircuitMask(uint16_t mask) {
  const auto low = static_cast<uint8_t>(mask & 0xFF);
  const auto high = static_cast<uint8_t>(mask >> 8);
  if (low != 0 && high != 0) return {0x10, low, high};
  if (low == 0 && high != 0) return {0x20, low, high};
  return {0x30, low, high};
}

std::array<uint8_t, 2> PacketEncoder::EncodeRateWord(int32_t duration) {
  // A duration of 0 or less has no rate; take it as the fastest fade there is.
  int64_t r = 0x7FFF;
  if (duration > 0) {
    // Halves go to the even neighbour (nearbyint in the default rounding mode).
    const double exact = 506.0 * 88200.0 / static_cast<double>(duration);
    r = exact > 32767.0 ? 32767 : static_cast<int64_t>(std::nearbyint(exact));
  }
  // Slow rates below 256 would have a 0 high byte, so the top bit is set: duration 882000 gives
  // 50.6, rounded to 51, sent as 0x80 0x33. A 0 low byte becomes 1, as in 0x0200 to 0x0201.
  if (r > 32767) {
    r = 32767;
  } else if (r < 256) {
    r |= 0x8000;
  }
  if ((r & 0xFF) == 0) r |= 1;
  return {static_cast<uint8_t>(r >> 8), static_cast<uint8_t>(r & 0xFF)};
}

void PacketEncoder::QueueHeartbeat() {
  static constexpr uint8_t kHeartbeat[] = {0x00, 0xFF, 0x81, 0x56, 0x00};
  // Goes straight to the buffer because its bytes are fixed.
  out_.Append(kHeartbeat);
}

void PacketEncoder::AppendPacket(std::span<const uint8_t> packet) {
  for (size_t i = 1; i + 1 < packet.size(); ++i) {
    if (packet[i] == 0) return;
  }
  out_.Append(packet);
}

void PacketEncoder::EncodeBasicUnit(const Command& c) { Encode(c, Kind::kBasic); }
void PacketEncoder::EncodeType1Unit(const Command& c) { Encode(c, Kind::kType1); }
void PacketEncoder::EncodeType2Unit(const Command& c) { Encode(c, Kind::kType2); }

void PacketEncoder::EncodeType4Unit(const Command& c) {
  // Checked before any split: a steady colour is one packet for the whole unit.
  const int32_t rgb_level = UNIT_FLAG_RGB | UNIT_FLAG_LEVEL;
  if ((c.flags & rgb_level) == rgb_level && c.value1 == c.value2) {
    const CircuitMask m = EncodeCircuitMask(c.mask);
    const uint8_t command = m.kind == 0x10 ? 0x77 : m.kind == 0x20 ? 0x76 : 0x75;
    // Colour bytes go out unconverted, lowest first. A 0 component is raised to 1, or AppendPacket
    // would drop the whole colour.
    const auto component = [&](int shift) {
      const auto v = static_cast<uint8_t>((static_cast<uint32_t>(c.value1) >> shift) & 0xFF);
      return v == 0 ? uint8_t{1} : v;
    };
    Packet p;
    p.Add(static_cast<uint8_t>(c.unit)).Add(command);
    p.Add(component(0)).Add(component(8)).Add(component(16)).Mask(m);
    AppendPacket(p.End());
    return;
  }
  Command rgb = c;
  rgb.flags |= UNIT_FLAG_RGB;
  Encode(rgb, Kind::kType1);
}

void PacketEncoder::Encode(const Command& c, Kind kind) {
  // True means the splitter has dealt with the command, so nothing more is encoded here.
  if (splitter_ && splitter_->SplitRgbCommand(c)) return;
  const int32_t flags = c.flags & (kind == Kind::kBasic ? kBasicFlags : kTypedFlags);
  int64_t from = c.value1;
  int64_t to = c.value2;
  if (!(flags & UNIT_FLAG_INTENSITY)) {
    from = LevelToIntensity(from);
    to = LevelToIntensity(to);
  }
  if (flags & UNIT_FLAG_LEVEL) {
    const CircuitMask m = EncodeCircuitMask(c.mask);
    Packet p;
    p.Add(static_cast<uint8_t>(c.unit));
    // Compared after conversion: levels 15 and 16 both become 225, so that fade is sent as a
    // single set.
    if (from == to) {
      if (IsByte(from)) {
        p.Add(m.kind | kSet).Add(static_cast<uint8_t>(from)).Mask(m);
        AppendPacket(p.End());
      }
    } else if (IsByte(from) && IsByte(to)) {
      p.Add(m.kind | kFade).Add(static_cast<uint8_t>(from)).Add(static_cast<uint8_t>(to));
      p.Rate(c.duration).Mask(m);
      AppendPacket(p.End());
    }
  }
  if (flags & UNIT_FLAG_SHIMMER) Effect(c, kind, kShimmer, flags, from, to);
  if (flags & UNIT_FLAG_TWINKLE) Effect(c, kind, kTwinkle, flags, from, to);
}

void PacketEncoder::Effect(const Command& c, Kind kind, uint8_t action, int32_t flags, int64_t from,
                           int64_t to) {
  const CircuitMask m = EncodeCircuitMask(c.mask);
  const auto unit = static_cast<uint8_t>(c.unit);
  // The helpers below all write into this one packet, so each path may finish it only once.
  Packet p;
  p.Add(unit);
  const auto plain = [&] {
    p.Add(m.kind | action).Mask(m);
    AppendPacket(p.End());
  };
  if (kind == Kind::kBasic) return plain();
  if (!IsByte(from) || !IsByte(to)) return;
  const auto f = static_cast<uint8_t>(from);
  const auto t = static_cast<uint8_t>(to);
  const uint8_t random = (flags & UNIT_FLAG_RANDOM) ? 1 : 0;
  // The lowest bit of the level carries the random flag: 120 with random is sent as 121, and 121
  // without it as 120.
  const auto at_level = [&](uint8_t level) {
    p.Add(m.kind | action).Mask(m).Add(static_cast<uint8_t>((level & 0xFE) | random));
    AppendPacket(p.End());
  };
  const auto with_set = [&](uint8_t level) {
    p.Add(m.kind | action).TwoByteMask(m).Add(kSet).Add(level);
    AppendPacket(p.End());
  };
  const auto set_level = [&](uint8_t level) {
    p.Add(m.kind | kSet).Add(level).Mask(m);
    AppendPacket(p.End());
  };

  // Type 2 packets name the effect first, then append a set or fade with its own values.
  if (kind == Kind::kType2) {
    if (f != t) {
      p.Add(m.kind | action).TwoByteMask(m).Add(kFade).Add(f).Add(t).Rate(c.duration);
      AppendPacket(p.End());
    } else if (f == 1) {
      plain();
    } else {
      with_set(f);  // 240 included: "with set at 240"
    }
    return;
  }
  // Type 1.
  if (f != t) {
    const uint8_t effect = (flags & UNIT_FLAG_SHIMMER) ? 1 : 2;
    p.Add(m.kind | kFade).Add(f).Add(t).Rate(c.duration).Mask(m).Add(effect);
    AppendPacket(p.End());
  } else if (f == 1) {
    // Without random, at_level(1) would clear the only bit and yield a 0 byte, so the plain form
    // is used instead.
    if (random) {
      at_level(1);
    } else {
      plain();
    }
  } else if (f == 240) {
    // At 240 the circuits are off, so a plain set replaces the effect.
    set_level(240);
  } else {
    at_level(f);
  }
}

}  // namespace velkin::lor_server
