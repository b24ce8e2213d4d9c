#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velkin::app {
class FileReplacer;
}

namespace VelkinData3 {

// Field types the suite uses, numbered as the recordset format numbers them.
enum DataTypeEnum : int32_t { adInteger = 3, adDate = 7, adVarChar = 200, adLongVarChar = 201 };
inline constexpr int32_t adUseClient = 3;
inline constexpr int32_t adPersistADTG = 0;
inline constexpr int32_t adFldDefaultAttributes = -1;

// One cell: null (never set), a 32-bit integer, 8-bit text (one char per byte, any byte) or a
// date (an OLE date: days since 30 December 1899, the time of day as the fraction).
using RecordValue = std::variant<std::monostate, int32_t, std::string, double>;

struct FieldInfo {
  std::string name;
  DataTypeEnum type = adInteger;
  int32_t defined_size = 4;  // characters for text fields, 4 for integers, 8 for dates
  int32_t attributes = adFldDefaultAttributes;
  bool optimize = false;  // an index hint only
};

// A disconnected, in-memory table of named fields and rows (the subset of the recordset
// interface the suite uses), persisted as ADTG by Open(path) and Save. Field names match
// ignoring case. A row added by AddNew is complete at once; there is no separate update step.
class Recordset {
 public:
  Recordset() = default;

  // Definition, before Open.
  void AppendField(std::string_view name, DataTypeEnum type, int32_t defined_size,
                   int32_t attributes = adFldDefaultAttributes);
  // Opens the table with the appended fields and no rows.
  void Open();
  // Opens a saved ADTG file: fields, values and row order as saved; current row is the first.
  void Open(const std::filesystem::path& path);
  // Writes definitions and all rows as one ADTG file. The target must not exist.
  void Save(const std::filesystem::path& path, int32_t persist_format = adPersistADTG) const;
  // The same file written into `out`, which the caller commits; `path` names it in errors.
  void SaveTo(velkin::app::FileReplacer& out, const std::filesystem::path& path) const;
  void Close();
  bool IsOpen() const { return open_; }

  // Rows.
  void AddNew();
  void SetValue(std::string_view field, int32_t value);
  void SetValue(std::string_view field, std::string_view value);
  void SetValue(std::string_view field, std::string&& value);  // takes the text without a copy
  void SetValue(std::string_view field, const char* value) { SetValue(field, std::string_view(value)); }
  void SetValue(std::string_view field, double value);
  void SetNull(std::string_view field);

  int32_t GetLong(std::string_view field) const;
  // GetLong by field position (FieldIndex), for loops over many fields.
  int32_t GetLongAt(size_t column) const;
  double GetDouble(std::string_view field) const;
  std::string GetString(std::string_view field) const;
  bool IsNull(std::string_view field) const;

  bool FieldExists(std::string_view field) const;
  int32_t FieldIndex(std::string_view field) const;  // -1 when there is no such field

  void MoveFirst();
  void MoveNext();
  bool Eof() const;
  int32_t RecordCount() const;

  // Comma-separated field names, ascending; rows added later are placed by it too.
  void SetSort(std::string_view fields);
  const std::string& Sort() const { return sort_; }
  // Only "no filter" (0) is supported.
  void SetFilter(int32_t filter);
  void SetOptimize(std::string_view field, bool optimize);

  // Raw access for the file codec and for copying tables.
  const std::vector<FieldInfo>& Fields() const { return fields_; }
  size_t RowCount() const { return rows_.size(); }
  const RecordValue& Cell(size_t row, size_t column) const { return rows_[row][column]; }
  // Appends a complete row (one value per field, already checked to fit).
  void AppendRow(std::vector<RecordValue> values);
  // Defines the fields and rows in one step, as a reader does; the table is open afterwards.
  void Assign(std::vector<FieldInfo> fields, std::vector<std::vector<RecordValue>> rows);

 private:
  size_t CheckedField(std::string_view field) const;
  size_t CurrentRow() const;  // throws when there is no current row
  void CheckFits(const FieldInfo& f, const RecordValue& v) const;
  void Put(std::string_view field, RecordValue value);
  void EnsureOrder() const;

  std::vector<FieldInfo> fields_;
  std::vector<std::vector<RecordValue>> rows_;
  bool open_ = false;
  std::string sort_;
  std::vector<size_t> sort_columns_;
  // Visiting order: indexes into rows_. Rebuilt lazily when rows or sort keys change.
  mutable std::vector<size_t> order_;
  mutable bool order_dirty_ = false;
  mutable size_t position_ = 0;       // index into order_
  mutable size_t current_row_ = SIZE_MAX;  // the row in rows_ that position_ names
};

}  // namespace VelkinData3
