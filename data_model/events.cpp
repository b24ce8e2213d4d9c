#include "data_model/events.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <tuple>
#include <vector>

#include "data_model/keys.h"
#include "data_model/mod_ramp_calc.h"
#include "data_model/mod_recordset_handler.h"
#include "data_model/undo_snapshot.h"
#include "platform/base/le_bytes.h"
#include "platform/base/number_text.h"
#include "platform/base/vb_math.h"
#include "platform/base/velkin_error.h"

namespace VelkinData3 {
namespace {
constexpr char kSource[] = "VelkinData3.Events";
constexpr int32_t kEventKeyWidth = 70;
constexpr int32_t kChannelKeyWidth = 48;

// Recordset fields in the order BulkCreate reads them into a record.
enum BulkField {
  kFNetwork,
  kFDevice,
  kFChannel,
  kFSample,
  kFCommand,
  kFStart,
  kFEnd,
  kFShort,
  kFLong,
  kFSetting0,
  kFieldCount
};
constexpr std::array<const char*, kFieldCount> kFieldNames = {
    "Network",        "Device",       "Channel",       "SampleNumber", "Command",
    "StartIntensity", "EndIntensity", "ShortInterval", "LongInterval", "Setting0"};

// A recordset value as a whole number, converted the way the recordset reads a long: unset
// reads 0, text must be a number and is rounded halves to even. False when it cannot be.
bool ToLong(const RecordValue& v, int32_t& out) {
  if (const auto* i = std::get_if<int32_t>(&v)) {
    out = *i;
    return true;
  }
  if (std::holds_alternative<std::monostate>(v)) {
    out = 0;
    return true;
  }
  const std::string& s = std::get<std::string>(v);
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) {
    out = 0;
    return s.empty();
  }
  double d = 0;
  if (!velkin::text::ParseDouble(s, d)) return false;
  if (d < -2147483648.5 || d > 2147483647.5) return false;
  out = velkin::vb::CLng(d);
  return true;
}

// The decimal text of v, as std::to_chars writes it, into `out` (11 characters at most); its
// length. A bulk load writes one per event, and this is a good deal cheaper.
size_t DecimalText(int32_t v, char* out) {
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  uint32_t u = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
  const size_t sign = v < 0 ? 1 : 0;
  out[0] = '-';
  const size_t digits = 1 + (u >= 10) + (u >= 100) + (u >= 1000) + (u >= 10000) + (u >= 100000) +
                        (u >= 1000000) + (u >= 10000000) + (u >= 100000000) + (u >= 1000000000);
  char* p = out + sign + digits;
  while (u >= 100) {
    const uint32_t pair = u % 100;
    u /= 100;
    p -= 2;
    std::memcpy(p, kPairs + 2 * pair, 2);
  }
  if (u >= 10) {
    std::memcpy(p - 2, kPairs + 2 * u, 2);
  } else {
    p[-1] = static_cast<char>('0' + u);
  }
  return sign + digits;
}

// A key as a text cell holds it: UTF-16 (the key is ASCII), blank-padded to the width.
void PutKey(uint8_t* p, std::string_view key, int32_t width) {
  const size_t units = static_cast<size_t>(width) / 2;
  size_t i = 0;
  for (; i < key.size() && i < units; ++i) {
    p[2 * i] = static_cast<uint8_t>(key[i]);
    p[2 * i + 1] = 0;
  }
  for (; i < units; ++i) {
    p[2 * i] = 0x20;
    p[2 * i + 1] = 0;
  }
}
}  // namespace

// Formats "n,d,c" and "n,d,c,s" into fixed buffers without allocating (the bulk load path).
struct Events::KeyBuffer {
  char text[64];
  size_t channel_length = 0;
  size_t event_length = 0;
  void Build(int32_t n, int32_t d, int32_t c, int32_t s) {
    char* p = text;
    char* const e = text + sizeof text;
    p = std::to_chars(p, e, n).ptr;
    *p++ = ',';
    p = std::to_chars(p, e, d).ptr;
    *p++ = ',';
    p = std::to_chars(p, e, c).ptr;
    channel_length = static_cast<size_t>(p - text);
    *p++ = ',';
    p = std::to_chars(p, e, s).ptr;
    event_length = static_cast<size_t>(p - text);
  }
  // Another sample at the address built last.
  void SetSample(int32_t s) {
    event_length = static_cast<size_t>(
        std::to_chars(text + channel_length + 1, text + sizeof text, s).ptr - text);
  }
  std::string_view ChannelKey() const { return {text, channel_length}; }
  std::string_view EventKey() const { return {text, event_length}; }
  bool Fits() const {
    return KeyFits(EventKey(), kEventKeyWidth) && KeyFits(ChannelKey(), kChannelKeyWidth);
  }
};

