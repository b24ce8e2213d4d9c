/*
 * Converts a table's rows to a string and back, turning exceptions into an empty string or false.
 */
#include "data_model/undo_snapshot.h"

namespace VelkinData3 {

std::string TakeSnapshot(const DataTable& table) noexcept {
  try {
    return table.GetRawString();
  } catch (...) {
    return {};
  }
}

bool SnapshotFits(const DataTable& table, std::string_view snapshot) noexcept {
  if (snapshot.empty()) return true;
  const int32_t width = table.RowWidth();
  // One character precedes the rows: at width 24, length 49 passes as two rows, but 48 fails.
  return width > 0 && (snapshot.size() - 1) % static_cast<size_t>(width) == 0;
}

bool RestoreSnapshot(DataTable& table, std::string_view snapshot) noexcept {
  if (!SnapshotFits(table, snapshot)) return false;
  try {
    table.SetRawData(modArrayHandler::StringToBytes(snapshot));
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace VelkinData3
