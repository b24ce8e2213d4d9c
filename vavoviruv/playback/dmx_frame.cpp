/*
 * Turns one event's start level into DMX slot bytes, leaving the image untouched for events it
 * cannot place.
 */
#include "vavoviruv/playback/dmx_frame.h"

#include "data_model/event_command.h"

namespace modPlayback {

namespace {
namespace cmd = VelkinData3::EventCommand;

bool IsColourCommand(int32_t command) {
  return command == cmd::kRgb || command == cmd::kRgb + cmd::kShortFadeOffset ||
         command == cmd::kBlackRefresh;
}
}  // namespace

void DmxFrame::Apply(const VelkinData3::EventRecord& event) {
  if (event.Device < 1 || event.Device > 31) return;
  if (IsColourCommand(event.Command)) return;
  const int32_t level = event.StartIntensity;
  if (level < 1 || level > 240) return;
  // Multiplying before dividing keeps the precision: level 1 gives 25573 / 100 = 255, level 240
  // gives 0.
  const uint8_t value = static_cast<uint8_t>((240 - level) * 107 / 100);
  const int32_t base = (event.Device - 1) * 16;
  for (int bit = 0; bit < 16; ++bit) {
    // The + 1 skips byte 0, so device 2's lowest circuit bit lands in slot 17.
    if (event.Channel & (1 << bit)) bytes_[static_cast<size_t>(base + bit + 1)] = value;
  }
}

}  // namespace modPlayback
