/*
 * Creates the channels of one controller in the current file and finds the device numbers still
 * free on a network. CreateController takes its undo snapshot first, then writes channels and
 * their events straight into the file's tables, with ControllerChannels setting how many. The
 * result is a count, so a caller can tell a full controller from a partly skipped one.
 */
#include "vavoviruv/channels/add_controller.h"

#include "data_model/file.h"
#include "vavoviruv/channels/channel_text.h"

namespace vavoviruv::channels {

int32_t ControllerChannels(int32_t device_type) {
  return device_type == 2 || device_type == 5 || device_type == 9 ? 8 : 16;
}

std::vector<int32_t> FreeDevices(const VelkinData3::Channels& channels, int32_t network) {
  std::vector<int32_t> out;
  for (int32_t d = 1; d <= 238; ++d) {
    bool used = false;
    // Looks at 16 channels whatever the controller type, so a device with just channel 12 in use
    // is not offered for an 8-channel type either.
    for (int32_t c = 1; c <= 16 && !used; ++c) {
      try {
        used = channels.Find(network, d, c) >= 0;
      } catch (...) {
        used = true;  // a lookup that fails counts as in use
      }
    }
    if (!used) out.push_back(d);
  }
  return out;
}

int32_t CreateController(EditorState& state, ChannelConfigHost& host, int32_t network,
                         int32_t device, int32_t device_type) {
  host.SaveUndo(true);
  auto& file = host.CurrentFile();
  auto& channels = *file.Channels();
  auto& events = *file.Events();
  // With ChannelOptionsIndex 5, an 8-channel type asks for rows 5 to 12.
  const int32_t at = state.ChannelOptionsIndex >= 1 ? state.ChannelOptionsIndex
                                                    : channels.GetBounds() + 1;
  int32_t added = 0;
  for (int32_t k = 1; k <= ControllerChannels(device_type); ++k) {
    const int32_t row =
        channels.Add(network, device, k, AddressKey(network, device, k), at + k - 1);
    if (row < 0) continue;
    ++added;
    channels.SetColor(row, kWhite);
    channels.SetDeviceType(row, device_type);
    for (const int32_t sample : {-1, 0, file.Length}) {
      const int32_t e = events.Add(network, device, k, sample, false);
      if (e < 0) continue;
      events.SetCommand(e, 33);
      events.SetStartIntensity(e, 240);
      events.SetEndIntensity(e, 240);
    }
  }
  // New channels are an edit worth a save prompt.
  if (added > 0) ++state.EditCounter;
  host.ArmRefreshGrid();
  return added;
}

}  // namespace vavoviruv::channels