// The two key cells of a row as the table stores them, kept from row to row: the rows of one
// channel differ only in the sample's digits. The cells hold the address, the digits are left
// blank there and written into each row after the copy, so a row never reads back bytes just
// stored one at a time (a stall per row on a large load).
struct Events::KeyCells {
  uint8_t cells[kEventKeyWidth + kChannelKeyWidth];
  KeyBuffer text;  // the keys as text, for messages: its sample is the one first set
  int32_t network = 0, device = 0, channel = 0, sample = 0;
  bool built = false;
  size_t event_length = 0;  // characters of the event key
  char digits[16];          // the sample's
  size_t digit_count = 0;

  void Set(int32_t n, int32_t d, int32_t c, int32_t s) {
    if (!built || n != network || d != device || c != channel) {
      text.Build(n, d, c, s);
      PutKey(cells, std::string_view(text.text, text.channel_length + 1), kEventKeyWidth);
      PutKey(cells + kEventKeyWidth, text.ChannelKey(), kChannelKeyWidth);
      network = n, device = d, channel = c;
      built = true;
    } else if (s == sample) {
      return;
    }
    sample = s;
    digit_count = DecimalText(s, digits);
    event_length = text.channel_length + 1 + digit_count;
  }
  // Both cells of a row at `p`.
  void WriteTo(uint8_t* p) const {
    std::memcpy(p, cells, sizeof cells);
    constexpr size_t kUnits = kEventKeyWidth / 2;
    const size_t from = text.channel_length + 1;
    for (size_t i = 0; i < digit_count && from + i < kUnits; ++i) {
      p[2 * (from + i)] = static_cast<uint8_t>(digits[i]);  // its high byte is the blank's 0
    }
  }
  bool Fits() const {
    return event_length * 2 <= static_cast<size_t>(kEventKeyWidth) &&
           text.channel_length * 2 <= static_cast<size_t>(kChannelKeyWidth);
  }
  std::string EventKey() const {
    KeyBuffer key;
    key.Build(network, device, channel, sample);
    return std::string(key.EventKey());
  }
};

constexpr int32_t Events::LongOffset(Column c) {
  return kEventKeyWidth + kChannelKeyWidth + 4 * (c - kNetwork);
}

Events::Events() : table_(std::make_unique<DataTable>()) {
  std::vector<int32_t> widths = {kEventKeyWidth, kChannelKeyWidth};
  widths.resize(kSetting0 + MaxSetting + 1, 4);
  std::vector<TableDataType> types(widths.size(), dataLong);
  types[kEventKey] = dataUnicodeString;
  types[kChannelKey] = dataUnicodeString;
  table_->SetupTable(widths, types);
}

// A long cell read straight from its row: the bookmark reads every sample after each load.
// Outside the table, the table's own answer.
int32_t Events::LongCell(Column c, int32_t index) const {
  if (index >= 0 && index < table_->RowCount()) {
    return velkin::le::GetI32(table_->RowBytes(index) + LongOffset(c));
  }
  return table_->LongData(c, index);
}

int32_t Events::SampleNumber(int32_t index) const { return LongCell(kSampleNumber, index); }
int32_t Events::Network(int32_t index) const { return LongCell(kNetwork, index); }
int32_t Events::Device(int32_t index) const { return LongCell(kDevice, index); }
int32_t Events::Channel(int32_t index) const { return LongCell(kChannel, index); }
int32_t Events::Command(int32_t index) const { return LongCell(kCommand, index); }
int32_t Events::StartIntensity(int32_t index) const { return LongCell(kStartIntensity, index); }
int32_t Events::EndIntensity(int32_t index) const { return LongCell(kEndIntensity, index); }
int32_t Events::ShortInterval(int32_t index) const { return LongCell(kShortInterval, index); }
int32_t Events::LongInterval(int32_t index) const { return LongCell(kLongInterval, index); }

// Only setting 0 exists; other numbers would reach the neighbouring columns.
int32_t Events::Setting(int32_t index, int32_t setting_number) const {
  if (setting_number < 0 || setting_number > MaxSetting) return 0;
  return table_->LongData(kSetting0 + setting_number, index);
}

