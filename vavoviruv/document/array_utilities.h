#pragma once

// The main window's small array and record helpers, over standard containers. Empty arrays are
// safe everywhere; a removal that runs past the end stops there.

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "data_model/event_record.h"
#include "data_model/recordset.h"
#include "platform/base/velkin_error.h"

namespace vavoviruv::document {

// Inserts at `index` (below the end), or appends. A negative index is error 9, nothing changed.
template <typename T>
void InsertIntoArray(std::vector<T>& values, int32_t index, const T& value) {
  if (index < 0) {
    throw velkin::VelkinError(9, "InsertIntoArray", "Subscript out of range");
  }
  if (static_cast<size_t>(index) < values.size()) {
    values.insert(values.begin() + index, value);
  } else {
    values.push_back(value);
  }
}

// Removes `count` elements from `index`; nothing when the index lies past the end or the count
// is not positive. A negative index is error 9, nothing changed.
template <typename T>
void RemoveFromArray(std::vector<T>& values, int32_t index, int32_t count) {
  if (index < 0) {
    throw velkin::VelkinError(9, "RemoveFromArray", "Subscript out of range");
  }
  if (static_cast<size_t>(index) >= values.size() || count <= 0) return;
  const size_t end = std::min(values.size(), static_cast<size_t>(index) + static_cast<size_t>(count));
  values.erase(values.begin() + index, values.begin() + static_cast<ptrdiff_t>(end));
}

inline void InsertIntoDataArray(std::vector<int32_t>& values, int32_t index, int32_t value) {
  InsertIntoArray(values, index, value);
}

// A record whose time the array already holds replaces that element when `replace`, else
// changes nothing (false); a new time is inserted at `index`.
bool InsertIDAP(std::vector<VelkinData3::EventRecord>& passed, int32_t index,
                const VelkinData3::EventRecord& record, bool replace);

// Shell sort with the gaps 1, 4, 13, 40, ...; equal elements keep their order within a chain.
void ShellSortNumbers(std::vector<int32_t>& values);

// Binary searches that give the last position probed (callers look at the element there), or
// -1 when there is nothing to probe. The midpoint (b - a) / 2 + a rounds halves to even.
// `high` -1 stands for the last element.
int32_t BinarySearchRecords(const std::vector<VelkinData3::EventRecord>& records, int32_t key,
                            int32_t low, int32_t high);
int32_t BinarySearchLongs(const std::vector<int32_t>& values, int32_t key);

// "800 x 600" or "1024x768": the whole numbers before and after the first lower-case "x",
// blanks trimmed; nothing when there is no "x" or a side is not a whole number.
std::optional<std::pair<int32_t, int32_t>> ParseSizeText(std::string_view text);

// An event record set (the classic import's form) with one row per compiled record from index
// 1: element 0 is the compiled data's header.
VelkinData3::Recordset ComposedToRecordset(const std::vector<VelkinData3::EventRecord>& composed);

}  // namespace vavoviruv::document
