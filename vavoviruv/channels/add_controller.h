#pragma once

// The add-controller rules: the controller types with their channel counts, the devices still
// free on a network, and creating every channel of one controller.

#include <array>
#include <cstdint>
#include <vector>

#include "vavoviruv/channels/channel_host.h"
#include "vavoviruv/editing/editor_state.h"

namespace VelkinData3 {
class Channels;
}

namespace vavoviruv::channels {

struct ControllerType {
  const char* text;
  int32_t type;
  int32_t channels;
};
// In list order; the texts are this dialog's own.
inline constexpr std::array<ControllerType, 11> kControllerTypes = {{
    {"Generic LOR1 Protocol", 1, 16},
    {"Kestro PL8 (1.13+ firmware)", 5, 8},
    {"Kestro PL16 (1.13+ firmware)", 6, 16},
    {"Kestro QB16 (1.13+ firmware)", 7, 16},
    {"Kestro Emberlet", 11, 16},
    {"Kestro PL8 (LOR1)", 2, 8},
    {"Kestro PL16 (LOR1)", 3, 16},
    {"Kestro QB16 (LOR1)", 4, 16},
    {"LOR CTB-08 (LOR1)", 9, 8},
    {"LOR CTB-16 (LOR1)", 8, 16},
    {"LOR CMB-16 (LOR1)", 10, 16},
}};

// 8 for device types 2, 5 and 9, else 16.
int32_t ControllerChannels(int32_t device_type);

// Devices 1 to 238 of the network on whose channels 1 to 16 no channel sits.
std::vector<int32_t> FreeDevices(const VelkinData3::Channels& channels, int32_t network);

// Takes an undo snapshot, then adds the controller's channels named "N/HEXD/k", white, of the
// type, with off events at -1, 0 and the length, from ChannelOptionsIndex on (after the last
// channel when that is below 1). A channel whose address or name exists is skipped. Returns the
// number of channels added.
int32_t CreateController(EditorState& state, ChannelConfigHost& host, int32_t network,
                         int32_t device, int32_t device_type);

}  // namespace vavoviruv::channels