int32_t Events::EventLength(int32_t index) const {
  if (index < 0) return 0;
  if (index >= GetBounds()) return 1;
  if (Network(index + 1) != Network(index) || Device(index + 1) != Device(index) ||
      Channel(index + 1) != Channel(index)) {
    return 1;
  }
  return SampleNumber(index + 1) - SampleNumber(index);
}

EventRecord Events::Record(int32_t index) const {
  if (!InTable(index)) return {};
  // Straight from the row: this runs for every event of every compile and save.
  const uint8_t* p = table_->RowBytes(index);
  auto cell = [&](Column c) { return velkin::le::GetI32(p + LongOffset(c)); };
  return {cell(kSampleNumber),   cell(kNetwork),      cell(kDevice),        cell(kChannel),
          cell(kCommand),        cell(kStartIntensity), cell(kEndIntensity), cell(kShortInterval),
          cell(kLongInterval),   cell(kSetting0)};
}

void Events::SetCommand(int32_t index, int32_t value) {
  table_->SetLongData(kCommand, index, value);
}
void Events::SetStartIntensity(int32_t index, int32_t value) {
  table_->SetLongData(kStartIntensity, index, value);
}
void Events::SetEndIntensity(int32_t index, int32_t value) {
  table_->SetLongData(kEndIntensity, index, value);
}
void Events::SetShortInterval(int32_t index, int32_t value) {
  table_->SetLongData(kShortInterval, index, value);
}
void Events::SetLongInterval(int32_t index, int32_t value) {
  table_->SetLongData(kLongInterval, index, value);
}
void Events::SetSetting(int32_t index, int32_t setting_number, int32_t value) {
  if (setting_number < 0 || setting_number > MaxSetting) return;
  table_->SetLongData(kSetting0 + setting_number, index, value);
}

void Events::SetEventLength(int32_t index, int32_t length) {
  if (!InTable(index)) return;
  int32_t short_interval = 0, long_interval = 0;
  modRampCalc::LengthToIntervals(length, short_interval, long_interval);
  SetShortInterval(index, short_interval);
  SetLongInterval(index, long_interval);
}

void Events::SetSampleNumber(int32_t index, int32_t value) {
  if (!InTable(index)) return;  // nothing to move
  const int32_t network = Network(index), device = Device(index), channel = Channel(index);
  if (!KeyFits(modTypes::EventKey(network, device, channel, value), kEventKeyWidth)) return;
  const int32_t command = Command(index);
  const int32_t start = StartIntensity(index), end = EndIntensity(index);
  std::array<int32_t, MaxSetting + 1> settings{};
  for (int32_t s = 0; s <= MaxSetting; ++s) settings[s] = Setting(index, s);

  Remove(index);
  const int32_t row = Add(network, device, channel, value, true);
  if (row >= 0) {
    SetCommand(row, command);
    SetStartIntensity(row, start);
    SetEndIntensity(row, end);
    for (int32_t s = 0; s <= MaxSetting; ++s) SetSetting(row, s, settings[s]);
  }
  if (row != index) Refresh.Raise();
}

int32_t Events::GetBounds() const { return table_->GetBounds(); }

void Events::WriteAddress(int32_t row, int32_t network, int32_t device, int32_t channel,
                          int32_t sample_number) {
  KeyBuffer key;
  key.Build(network, device, channel, sample_number);
  table_->SetStringData(kEventKey, row, key.EventKey());
  table_->SetStringData(kChannelKey, row, key.ChannelKey());
  table_->SetLongData(kNetwork, row, network);
  table_->SetLongData(kDevice, row, device);
  table_->SetLongData(kChannel, row, channel);
  table_->SetLongData(kSampleNumber, row, sample_number);
}

void Events::BulkCreate(const Recordset& rs) {
  for (int f = 0; f < kFSetting0; ++f) {
    if (!modRecordsetHandler::RecordsetHasField(rs, kFieldNames[f])) return;
  }
  std::array<int32_t, kFieldCount> column{};
  for (int f = 0; f < kFieldCount; ++f) column[f] = rs.FieldIndex(kFieldNames[f]);

  auto read = [&](size_t r, std::array<int32_t, kFieldCount>& rec) {
    for (int f = 0; f < kFieldCount; ++f) {
      if (column[f] < 0) {
        rec[f] = 0;  // no Setting0 field
      } else if (!ToLong(rs.Cell(r, static_cast<size_t>(column[f])), rec[f])) {
        throw velkin::VelkinError(velkin::err::kTypeMismatch, kSource,
                                  "Record " + std::to_string(r + 1) + ": field " + kFieldNames[f] +
                                      " does not hold a whole number");
      }
    }
  };
  BulkCreateFrom(rs.RowCount(), read);
}

