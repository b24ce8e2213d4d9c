#include "data_model/channels.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "data_model/keys.h"
#include "data_model/undo_snapshot.h"
#include "platform/base/le_bytes.h"
#include "platform/base/text_codec.h"

namespace VelkinData3 {
namespace {
constexpr int32_t kNameWidth = 200;
constexpr int32_t kKeyWidth = 48;

// The first `kNameLength` UTF-16 units of a name, as a stored name is compared; a character
// of two units that would be split there is left out whole.
std::u16string NamePrefix(std::string_view name) {
  std::u16string s = velkin::text::Utf8ToUtf16(name);
  size_t length = static_cast<size_t>(Channels::kNameLength);
  if (s.size() > length) {
    if (s[length - 1] >= 0xD800 && s[length - 1] <= 0xDBFF) --length;
    s.resize(length);
  }
  return s;
}

std::u16string_view TrimSpaces(std::u16string_view s) {
  const size_t b = s.find_first_not_of(u' ');
  if (b == std::u16string_view::npos) return {};
  const size_t e = s.find_last_not_of(u' ');
  return s.substr(b, e - b + 1);
}

// NamePrefix(name), trimmed when asked, as a view. An ASCII prefix (nearly every name) is
// copied into the buffer instead of a string: every load, import and name check passes here.
class NameUnits {
 public:
  NameUnits(std::string_view name, bool trim) {
    const size_t n = std::min(name.size(), std::size(units_));
    bool ascii = true;
    for (size_t i = 0; i < n; ++i) ascii = ascii && static_cast<unsigned char>(name[i]) < 0x80;
    if (ascii) {
      // ASCII bytes are whole characters, whatever follows them.
      for (size_t i = 0; i < n; ++i) units_[i] = static_cast<char16_t>(name[i]);
      view_ = std::u16string_view(units_, n);
    } else {
      other_ = NamePrefix(name);
      view_ = other_;
    }
    if (trim) view_ = TrimSpaces(view_);
  }
  NameUnits(const NameUnits&) = delete;
  NameUnits& operator=(const NameUnits&) = delete;
  std::u16string_view view() const { return view_; }

