/*
 * Keeps distinct sample positions in ascending order in a two-column table, each row holding one
 * sample as decimal text and as a number. Seeks go by the text key and position reads by the
 * number, so a write has to set both columns to the same sample. Single inserts seek their row,
 * while a bulk load sorts first and then fills the rows in one pass. Undo works on the whole table
 * as one string, and putting it back raises Refresh.
 */
#include "data_model/timeline.h"

#include <algorithm>
#include <vector>

#include "data_model/keys.h"
#include "data_model/undo_snapshot.h"

namespace VelkinData3 {
namespace {
constexpr int32_t kKeyWidth = 20;
}  // namespace

Timeline::Timeline() : table_(std::make_unique<DataTable>()) {
  const int32_t widths[] = {kKeyWidth, 4};
  const TableDataType types[] = {dataUnicodeString, dataLong};
  table_->SetupTable(widths, types);
}

int32_t Timeline::SampleNumber(int32_t index) const {
  return table_->LongData(kSampleNumber, index);
}

void Timeline::SetSampleNumber(int32_t index, int32_t value) {
  // The first and last rows stay fixed, so both neighbours read below exist.
  if (index <= 0 || index >= GetBounds()) return;
  // Staying strictly between the neighbours lets the row be rewritten in place without breaking
  // order or uniqueness: between 100 and 200, only 101 to 199 pass.
  if (value <= SampleNumber(index - 1) || value >= SampleNumber(index + 1)) return;
  const std::string key = std::to_string(value);
  if (!KeyFits(key, kKeyWidth)) return;
  table_->SetStringData(kKey, index, key);
  table_->SetLongData(kSampleNumber, index, value);
}

int32_t Timeline::Add(int32_t sample_number) {
  const std::string key = std::to_string(sample_number);
  // Ten characters fit; only samples below -999999999 do not, and a cut key would sort wrongly.
  if (!KeyFits(key, kKeyWidth)) return -1;
  if (table_->IndexSeek(kKey, key, FindFirstExact) >= 0) return -1;
  int32_t row = table_->IndexSeek(kKey, key, FindRightAfter);
  // No later point exists, so the new row goes one past the last index.
  if (row < 0) row = GetBounds() + 1;
  row = table_->InsertRows(row, 1);
  table_->SetStringData(kKey, row, key);
  table_->SetLongData(kSampleNumber, row, sample_number);
  return row;
}

void Timeline::Load(std::span<const int32_t> sample_numbers) {
  std::vector<int32_t> points;
  points.reserve(sample_numbers.size());
  for (const int32_t s : sample_numbers) {
    if (KeyFits(std::to_string(s), kKeyWidth)) points.push_back(s);
  }
  std::sort(points.begin(), points.end());
  // std::unique drops only adjacent repeats, so the sort must come first: 5, 3, 5 becomes 3, 5.
  points.erase(std::unique(points.begin(), points.end()), points.end());
  table_->Clear();
  if (!points.empty()) table_->InsertRows(0, static_cast<int32_t>(points.size()));
  for (size_t i = 0; i < points.size(); ++i) {
    const int32_t row = static_cast<int32_t>(i);
    table_->SetStringData(kKey, row, std::to_string(points[i]));
    table_->SetLongData(kSampleNumber, row, points[i]);
  }
}

int32_t Timeline::GetBounds() const { return table_->GetBounds(); }

void Timeline::Remove(int32_t index) {
  if (index < 0 || index > GetBounds()) return;
  table_->DeleteRows(index, 1);
}

int32_t Timeline::FindLeft(int32_t sample_number) const {
  return table_->IndexSeek(kKey, std::to_string(sample_number), FindLeftOrEqual);
}

int32_t Timeline::FindRight(int32_t sample_number) const {
  return table_->IndexSeek(kKey, std::to_string(sample_number), FindRightAfter);
}

std::shared_ptr<Timeline> Timeline::Clone() const {
  auto copy = std::make_shared<Timeline>();
  copy->table_ = table_->Clone();
  return copy;
}

std::string Timeline::UndoData() const { return TakeSnapshot(*table_); }

void Timeline::SetUndoData(std::string_view data) {
  RestoreSnapshot(*table_, data);
  Refresh.Raise();
}

}  // namespace VelkinData3