void Events::BulkCreate(std::span<const EventRecord> records) {
  BulkCreateFrom(records.size(), [&](size_t r, std::array<int32_t, kFieldCount>& rec) {
    const EventRecord& e = records[r];
    rec = {e.Network,        e.Device,       e.Channel,       e.SampleNumber, e.Command,
           e.StartIntensity, e.EndIntensity, e.ShortInterval, e.LongInterval, e.Setting};
  });
}

// Checks every record, then replaces the rows; `read(r, record)` fills one record (or throws).
template <typename Read>
void Events::BulkCreateFrom(size_t n, const Read& read) {
  using Record = std::array<int32_t, kFieldCount>;
  // Sorted by the numbers themselves (text fields would sort "10" before "9"); stable, so of
  // several records at one address and sample the first in input order is the one kept.
  auto before = [](const Record& a, const Record& b) {
    for (int f = kFNetwork; f <= kFSample; ++f) {
      if (a[f] != b[f]) return a[f] < b[f];
    }
    return false;
  };
  auto same_event = [](const Record& a, const Record& b) {
    return a[kFNetwork] == b[kFNetwork] && a[kFDevice] == b[kFDevice] &&
           a[kFChannel] == b[kFChannel] && a[kFSample] == b[kFSample];
  };
  auto event = [](const Record& rec) {
    return EventRecord{rec[kFSample],  rec[kFNetwork], rec[kFDevice], rec[kFChannel],
                       rec[kFCommand], rec[kFStart],   rec[kFEnd],    rec[kFShort],
                       rec[kFLong],    rec[kFSetting0]};
  };
  auto build_key = [](const Record& rec, KeyCells& key) {
    key.Set(rec[kFNetwork], rec[kFDevice], rec[kFChannel], rec[kFSample]);
    if (!key.Fits()) {
      throw velkin::VelkinError(velkin::err::kOverflow, kSource,
                                "The address " + key.EventKey() + " is too long to be stored");
    }
  };
  KeyCells key;
  Record rec{}, prev{};
  const size_t most_rows = static_cast<size_t>(INT32_MAX) / static_cast<size_t>(table_->RowWidth());
  if (table_->GetBounds() < 0 && n <= most_rows) {
    // An empty table (every load): one pass, each record read, checked and written straight
    // into its row. A failure empties the table again, which is how it was.
    try {
      ResizeForRewrite(n);
      int32_t row = 0;
      bool sorted = true;
      for (size_t r = 0; r < n; ++r) {
        read(r, rec);
        build_key(rec, key);
        if (r > 0) {
          if (before(rec, prev)) {
            sorted = false;
            break;
          }
          if (same_event(rec, prev)) continue;  // a repeat: the first one stays
        }
        WriteRow(row++, event(rec), key);
        prev = rec;
      }
      if (sorted) {
        ResizeForRewrite(static_cast<size_t>(row));
        Refresh.Raise();
        return;
      }
      table_->Clear();  // out of order after all: sorted below
    } catch (...) {
      table_->Clear();
      throw;
    }
  }

  // Check every record before the table is touched, so bad input leaves it whole. Input in
  // table order is then read a second time straight into the rows; other input is held and
  // sorted.
  bool sorted = true;
  size_t kept = 0;
  for (size_t r = 0; r < n; ++r) {
    read(r, rec);
    build_key(rec, key);
    if (r > 0 && before(rec, prev)) sorted = false;
    if (r == 0 || !same_event(rec, prev)) ++kept;
    prev = rec;
  }
  std::vector<Record> records;
  if (!sorted) {
    records.resize(n);
    for (size_t r = 0; r < n; ++r) read(r, records[r]);
    std::stable_sort(records.begin(), records.end(), before);
    kept = 0;
    for (size_t r = 0; r < n; ++r) {
      if (kept == 0 || !same_event(records[r], records[kept - 1])) records[kept++] = records[r];
    }
  }
  ResizeForRewrite(kept);
  if (sorted) {
    int32_t row = 0;
    for (size_t r = 0; r < n; ++r) {
      read(r, rec);
      if (r > 0 && same_event(rec, prev)) continue;  // a repeat: the first one stays
      WriteRow(row++, event(rec));
      prev = rec;
    }
  } else {
    for (size_t i = 0; i < kept; ++i) WriteRow(static_cast<int32_t>(i), event(records[i]));
  }
  Refresh.Raise();
}

