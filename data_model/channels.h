#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "data_model/address_index.h"
#include "data_model/data_table.h"
#include "platform/object/event.h"

namespace VelkinData3 {

// The channel list of one sequence, in display order. Row 0 is always the reserved channel at
// 0,0,0. No two channels share an address or a name; a second table maps each address to its
// row so that Find is a binary search. Channels added at the end (every load and import) join
// that table in one merge when it is next needed whole, and names are counted in a hash, so
// adding n channels costs O(n log n) rather than a pass over the table for each.
class Channels {
 public:
  static constexpr int32_t kSettingCount = 256;
  static constexpr int32_t kNameLength = 100;  // characters kept of a name

  Channels();
  Channels(const Channels&) = delete;
  Channels& operator=(const Channels&) = delete;

  int32_t Network(int32_t index) const;
  int32_t Device(int32_t index) const;
  int32_t Channel(int32_t index) const;
  std::string Name(int32_t index) const;
  int32_t DeviceType(int32_t index) const;
  int32_t Color(int32_t index) const;
  int32_t Setting(int32_t index, int32_t setting_number) const;

  void SetName(int32_t index, std::string_view name);
  void SetDeviceType(int32_t index, int32_t value);
  void SetColor(int32_t index, int32_t value);
  void SetSetting(int32_t index, int32_t setting_number, int32_t value);

  int32_t GetBounds() const;
  // Makes room for `rows` rows in all, so that adding that many one by one (a load or an
  // import) grows the table once instead of again and again.
  void Reserve(int32_t rows);
  // Gives the channel at the source address the destination address, in place. Refused, with
  // nothing changed, when another channel holds the destination.
  void MoveGroup(int32_t src_network, int32_t src_device, int32_t src_channel, int32_t dest_network,
                 int32_t dest_device, int32_t dest_channel);
  int32_t Add(int32_t network, int32_t device, int32_t channel, std::string_view name,
              int32_t insert_at_index);
  void Remove(int32_t index);
  int32_t Find(int32_t network, int32_t device, int32_t channel) const;
  int32_t FindName(std::string_view name) const;
  // FindName(name) >= 0, without looking for the row.
  bool HasName(std::string_view name) const;
  int32_t Move(int32_t src_index, int32_t dest_index);
  // Puts the rows in this order: `order` lists every row after row 0 once, by its current
  // number. Each row keeps every byte; the same table as moving them one by one. False, with
  // nothing changed, when `order` is not such a list.
  bool Reorder(std::span<const int32_t> order);
  std::shared_ptr<Channels> Clone() const;

  // Snapshot of the channel table; the lookup table's snapshot goes into `lookup`.
  std::string UndoData(std::string& lookup) const;
  void SetUndoData(std::string_view data, std::string_view lookup);

  velkin::object::Event<std::string> StatusChange;  // declared for hosts; never raised
  velkin::object::Event<> Refresh;
  velkin::object::Event<double> Progress;  // declared for hosts; never raised

 private:
  enum Column : int32_t { kNetwork = 0, kDevice, kChannel, kName, kDeviceType, kColor, kSetting0 };
  enum LookupColumn : int32_t { kLookupKey = 0, kLookupRow = 1 };
  struct SavedRow;

  using Address = std::tuple<int32_t, int32_t, int32_t>;
  // Names are looked up as views, without a string for each lookup.
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::u16string_view s) const noexcept {
      return std::hash<std::u16string_view>()(s);
    }
  };

  // Add with the name already cut and trimmed as stored.
  int32_t AddRow(int32_t network, int32_t device, int32_t channel, std::u16string_view stored_name,
                 int32_t insert_at_index);
  int32_t FindNameW(std::u16string_view wanted) const;
  // Moves the addresses appended since into the lookup table, in one merge.
  void MergeAppended() const;
  // The name a row holds, as FindName compares it.
  std::u16string StoredName(int32_t index) const;
  void CountName(std::u16string_view name, int delta);
  void RecountNames();
  SavedRow Save(int32_t index) const;
  void Restore(int32_t index, const SavedRow& row);
  bool InTable(int32_t index) const { return index >= 0 && index <= GetBounds(); }

  std::unique_ptr<DataTable> table_;
  // Rows by address, sorted by address; channels appended at the end wait in `appended_` (by
  // address) until the table is needed whole.
  mutable std::unique_ptr<DataTable> lookup_;
  mutable AddressIndex appended_;
  // Stored names, how many rows each.
  std::unordered_map<std::u16string, int32_t, NameHash, std::equal_to<>> name_count_;
};

}  // namespace VelkinData3
