#pragma once

// The bulk channel editor's rows and its Save: a private copy of the channel table that the grid
// edits, checked whole and then applied in two phases (every channel parked on its network + 64,
// then placed at its new address), so channels can swap addresses and names in one Save.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vavoviruv/channels/channel_host.h"
#include "vavoviruv/common/dialog_service.h"
#include "vavoviruv/editing/editor_state.h"

namespace vavoviruv::channels {

struct ChannelRecord {
  std::string Name;  // exactly 100 characters, filled up with blanks
  int32_t DeviceType = 0;
  int32_t Device = 0;
  int32_t Channel = 0;
  std::array<int32_t, 256> Setting{};
  int32_t Network = 0;
  int32_t Color = 0;
  int32_t LoadedNetwork = 0;
  int32_t LoadedDevice = 0;
  int32_t LoadedChannel = 0;
};

// The name filled up with blanks or cut to 100 characters.
std::string PaddedName(std::string_view name);

class BulkChannels {
 public:
  BulkChannels(EditorState& state, ChannelConfigHost& host, DialogService& dialogs);

  // Copies the channel table into the rows and stops the editor's input. Returns the row the
  // grid opens scrolled to: BCESpecific when it lies from 1 to one less than the last row (it is
  // then reset to 0), else 1.
  int32_t Load();

  std::vector<ChannelRecord>& Rows() { return rows_; }
  const std::vector<ChannelRecord>& Rows() const { return rows_; }
  int32_t LastRow() const { return static_cast<int32_t>(rows_.size()) - 1; }

  struct Fault {
    int32_t row;
    std::string message;
  };
  // The first row at fault, or nothing when every row can be saved.
  std::optional<Fault> Check() const;
  // The first row whose name, without its surrounding blanks, an earlier row has: the data model
  // stores names so, and cannot keep both.
  std::optional<Fault> StoreConflict() const;

  enum class Outcome { Refused, Saved, Failed };
  // Check, then apply. Refused: the message was shown and `fault_row` names the row; nothing
  // was written. Failed: the error went to the reporter, which puts the undo snapshot back.
  // `progress` gets 0 to 100.
  Outcome Save(int32_t& fault_row, const std::function<void(int32_t)>& progress = {});

  // What the unload does: the editor's input back on.
  void Unloaded();

  // Called before each channel is placed (tests inject a failure here).
  std::function<void(int32_t row)> before_place;

 private:
  void Apply(const std::function<void(int32_t)>& progress);

  EditorState& s_;
  ChannelConfigHost& host_;
  DialogService& dialogs_;
  std::vector<ChannelRecord> rows_;
};

}  // namespace vavoviruv::channels
