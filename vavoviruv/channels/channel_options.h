#pragma once

// The rules of the channel options dialog: what it opens with, the address check, the two save
// paths (device types 1 to 11, and RGB), Cancel and the unload. The form hands in its entries;
// everything else goes through the host, the dialog service and the editor state.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vavoviruv/channels/channel_host.h"
#include "vavoviruv/channels/channel_text.h"
#include "vavoviruv/common/dialog_service.h"
#include "vavoviruv/editing/editor_state.h"

namespace VelkinData3 {
class File;
}

namespace vavoviruv::channels {

inline constexpr int32_t kNone = -1;  // a list with nothing selected

// The device types offered, in list order (13 is not).
inline constexpr std::array<int32_t, 12> kOptionTypes = {1, 5, 6, 7, 11, 12, 9, 8, 10, 2, 3, 4};

// What the dialog's controls hold when Save is pressed; kNone for an empty selection.
struct ChannelEntries {
  std::string name;  // as typed
  int32_t device_type = kNone;
  int32_t network = kNone;
  int32_t device = kNone;
  int32_t channel = kNone;
  int32_t color = kWhite;
  // The RGB frame.
  int32_t rgb_network = kNone;
  int32_t red_device = kNone, red_channel = kNone;
  int32_t green_device = kNone, green_channel = kNone;
  int32_t blue_device = kNone, blue_channel = kNone;
};

class ChannelOptions {
 public:
  ChannelOptions(EditorState& state, ChannelConfigHost& host, DialogService& dialogs);

  // Takes the channel from ChannelOptionsIndex (PointerRow when 0) and stops the editor's input.
  // `opened_as_new`: opened by "Add &New Channel", so Cancel removes the channel.
  void Open(bool opened_as_new);

  int32_t ChannelIndex() const { return index_; }
  // The channel exists in the document the dialog opened on (a dialog left open while another
  // document was opened edits nothing).
  bool Valid() const;
  bool IsNewChannel() const { return is_new_; }
  // "Channel Properties (<row>): <stored name>".
  std::string Caption() const;
  // What the controls show at opening, from the stored channel (RGB pairs from settings 16-19).
  ChannelEntries Stored() const;
  // Settings 16/17 outside 1..240 and 18/19 outside 1..16 become 1, written into the channel
  // (the RGB frame shows them so).
  void ClampRgbSettings();
  // Up to 13 colours of the channels, in channel order, that no preset and no earlier user
  // button has.
  std::vector<int32_t> UserColors() const;
  // The first and last event row of the stored address (-1 when none).
  int32_t FirstEventRow() const;
  int32_t LastEventRow() const;

  // The message for the first address another channel occupies, or nothing when free.
  std::optional<std::string> AddressConflict(const ChannelEntries& e) const;

  // Save: true when saved (the dialog unloads), false when refused (it stays open).
  bool Save(const ChannelEntries& e);
  // Cancel: a channel opened as new is removed with its events and drawings.
  void Cancel();
  // What every unload does: the grid and input back, ChannelOptionsIndex 0, a redraw.
  void Unloaded();

 private:
  bool Refuse(const std::string& message);
  bool SaveDevice(const ChannelEntries& e, int32_t type);
  bool SaveRgb(const ChannelEntries& e);
  // Remove and Add at the same row with the new address and the typed name; moves the events
  // and drawings when the address changed.
  void Rebuild(const std::string& name, int32_t network, int32_t device, int32_t channel);
  void Finish();
  // A failure while the channel was being rebuilt: reported (which undoes in undo mode).
  bool Failed(int32_t number, const std::string& description);

  EditorState& s_;
  ChannelConfigHost& host_;
  DialogService& dialogs_;
  int32_t index_ = 0;
  bool is_new_ = false;
  const VelkinData3::File* file_ = nullptr;
};

}  // namespace vavoviruv::channels