Events::RowWriter::RowWriter(Events& events, size_t rows, size_t addresses)
    : events_(events), keys_(std::make_unique<KeyCells[]>(addresses)), runs_(addresses) {
  events_.table_->Clear();
  events_.ResizeForRewrite(rows);
  samples_.resize(rows);
}

Events::RowWriter::~RowWriter() {
  if (!committed_) events_.table_->Clear();
}

bool Events::RowWriter::Put(size_t row, const EventRecord& r, size_t address) {
  KeyCells& key = keys_[address];
  key.Set(r.Network, r.Device, r.Channel, r.SampleNumber);
  if (!key.Fits()) return false;
  events_.WriteRow(static_cast<int32_t>(row), r, key);
  Run& run = runs_[address];
  run.first = std::min(run.first, row);
  run.last = std::max(run.last, row);
  ++run.count;
  samples_[row] = r.SampleNumber;
  return true;
}

void Events::RowWriter::Commit() {
  committed_ = true;
  events_.Refresh.Raise();
}

Events::RowLayout Events::RowWriter::TakeLayout() {
  std::vector<size_t> order;  // the addresses put, by their first row
  for (size_t a = 0; a < runs_.size(); ++a) {
    if (runs_[a].count > 0) order.push_back(a);
  }
  std::sort(order.begin(), order.end(),
            [&](size_t x, size_t y) { return runs_[x].first < runs_[y].first; });
  RowLayout layout;
  size_t next = 0;
  for (const size_t a : order) {
    const Run& run = runs_[a];
    const KeyCells& key = keys_[a];
    if (run.first != next || run.last - run.first + 1 != run.count) return {};
    if (!layout.runs.empty()) {
      const ChannelRun& b = layout.runs.back();
      if (std::tie(key.network, key.device, key.channel) <=
          std::tie(b.network, b.device, b.channel)) {
        return {};
      }
    }
    layout.runs.push_back(ChannelRun{key.network, key.device, key.channel,
                                     static_cast<int32_t>(run.first),
                                     static_cast<int32_t>(run.last)});
    next = run.last + 1;
  }
  if (next != samples_.size()) return {};
  layout.samples = std::move(samples_);
  layout.complete = true;
  return layout;
}

void Events::ResizeForRewrite(size_t kept) {
  if (kept > static_cast<size_t>(INT32_MAX) / static_cast<size_t>(table_->RowWidth())) {
    throw velkin::VelkinError(velkin::err::kOverflow, kSource, "Too many events");
  }
  // Every byte of every row is written by the caller, so new rows are not blanked first, and a
  // reload keeps the block it already has.
  table_->SetRowCountForRewrite(static_cast<int32_t>(kept));
}

void Events::WriteRow(int32_t row, const EventRecord& r) {
  KeyBuffer key;
  key.Build(r.Network, r.Device, r.Channel, r.SampleNumber);
  WriteRow(row, r, key);
}

void Events::WriteRows(int32_t row, std::span<const EventRecord> records) {
  KeyCells key;
  for (const EventRecord& r : records) {
    key.Set(r.Network, r.Device, r.Channel, r.SampleNumber);
    WriteRow(row++, r, key);
  }
}

void Events::WriteRow(int32_t row, const EventRecord& r, const KeyBuffer& key) {
  // Every byte of the row, in place: keys, address and fields.
  uint8_t* p = table_->WritableRowBytes(row);
  PutKey(p, key.EventKey(), kEventKeyWidth);
  PutKey(p + kEventKeyWidth, key.ChannelKey(), kChannelKeyWidth);
  WriteFields(p, r);
}

void Events::WriteRow(int32_t row, const EventRecord& r, const KeyCells& key) {
  uint8_t* p = table_->WritableRowBytes(row);
  key.WriteTo(p);
  WriteFields(p, r);
}

void Events::WriteFields(uint8_t* p, const EventRecord& r) {
  auto put = [&](Column c, int32_t v) { velkin::le::PutI32(p + LongOffset(c), v); };
  put(kNetwork, r.Network);
  put(kDevice, r.Device);
  put(kChannel, r.Channel);
  put(kSampleNumber, r.SampleNumber);
  put(kCommand, r.Command);
  put(kStartIntensity, r.StartIntensity);
  put(kEndIntensity, r.EndIntensity);
  put(kLongInterval, r.LongInterval);
  put(kShortInterval, r.ShortInterval);
  put(kSetting0, r.Setting);
}

