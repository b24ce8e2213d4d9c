/*
 * Finds unheld channel addresses by counting through them with a single number and asking the
 * channel table about each.
 */
#include "importers/shared/channel_addresses.h"

#include "data_model/channels.h"

namespace velkin::importers {

bool NextFreeAddress(const VelkinData3::Channels& channels, int32_t& device, int32_t& channel,
                     int32_t* scan_from) {
  constexpr int32_t kCount = kFreeDevices * kFreeChannelsPerDevice;
  for (int32_t n = scan_from ? *scan_from : 0; n < kCount; ++n) {
    // Number 17 gives device 2, channel 2.
    const int32_t d = n / kFreeChannelsPerDevice + 1;
    const int32_t c = n % kFreeChannelsPerDevice + 1;
    if (channels.Find(kImportNetwork, d, c) == -1) {
      device = d;
      channel = c;
      // Keeps the found number itself, so the next call tests it again.
      if (scan_from) *scan_from = n;
      return true;
    }
  }
  if (scan_from) *scan_from = kCount;
  return false;
}

}  // namespace velkin::importers