 private:
  char16_t units_[Channels::kNameLength];
  std::u16string other_;
  std::u16string_view view_;
};

int32_t DecimalChars(int32_t v) {
  int32_t n = v < 0 ? 2 : 1;
  for (int64_t m = v < 0 ? -static_cast<int64_t>(v) : v; m >= 10; m /= 10) ++n;
  return n;
}

// KeyFits(modNDC::ChannelKey(...), kKeyWidth) without building the key.
bool ChannelKeyFits(int32_t network, int32_t device, int32_t channel) {
  const int32_t chars = DecimalChars(network) + DecimalChars(device) + DecimalChars(channel) + 2;
  return chars * 2 <= kKeyWidth;
}
}  // namespace

struct Channels::SavedRow {
  int32_t network = 0, device = 0, channel = 0;
  std::u16string name;
  int32_t device_type = 0, color = 0;
  std::array<int32_t, kSettingCount> settings{};
};

Channels::Channels()
    : table_(std::make_unique<DataTable>()), lookup_(std::make_unique<DataTable>()) {
  std::vector<int32_t> widths = {4, 4, 4, kNameWidth, 4, 4};
  widths.resize(kSetting0 + kSettingCount, 4);
  std::vector<TableDataType> types(widths.size(), dataLong);
  types[kName] = dataUnicodeString;
  table_->SetupTable(widths, types);
  const int32_t lookup_widths[] = {kKeyWidth, 4};
  const TableDataType lookup_types[] = {dataUnicodeString, dataLong};
  lookup_->SetupTable(lookup_widths, lookup_types);
  Add(0, 0, 0, "[Reserved Channel]", 0);
}

int32_t Channels::Network(int32_t index) const { return table_->LongData(kNetwork, index); }
int32_t Channels::Device(int32_t index) const { return table_->LongData(kDevice, index); }
int32_t Channels::Channel(int32_t index) const { return table_->LongData(kChannel, index); }
std::string Channels::Name(int32_t index) const { return table_->StringData(kName, index); }
int32_t Channels::DeviceType(int32_t index) const { return table_->LongData(kDeviceType, index); }
int32_t Channels::Color(int32_t index) const { return table_->LongData(kColor, index); }

// Setting numbers outside 0..255 would land on the neighbouring columns; they read as 0.
int32_t Channels::Setting(int32_t index, int32_t setting_number) const {
  if (setting_number < 0 || setting_number >= kSettingCount) return 0;
  return table_->LongData(kSetting0 + setting_number, index);
}

void Channels::SetName(int32_t index, std::string_view name) {
  if (!InTable(index)) return;
  CountName(StoredName(index), -1);
  table_->SetStringDataW(kName, index, NameUnits(name, false).view());
  CountName(StoredName(index), +1);
}

std::u16string Channels::StoredName(int32_t index) const {
  return table_->StringDataW(kName, index);
}

void Channels::CountName(std::u16string_view name, int delta) {
  auto it = name_count_.find(name);
  if (it == name_count_.end()) it = name_count_.emplace(std::u16string(name), 0).first;
  it->second += delta;
  if (it->second <= 0) name_count_.erase(it);
}

void Channels::RecountNames() {
  name_count_.clear();
  for (int32_t r = 0; r <= GetBounds(); ++r) CountName(StoredName(r), +1);
}

void Channels::MergeAppended() const {
  if (appended_.empty()) return;
  // Entries are sorted by address, which is the order the key text sorts in (numerically,
  // field by field); merged from the back into the grown table, in place.
  std::vector<std::pair<Address, int32_t>> add = appended_.entries();
  appended_.clear();
  std::sort(add.begin(), add.end());
  const int32_t old_count = lookup_->GetBounds() + 1;
  std::vector<Address> old_addresses(static_cast<size_t>(old_count));
  for (int32_t e = 0; e < old_count; ++e) {
    const int32_t row = lookup_->LongData(kLookupRow, e);
    old_addresses[static_cast<size_t>(e)] = {Network(row), Device(row), Channel(row)};
  }
  lookup_->InsertRows(old_count, static_cast<int32_t>(add.size()));
  const int32_t row_width = lookup_->RowWidth();
  int32_t out = old_count + static_cast<int32_t>(add.size()), from = old_count;
  for (size_t j = add.size(); j > 0;) {
    --out;
    if (from > 0 && add[j - 1].first < old_addresses[static_cast<size_t>(from - 1)]) {
      --from;
      std::memmove(lookup_->WritableRowBytes(out), lookup_->RowBytes(from),
                   static_cast<size_t>(row_width));
    } else {
      --j;
      const auto& [n, d, c] = add[j].first;
      lookup_->SetStringData(kLookupKey, out, modNDC::ChannelKey(n, d, c));
      lookup_->SetLongData(kLookupRow, out, add[j].second);
    }
  }
}

void Channels::SetDeviceType(int32_t index, int32_t value) {
  table_->SetLongData(kDeviceType, index, value);
}
void Channels::SetColor(int32_t index, int32_t value) { table_->SetLongData(kColor, index, value); }
void Channels::SetSetting(int32_t index, int32_t setting_number, int32_t value) {
  if (setting_number < 0 || setting_number >= kSettingCount) return;
  table_->SetLongData(kSetting0 + setting_number, index, value);
}

int32_t Channels::GetBounds() const { return table_->GetBounds(); }

void Channels::Reserve(int32_t rows) {
  const int32_t more = rows - (GetBounds() + 1);
  if (more <= 0) return;
  table_->Reserve(rows);
  appended_.reserve(static_cast<size_t>(rows));
  name_count_.reserve(static_cast<size_t>(rows));
}

Channels::SavedRow Channels::Save(int32_t index) const {
  SavedRow row;
  row.network = Network(index);
  row.device = Device(index);
  row.channel = Channel(index);
  row.name = table_->StringDataW(kName, index);
  row.device_type = DeviceType(index);
  row.color = Color(index);
  for (int32_t s = 0; s < kSettingCount; ++s) row.settings[s] = Setting(index, s);
  return row;
}

void Channels::Restore(int32_t index, const SavedRow& row) {
  SetDeviceType(index, row.device_type);
  SetColor(index, row.color);
  for (int32_t s = 0; s < kSettingCount; ++s) SetSetting(index, s, row.settings[s]);
}

int32_t Channels::Add(int32_t network, int32_t device, int32_t channel, std::string_view name,
                      int32_t insert_at_index) {
  // Compare the name as it will be stored (cut and trimmed), so a blank-padded variant of an
  // existing name cannot slip past the duplicate check.
  return AddRow(network, device, channel, NameUnits(name, true).view(), insert_at_index);
}

int32_t Channels::AddRow(int32_t network, int32_t device, int32_t channel,
                         std::u16string_view stored_name, int32_t insert_at_index) {
  if (insert_at_index > GetBounds() + 1) insert_at_index = GetBounds() + 1;
  if (insert_at_index < 0) return -1;
  if (!ChannelKeyFits(network, device, channel)) return -1;
  if (Find(network, device, channel) >= 0) return -1;
  if (name_count_.find(stored_name) != name_count_.end()) return -1;

  if (GetBounds() < 0) {
    table_->Clear();
    lookup_->Clear();
    appended_.clear();
    insert_at_index = 0;
  }
  const bool at_end = insert_at_index > GetBounds();
  if (!at_end) {
    MergeAppended();
    const std::string key = modNDC::ChannelKey(network, device, channel);
    int32_t lookup_at = lookup_->IndexSeek(kLookupKey, key, FindRightAfter);
    if (lookup_at < 0) lookup_at = lookup_->GetBounds() + 1;
    for (int32_t r = 0; r <= lookup_->GetBounds(); ++r) {
      const int32_t row = lookup_->LongData(kLookupRow, r);
      if (row >= insert_at_index) lookup_->SetLongData(kLookupRow, r, row + 1);
    }
    lookup_at = lookup_->InsertRows(lookup_at, 1);
    lookup_->SetStringData(kLookupKey, lookup_at, key);
    lookup_->SetLongData(kLookupRow, lookup_at, insert_at_index);
  }
  insert_at_index = table_->InsertRows(insert_at_index, 1);
  // At the end no row moves: the address waits to join the lookup table in one merge.
  if (at_end) appended_.insert(Address{network, device, channel}, insert_at_index);
  table_->SetLongData(kNetwork, insert_at_index, network);
  table_->SetLongData(kDevice, insert_at_index, device);
  table_->SetLongData(kChannel, insert_at_index, channel);
  table_->SetStringDataW(kName, insert_at_index, stored_name);
  // The row reads back as `stored_name` (cut and trimmed already), which no row held.
  name_count_.emplace(std::u16string(stored_name), 1);
  Refresh.Raise();
  return insert_at_index;
}

void Channels::Remove(int32_t index) {
  if (!InTable(index)) return;
  MergeAppended();
  const std::string key = modNDC::ChannelKey(Network(index), Device(index), Channel(index));
  const int32_t entry = lookup_->IndexSeek(kLookupKey, key, FindFirstExact);
  if (entry < 0) return;
  for (int32_t r = 0; r <= lookup_->GetBounds(); ++r) {
    const int32_t row = lookup_->LongData(kLookupRow, r);
    if (row > index) lookup_->SetLongData(kLookupRow, r, row - 1);
  }
  lookup_->DeleteRows(entry, 1);
  CountName(StoredName(index), -1);
  table_->DeleteRows(index, 1);
  Refresh.Raise();
}

int32_t Channels::Find(int32_t network, int32_t device, int32_t channel) const {
  if (!appended_.empty()) {
    const int32_t row = appended_.find(Address{network, device, channel});
    if (row >= 0) return row;
  }
  if (lookup_->GetBounds() < 0) return -1;  // every row is still in `appended_`
  const int32_t entry =
      lookup_->IndexSeek(kLookupKey, modNDC::ChannelKey(network, device, channel), FindFirstExact);
  return entry < 0 ? -1 : lookup_->LongData(kLookupRow, entry);
}

int32_t Channels::FindName(std::string_view name) const {
  return FindNameW(NameUnits(name, false).view());
}

bool Channels::HasName(std::string_view name) const {
  return name_count_.find(NameUnits(name, false).view()) != name_count_.end();
}

int32_t Channels::FindNameW(std::u16string_view wanted) const {
  if (name_count_.find(wanted) == name_count_.end()) return -1;  // the usual answer, at once
  for (int32_t r = 0; r <= GetBounds(); ++r) {
    if (StoredName(r) == wanted) return r;
  }
  return -1;
}

int32_t Channels::Move(int32_t src_index, int32_t dest_index) {
  if (!InTable(src_index) || !InTable(dest_index)) return -1;
  const SavedRow row = Save(src_index);
  Remove(src_index);
  if (dest_index > src_index) --dest_index;
  if (dest_index < 0) dest_index = 0;
  const int32_t result = AddRow(row.network, row.device, row.channel, row.name, dest_index);
  if (result >= 0) Restore(result, row);
  Refresh.Raise();
  return result;
}

bool Channels::Reorder(std::span<const int32_t> order) {
  const int32_t last = GetBounds();
  if (last < 0 || static_cast<int64_t>(order.size()) != last) return false;
  // new_row[old] = where the row goes; row 0 stays.
  std::vector<int32_t> new_row(static_cast<size_t>(last) + 1, -1);
  new_row[0] = 0;
  for (size_t p = 0; p < order.size(); ++p) {
    const int32_t old = order[p];
    if (old < 1 || old > last || new_row[static_cast<size_t>(old)] >= 0) return false;
    new_row[static_cast<size_t>(old)] = static_cast<int32_t>(p) + 1;
  }
  // Whole rows moved into their new places along the permutation's cycles, each row once and
  // through one spare row (a copy of the table would double its memory for the moment), then
  // the row numbers of the lookup and of the rows still waiting to join it follow them.
  const size_t width = static_cast<size_t>(table_->RowWidth());
  std::vector<uint8_t> spare(width);
  std::vector<bool> placed(static_cast<size_t>(last) + 1, false);
  for (int32_t start = 1; start <= last; ++start) {
    if (placed[static_cast<size_t>(start)]) continue;
    // Position p takes the row order[p - 1]; follow that until the cycle closes on `start`.
    std::memcpy(spare.data(), table_->RowBytes(start), width);
    int32_t at = start;
    for (int32_t from = order[static_cast<size_t>(at) - 1]; from != start;
         from = order[static_cast<size_t>(at) - 1]) {
      std::memcpy(table_->WritableRowBytes(at), table_->RowBytes(from), width);
      placed[static_cast<size_t>(at)] = true;
      at = from;
    }
    std::memcpy(table_->WritableRowBytes(at), spare.data(), width);
    placed[static_cast<size_t>(at)] = true;
  }
  for (int32_t e = 0; e <= lookup_->GetBounds(); ++e) {
    const int32_t row = lookup_->LongData(kLookupRow, e);
    if (row >= 0 && row <= last)
      lookup_->SetLongData(kLookupRow, e, new_row[static_cast<size_t>(row)]);
  }
  appended_.Renumber(new_row);
  Refresh.Raise();
  return true;
}

void Channels::MoveGroup(int32_t src_network, int32_t src_device, int32_t src_channel,
                         int32_t dest_network, int32_t dest_device, int32_t dest_channel) {
  const int32_t index = Find(src_network, src_device, src_channel);
  if (index < 0) return;
  // Another channel at the destination would make Add fail after Remove, losing this one.
  const int32_t holder = Find(dest_network, dest_device, dest_channel);
  if (holder >= 0 && holder != index) return;
  if (!KeyFits(modNDC::ChannelKey(dest_network, dest_device, dest_channel), kKeyWidth)) return;
  const SavedRow row = Save(index);
  Remove(index);
  const int32_t result = AddRow(dest_network, dest_device, dest_channel, row.name, index);
  if (result >= 0) Restore(result, row);
  Refresh.Raise();
}

std::shared_ptr<Channels> Channels::Clone() const {
  MergeAppended();
  auto copy = std::make_shared<Channels>();
  copy->table_ = table_->Clone();
  copy->lookup_ = lookup_->Clone();
  copy->appended_.clear();  // its own reserved row, replaced with the tables
  copy->name_count_ = name_count_;
  return copy;
}

std::string Channels::UndoData(std::string& lookup) const {
  MergeAppended();
  std::string data = TakeSnapshot(*table_);
  lookup = TakeSnapshot(*lookup_);
  if (data.empty() || lookup.empty()) {
    data.clear();
    lookup.clear();
  }
  return data;
}

void Channels::SetUndoData(std::string_view data, std::string_view lookup) {
  // Both or neither: a channel table without its matching lookup would find the wrong rows.
  if (SnapshotFits(*table_, data) && SnapshotFits(*lookup_, lookup)) {
    RestoreSnapshot(*table_, data);
    RestoreSnapshot(*lookup_, lookup);
    appended_.clear();
    RecountNames();
  }
  Refresh.Raise();
}

}  // namespace VelkinData3
