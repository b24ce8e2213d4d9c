#pragma once

// The files the editor exchanges with the data model in the program folder: the two tool tables
// written before every save and backup, and the records of the compiled playback data.

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "data_model/event_record.h"
#include "data_model/recordset.h"

namespace vavoviruv::document {

// One recent-tool button as the history table stores it.
struct HistoryEntry {
  VelkinData3::EventRecord record;
  std::string caption;  // the button's Setting text
};

// The tool defaults table: one row per command code 0..255, Caption left null.
VelkinData3::Recordset ToolDefaultsTable(
    const std::array<VelkinData3::EventRecord, 256>& command_defaults);
// The history table: one row per button, the hidden template first.
VelkinData3::Recordset HistoryTable(const std::vector<HistoryEntry>& buttons);

// Writes "tccache.tmp" and "hscache.tmp" where the data model reads them (the program folder),
// each replacing the old file whole.
void WriteToolTables(const std::array<VelkinData3::EventRecord, 256>& command_defaults,
                     const std::vector<HistoryEntry>& buttons);

// The records of compiled playback data ("composed.tmp"): one per whole 40 bytes; a trailing
// partial record is ignored.
std::vector<VelkinData3::EventRecord> ComposedRecords(std::string_view bytes);

}  // namespace vavoviruv::document