namespace {
// Characters of a number as a key holds it, sign included: every staged event is checked, and
// measuring costs less than writing the key.
int32_t KeyTextLength(int32_t v) {
  uint32_t u = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
  int32_t n = v < 0 ? 2 : 1;
  for (; u >= 10000; u /= 10000) n += 4;
  return n + (u >= 10) + (u >= 100) + (u >= 1000);
}
}  // namespace

bool Events::KeysFit(int32_t network, int32_t device, int32_t channel, int32_t sample_number) {
  const int32_t channel_key =
      KeyTextLength(network) + KeyTextLength(device) + KeyTextLength(channel) + 2;
  const int32_t event_key = channel_key + 1 + KeyTextLength(sample_number);
  return event_key * 2 <= kEventKeyWidth && channel_key * 2 <= kChannelKeyWidth;
}

int32_t Events::LargestFittingSample(int32_t network, int32_t device, int32_t channel) {
  const int32_t channel_key =
      KeyTextLength(network) + KeyTextLength(device) + KeyTextLength(channel) + 2;
  if (channel_key * 2 > kChannelKeyWidth) return -1;
  const int32_t digits = kEventKeyWidth / 2 - channel_key - 1;  // left for the sample
  if (digits <= 0) return -1;
  if (digits >= 10) return std::numeric_limits<int32_t>::max();
  int32_t largest = 9;
  for (int32_t k = 1; k < digits; ++k) largest = largest * 10 + 9;
  return largest;
}

int32_t Events::ExactRow(int32_t network, int32_t device, int32_t channel,
                         int32_t sample_number) const {
  KeyBuffer key;
  key.Build(network, device, channel, sample_number);
  return table_->IndexSeek(kEventKey, key.EventKey(), FindFirstExact);
}

int32_t Events::RowAfter(int32_t network, int32_t device, int32_t channel,
                         int32_t sample_number) const {
  KeyBuffer key;
  key.Build(network, device, channel, sample_number);
  const int32_t row = table_->IndexSeek(kEventKey, key.EventKey(), FindRightAfter);
  return row < 0 ? GetBounds() + 1 : row;
}

int32_t Events::Add(int32_t network, int32_t device, int32_t channel, int32_t sample_number,
                    bool overwrite) {
  KeyBuffer key;
  key.Build(network, device, channel, sample_number);
  if (!KeyFits(key.EventKey(), kEventKeyWidth) || !KeyFits(key.ChannelKey(), kChannelKeyWidth)) {
    return -1;
  }
  const int32_t existing = table_->IndexSeek(kEventKey, key.EventKey(), FindFirstExact);
  if (existing >= 0) {
    if (!overwrite) return -1;
    if (sample_number == -1) {
      // The opening event is never removed: it is cleared in place and handed back, as a new
      // row would be, so a channel never holds two of them.
      for (const int32_t column : {kCommand, kStartIntensity, kEndIntensity, kLongInterval,
                                   kShortInterval, kSetting0}) {
        table_->SetLongData(column, existing, 0);
      }
      Refresh.Raise();
      return existing;
    }
    Remove(existing);
  }
  int32_t row = RowAfter(network, device, channel, sample_number);
  row = table_->InsertRows(row, 1);
  WriteAddress(row, network, device, channel, sample_number);
  Refresh.Raise();
  return row;
}

void Events::Remove(int32_t index) {
  if (!InTable(index) || SampleNumber(index) == -1) return;
  table_->DeleteRows(index, 1);
  Refresh.Raise();
}

void Events::RemoveRange(int32_t first, int32_t count) {
  if (count <= 0) return;
  const int32_t lo = std::max(first, 0);
  int32_t hi = static_cast<int32_t>(
      std::min<int64_t>(static_cast<int64_t>(first) + count - 1, GetBounds()));
  bool removed = false;
  // Back to front, one shift for each stretch between initial events.
  while (hi >= lo) {
    if (SampleNumber(hi) == -1) {
      --hi;
      continue;
    }
    int32_t from = hi;
    while (from > lo && SampleNumber(from - 1) != -1) --from;
    table_->DeleteRows(from, hi - from + 1);
    removed = true;
    hi = from - 1;
  }
  if (removed) Refresh.Raise();
}

void Events::RemoveGroup(int32_t network, int32_t device, int32_t channel) {
  const int32_t first = FindBegin(network, device, channel);
  const int32_t last = FindEnd(network, device, channel);
  if (first < 0 || last < 0) return;
  table_->DeleteRows(first, last - first + 1);
  Refresh.Raise();
}

