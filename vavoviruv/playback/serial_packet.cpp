/*
 * Checks packets before they go out and picks the mask form with the fewest bytes for a set of
 * circuits.
 */
#include "vavoviruv/playback/serial_packet.h"

namespace modPlayback {

bool SerialPacket::IsSendable() const {
  // Overflow is tested first because size_ keeps counting past the array, and the loop would read
  // beyond it.
  if (overflow_ || size_ < 2) return false;
  for (size_t i = 0; i < size_; ++i) {
    const int32_t v = values_[i];
    if (v < 0 || v > 255) return false;
    const bool framing = i == 0 || i + 1 == size_;
    // Fails the packet when its first or last value is not 0, or when an inner one is.
    if (framing != (v == 0)) return false;
  }
  return true;
}

void SerialPacket::AppendTo(std::vector<uint8_t>& out) const {
  for (size_t i = 0; i < size_; ++i) out.push_back(static_cast<uint8_t>(values_[i]));
}

void MaskForm::AppendTo(SerialPacket& p) const {
  switch (Kind) {
    case 0x10:
      p << Mask.Low << Mask.High;
      break;
    case 0x20:
      p << Mask.High;
      break;
    case 0x30:
      p << Mask.Low;
      break;
    default:
      break;
  }
}

MaskForm ChooseMaskForm(MaskBytes mask) {
  if (mask.Low != 0 && mask.High != 0) return {0x10, mask};
  if (mask.High != 0) return {0x20, mask};
  if (mask.Low != 0) return {0x30, mask};
  return {0, mask};
}

}  // namespace modPlayback
