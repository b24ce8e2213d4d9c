#pragma once

#include <string>
#include <string_view>

#include "data_model/data_table.h"

namespace VelkinData3 {

// The snapshot string of a table's rows; empty when it cannot be taken.
std::string TakeSnapshot(const DataTable& table) noexcept;

// Puts a snapshot back. An empty string leaves the table empty; a string that cannot hold
// whole rows of this table (a snapshot of another table, or a cut one) is refused and the
// table keeps its rows. True when the rows were replaced.
bool RestoreSnapshot(DataTable& table, std::string_view snapshot) noexcept;

// True when the string could be put back into the table (see RestoreSnapshot).
bool SnapshotFits(const DataTable& table, std::string_view snapshot) noexcept;

}  // namespace VelkinData3