int32_t Events::MoveGroup(int32_t src_network, int32_t src_device, int32_t src_channel,
                          int32_t dest_network, int32_t dest_device, int32_t dest_channel) {
  const int32_t first = FindBegin(src_network, src_device, src_channel);
  const int32_t last = FindEnd(src_network, src_device, src_channel);
  if (first < 0 || last < 0) return -1;
  const bool same =
      src_network == dest_network && src_device == dest_device && src_channel == dest_channel;
  if (!same && FindBegin(dest_network, dest_device, dest_channel) >= 0) return -1;

  struct Saved {
    int32_t sample, command, start, end;
    std::array<int32_t, MaxSetting + 1> settings;
  };
  std::vector<Saved> saved;
  saved.reserve(static_cast<size_t>(last - first + 1));
  for (int32_t r = first; r <= last; ++r) {
    Saved s{SampleNumber(r), Command(r), StartIntensity(r), EndIntensity(r), {}};
    for (int32_t k = 0; k <= MaxSetting; ++k) s.settings[k] = Setting(r, k);
    KeyBuffer key;
    key.Build(dest_network, dest_device, dest_channel, s.sample);
    if (!KeyFits(key.EventKey(), kEventKeyWidth) || !KeyFits(key.ChannelKey(), kChannelKeyWidth)) {
      return -1;
    }
    saved.push_back(s);
  }

  RemoveGroup(src_network, src_device, src_channel);
  int32_t at = table_->IndexSeek(
      kChannelKey, modNDC::ChannelKey(dest_network, dest_device, dest_channel), FindRightAfter);
  if (at < 0) at = GetBounds() + 1;
  at = table_->InsertRows(at, static_cast<int32_t>(saved.size()));
  for (size_t i = 0; i < saved.size(); ++i) {
    const auto row = at + static_cast<int32_t>(i);
    const Saved& s = saved[i];
    WriteAddress(row, dest_network, dest_device, dest_channel, s.sample);
    SetCommand(row, s.command);
    SetStartIntensity(row, s.start);
    SetEndIntensity(row, s.end);
    for (int32_t k = 0; k <= MaxSetting; ++k) SetSetting(row, k, s.settings[k]);
  }
  Refresh.Raise();
  return at;
}

int32_t Events::FindWithin(int32_t network, int32_t device, int32_t channel, int32_t sample_number,
                           FindType find_type) const {
  KeyBuffer key;
  key.Build(network, device, channel, sample_number);
  const int32_t row = table_->IndexSeek(kEventKey, key.EventKey(), find_type);
  if (row >= 0 && !table_->CellTextIs(kChannelKey, row, key.ChannelKey())) return -1;
  return row;
}

int32_t Events::FindLeft(int32_t network, int32_t device, int32_t channel,
                         int32_t sample_number) const {
  return FindWithin(network, device, channel, sample_number, FindLeftOrEqual);
}

int32_t Events::FindRight(int32_t network, int32_t device, int32_t channel,
                          int32_t sample_number) const {
  return FindWithin(network, device, channel, sample_number, FindRightAfter);
}

int32_t Events::FindBegin(int32_t network, int32_t device, int32_t channel) const {
  return table_->IndexSeek(kChannelKey, modNDC::ChannelKey(network, device, channel),
                           FindFirstExact);
}

int32_t Events::FindEnd(int32_t network, int32_t device, int32_t channel) const {
  return table_->IndexSeek(kChannelKey, modNDC::ChannelKey(network, device, channel),
                           FindLastExact);
}

namespace {
// Reads a channel key cell holding exactly what ChannelKey writes (three fields, no '+', no
// leading zero, no "-0"), blanks after it. False for anything else.
bool ReadPlainChannelKey(const uint8_t* p, int32_t units, int32_t out[3]) {
  int32_t i = 0;
  auto unit = [&](int32_t at) -> int32_t {
    return p[2 * at + 1] == 0 ? p[2 * at] : -1;  // ASCII or not
  };
  for (int f = 0; f < 3; ++f) {
    if (f > 0) {
      if (i >= units || unit(i) != ',') return false;
      ++i;
    }
    const bool negative = i < units && unit(i) == '-';
    if (negative) ++i;
    const int32_t start = i;
    int64_t v = 0;
    while (i < units && i - start < 11) {
      const int32_t c = unit(i);
      if (c < '0' || c > '9') break;
      v = v * 10 + (c - '0');
      ++i;
    }
    const int32_t digits = i - start;
    if (digits == 0 || digits > 10) return false;
    if (unit(start) == '0' && (digits > 1 || negative)) return false;
    if (negative) v = -v;
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) {
      return false;
    }
    out[f] = static_cast<int32_t>(v);
  }
  for (; i < units; ++i) {
    if (unit(i) != ' ') return false;
  }
  return true;
}
}  // namespace

