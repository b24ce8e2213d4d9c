#pragma once

// One controller packet for the COM engine, gathered as whole numbers so that a value that does
// not fit a byte drops the packet instead of being cut. Byte 0 frames a packet on the bus, so a 0
// anywhere between the start and the end byte (a mask of 0, a unit 0) would split it: such a
// packet is not sent either.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace modPlayback {

class SerialPacket {
 public:
  static constexpr size_t kMaxBytes = 16;

  SerialPacket& operator<<(int32_t value) {
    if (size_ < kMaxBytes) {
      values_[size_] = value;
    } else {
      overflow_ = true;
    }
    ++size_;
    return *this;
  }

  // Starts a packet for a unit with a command byte: 0, unit, command.
  static SerialPacket Start(int32_t unit, int32_t command) {
    SerialPacket p;
    p << 0 << unit << command;
    return p;
  }

  // Every byte in 0 to 255, the first and last 0, none between them 0.
  bool IsSendable() const;

  size_t size() const { return size_ < kMaxBytes ? size_ : kMaxBytes; }
  int32_t at(size_t i) const { return values_.at(i); }

  // Appends the bytes; only for a sendable packet.
  void AppendTo(std::vector<uint8_t>& out) const;

 private:
  std::array<int32_t, kMaxBytes> values_{};
  size_t size_ = 0;
  bool overflow_ = false;
};

// Mask bytes of compiled data: MaskLow circuits 1 to 8, MaskHigh circuits 9 to 16.
struct MaskBytes {
  int32_t Low = 0;
  int32_t High = 0;
};
inline MaskBytes SplitMask(int32_t channel) { return {channel & 0xFF, (channel & 0xFF00) >> 8}; }

// The mask form a packet of 33 to 37 (and their components) uses: kind &H10 with both bytes,
// &H20 with circuits 9 to 16, &H30 with circuits 1 to 8; kind 0 when no circuit is set.
struct MaskForm {
  int32_t Kind = 0;
  MaskBytes Mask;
  bool IsEmpty() const { return Kind == 0; }
  // Appends this form's mask bytes.
  void AppendTo(SerialPacket& p) const;
};
MaskForm ChooseMaskForm(MaskBytes mask);

}  // namespace modPlayback
