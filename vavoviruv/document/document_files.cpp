/*
 * Turns tool records into tables for the cache files, and compiled bytes back into event records.
 * WriteToolTables builds both tables, which share one row layout, and hands their bytes to the
 * cache writer.
 */
#include "vavoviruv/document/document_files.h"

#include "data_model/events.h"
#include "data_model/sequence_format.h"

namespace vavoviruv::document {

namespace sf = VelkinData3::modSequenceFile;
using VelkinData3::EventRecord;
using VelkinData3::Recordset;

namespace {

// Leaves the new row current, which HistoryTable relies on to put the caption in the same row.
void AddCommandRow(Recordset& rs, const EventRecord& r) {
  rs.AddNew();
  rs.SetValue("command", r.Command);
  rs.SetValue("startintensity", r.StartIntensity);
  rs.SetValue("endintensity", r.EndIntensity);
  // Only Setting(0) exists (MaxSetting is 0).
  static_assert(VelkinData3::Events::MaxSetting == 0);
  rs.SetValue("setting0", r.Setting);
}

}  // namespace

Recordset ToolDefaultsTable(const std::array<EventRecord, 256>& command_defaults) {
  Recordset rs = sf::NewToolRecordset();
  for (const EventRecord& r : command_defaults) AddCommandRow(rs, r);
  return rs;
}

Recordset HistoryTable(const std::vector<HistoryEntry>& buttons) {
  Recordset rs = sf::NewToolRecordset();
  for (const HistoryEntry& b : buttons) {
    AddCommandRow(rs, b.record);
    sf::SetText(rs, "caption", b.caption);
  }
  return rs;
}

void WriteToolTables(const std::array<EventRecord, 256>& command_defaults,
                     const std::vector<HistoryEntry>& buttons) {
  sf::WriteCache(sf::kToolCache, sf::TableToBytes(ToolDefaultsTable(command_defaults)));
  sf::WriteCache(sf::kHistoryCache, sf::TableToBytes(HistoryTable(buttons)));
}

std::vector<EventRecord> ComposedRecords(std::string_view bytes) {
  // Whole-number division drops a partial tail: with 40-byte records, 100 bytes give 2 records and
  // the last 20 are not read. Empty input gives an empty list.
  const size_t count = bytes.size() / EventRecord::kSize;
  std::vector<EventRecord> out;
  out.reserve(count);
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  for (size_t i = 0; i < count; ++i) out.push_back(EventRecord::ReadFrom(p + i * EventRecord::kSize));
  return out;
}

}  // namespace vavoviruv::document