// Reads rows from the table's end down, each below every row read before: each address's run
// of rows as ChannelRuns gives them and, when asked, every row's sample. Going down lets a
// writer that moves rows toward the end read them right behind the move.
class Events::RunScan {
 public:
  RunScan(const Events& events, std::vector<int32_t>* samples)
      : table_(*events.table_),
        key_offset_(table_.ColumnOffset(kChannelKey)),
        samples_(samples) {}

  void Rows(int32_t first, int32_t end) {
    if (!ok_) return;
    for (int32_t r = end; r-- > first;) {
      const uint8_t* row = table_.RowBytes(r);
      if (samples_) (*samples_)[static_cast<size_t>(r)] = velkin::le::GetI32(row + kSampleAt);
      // Rows of one address have the same bytes: a run's key is read as numbers once.
      const uint8_t* cell = row + key_offset_;
      if (key_ && std::memcmp(cell, key_, kChannelKeyWidth) == 0) {
        first_ = r;
        continue;
      }
      if (key_ && !Close()) return;
      key_ = cell;
      first_ = last_ = r;
    }
  }

  // The runs in rising order; false, with `runs` empty, unless every key is plain and the keys
  // rise with one run per address.
  bool Finish(std::vector<ChannelRun>& runs) {
    runs.clear();
    if (ok_ && key_) Close();
    if (!ok_) return false;
    runs.assign(found_.rbegin(), found_.rend());
    return true;
  }

 private:
  static constexpr int32_t kSampleAt = LongOffset(kSampleNumber);

  bool Close() {
    int32_t k[3];
    ok_ = ReadPlainChannelKey(key_, kChannelKeyWidth / 2, k);
    if (ok_ && !found_.empty()) {
      const ChannelRun& above = found_.back();
      // Out of order, or one address split in two runs.
      ok_ = std::tie(k[0], k[1], k[2]) < std::tie(above.network, above.device, above.channel);
    }
    if (ok_) found_.push_back(ChannelRun{k[0], k[1], k[2], first_, last_});
    return ok_;
  }

  const DataTable& table_;
  const int32_t key_offset_;
  std::vector<int32_t>* samples_;
  std::vector<ChannelRun> found_;  // from the end down
  const uint8_t* key_ = nullptr;   // the run being read
  int32_t first_ = 0, last_ = 0;
  bool ok_ = true;
};

bool Events::ChannelRuns(std::vector<ChannelRun>& runs) const {
  RunScan scan(*this, nullptr);
  scan.Rows(0, GetBounds() + 1);
  return scan.Finish(runs);
}

void Events::InsertRows(std::span<const int32_t> at, std::span<const EventRecord> rows,
                        RowLayout* layout) {
  const size_t count = static_cast<size_t>(GetBounds() + 1) + at.size();
  if (count > static_cast<size_t>(INT32_MAX) / static_cast<size_t>(table_->RowWidth())) {
    throw velkin::VelkinError(velkin::err::kOverflow, kSource, "Too many events");
  }
  if (layout) *layout = {};
  if (!layout || at.empty()) {
    table_->OpenRows(at);
    for (size_t k = 0; k < rows.size(); ++k) WriteRow(at[k] + static_cast<int32_t>(k), rows[k]);
    return;
  }
  // The layout is read behind the move, while the rows are in cache: reading it from the table
  // afterwards would cost the bookmark as much again as the move.
  layout->samples.resize(count);
  RunScan scan(*this, &layout->samples);
  size_t next = at.size();  // the opened rows come last first
  table_->OpenRows(at, [&](int32_t first, int32_t end) {
    if (next > 0 && first == at[next - 1] + static_cast<int32_t>(next - 1)) {
      --next;
      WriteRow(first, rows[next]);
    }
    scan.Rows(first, end);
  });
  layout->complete = scan.Finish(layout->runs);
}

std::shared_ptr<Events> Events::Clone() const {
  auto copy = std::make_shared<Events>();
  copy->table_ = table_->Clone();
  return copy;
}

std::string Events::UndoData() const { return TakeSnapshot(*table_); }

void Events::SetUndoData(std::string_view data) {
  RestoreSnapshot(*table_, data);
  Refresh.Raise();
}

}  // namespace VelkinData3
