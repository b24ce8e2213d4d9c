/*
 * Keeps a table of typed fields and rows in memory, with one current row and an optional ascending
 * sort. Fields are appended while the table is closed, Open() then admits rows, and Close() drops
 * fields and rows alike; Assign does the defining and filling in one step. Values set by field
 * name pass through Put, which converts them to the field's type, tests them with CheckFits and
 * stores them in the current row. Rows stay in rows_ in the order they were added; sorting only
 * rearranges the index list order_, which EnsureOrder rebuilds when a move needs it.
 */
#include "data_model/recordset.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numeric>

#include "platform/base/number_text.h"
#include "platform/base/text_codec.h"
#include "platform/base/vb_math.h"
#include "platform/base/velkin_error.h"

namespace VelkinData3 {
using velkin::VelkinError;
namespace err = velkin::err;

namespace {
constexpr char kSource[] = "VelkinData3.Recordset";

[[noreturn]] void Fail(int32_t number, const std::string& what) {
  throw VelkinError(number, kSource, what);
}

// Text to number as the original run time converts it: surrounding blanks allowed, the whole
// text must be a number.
bool ParseNumber(std::string_view text, double& out) {
  return velkin::text::ParseDouble(text, out);
}

// Returns -1, 0 or 1 as the order of two cells in a sort. Two integers or two dates compare as
// numbers. Other pairs without a null compare as text with ASCII case ignored, so "abc" equals
// "ABC" and the integer 10 sorts before the text "9".
int CompareValues(const RecordValue& a, const RecordValue& b) {
  if (a.index() != b.index()) {
    // Nulls first; an integer against text compares as text.
    if (std::holds_alternative<std::monostate>(a)) return -1;
    if (std::holds_alternative<std::monostate>(b)) return 1;
  }
  if (std::holds_alternative<int32_t>(a) && std::holds_alternative<int32_t>(b)) {
    const int32_t x = std::get<int32_t>(a), y = std::get<int32_t>(b);
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  if (std::holds_alternative<double>(a) && std::holds_alternative<double>(b)) {
    const double x = std::get<double>(a), y = std::get<double>(b);
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  // Both are null here, because a lone null has already returned above.
  if (std::holds_alternative<std::monostate>(a)) return 0;
  auto text = [](const RecordValue& v) {
    if (std::holds_alternative<int32_t>(v)) return std::to_string(std::get<int32_t>(v));
    if (std::holds_alternative<double>(v)) return std::to_string(std::get<double>(v));
    return std::get<std::string>(v);
  };
  const std::string x = velkin::text::ToLowerAscii(text(a));
  const std::string y = velkin::text::ToLowerAscii(text(b));
  return x < y ? -1 : (x > y ? 1 : 0);
}
}  // namespace

void Recordset::AppendField(std::string_view name, DataTypeEnum type, int32_t defined_size,
                            int32_t attributes) {
  if (open_) Fail(err::kInvalidCall, "Fields cannot be appended to an open recordset");
  if (name.empty()) Fail(err::kInvalidCall, "A field needs a name");
  if (type != adInteger && type != adDate && type != adVarChar && type != adLongVarChar) {
    Fail(err::kInvalidCall, "Unsupported field type " + std::to_string(type));
  }
  // FieldIndex ignores case, so Name and NAME count as duplicates; the second could never be
  // reached by name, as the search stops at the first match.
  if (FieldIndex(name) >= 0) Fail(err::kInvalidCall, "Duplicate field name: " + std::string(name));
  FieldInfo f;
  f.name = std::string(name);
  f.type = type;
  // The caller's size counts only for text. A negative one becomes 0, which leaves an adVarChar
  // field room for empty text alone.
  f.defined_size = type == adInteger ? 4 : type == adDate ? 8 : std::max<int32_t>(defined_size, 0);
  f.attributes = attributes;
  fields_.push_back(std::move(f));
}

void Recordset::Open() {
  if (open_) Fail(err::kInvalidCall, "The recordset is already open");
  open_ = true;
  rows_.clear();
  order_.clear();
  order_dirty_ = true;
  current_row_ = SIZE_MAX;
  position_ = 0;
}

void Recordset::Close() {
  if (!open_) Fail(err::kRecordsetClosed, "The recordset is closed");
  // The field definitions go too: after a Close, Open() alone gives a table without fields.
  fields_.clear();
  rows_.clear();
  order_.clear();
  sort_.clear();
  sort_columns_.clear();
  open_ = false;
  current_row_ = SIZE_MAX;
}

void Recordset::Assign(std::vector<FieldInfo> fields, std::vector<std::vector<RecordValue>> rows) {
  // Widths are checked for the whole table before anything is replaced, so a rejected table leaves
  // this one as it was.
  for (const auto& row : rows) {
    if (row.size() != fields.size()) Fail(err::kBadFileFormat, "Row width does not match fields");
  }
  fields_ = std::move(fields);
  rows_ = std::move(rows);
  open_ = true;
  sort_.clear();
  sort_columns_.clear();
  order_dirty_ = true;
  EnsureOrder();
  // Set after EnsureOrder, which may have derived position_ from a current_row_ that belonged to
  // the replaced rows.
  position_ = 0;
  current_row_ = order_.empty() ? SIZE_MAX : order_[0];
}

int32_t Recordset::FieldIndex(std::string_view field) const {
  for (size_t i = 0; i < fields_.size(); ++i) {
    if (velkin::text::EqualsIgnoreCase(fields_[i].name, field)) return static_cast<int32_t>(i);
  }
  return -1;
}

bool Recordset::FieldExists(std::string_view field) const { return FieldIndex(field) >= 0; }

size_t Recordset::CheckedField(std::string_view field) const {
  if (!open_) Fail(err::kRecordsetClosed, "The recordset is closed");
  const int32_t i = FieldIndex(field);
  if (i < 0) Fail(err::kItemNotFound, "Item cannot be found in the collection: " + std::string(field));
  return static_cast<size_t>(i);
}

// Gives an index into rows_, not into order_. SIZE_MAX stands for no current row: the state of a
// freshly opened empty table and of one moved past its last row.
size_t Recordset::CurrentRow() const {
  if (!open_) Fail(err::kRecordsetClosed, "The recordset is closed");
  if (current_row_ == SIZE_MAX) Fail(err::kNoCurrentRecord, "Either BOF or EOF is True");
  return current_row_;
}

void Recordset::AddNew() {
  if (!open_) Fail(err::kRecordsetClosed, "The recordset is closed");
  // The cells of the new row start as null, since a RecordValue built without a value holds
  // std::monostate. The row becomes current, so the SetValue calls that follow fill it.
  rows_.emplace_back(fields_.size());
  current_row_ = rows_.size() - 1;
  order_dirty_ = true;
}

void Recordset::AppendRow(std::vector<RecordValue> values) {
  if (!open_) Fail(err::kRecordsetClosed, "The recordset is closed");
  if (values.size() != fields_.size()) Fail(err::kInvalidCall, "Row width does not match fields");
  // The values are checked before the row is stored, so a misfit adds nothing and leaves the
  // current row where it was.
  for (size_t c = 0; c < values.size(); ++c) CheckFits(fields_[c], values[c]);
  rows_.push_back(std::move(values));
  current_row_ = rows_.size() - 1;
  order_dirty_ = true;
}

// Null passes for every type. adVarChar counts bytes against defined_size, so with a size of 100 a
// text of 100 bytes fits and one of 101 is refused; adLongVarChar has no limit.
void Recordset::CheckFits(const FieldInfo& f, const RecordValue& v) const {
  if (f.type == adDate) {
    if (std::holds_alternative<std::string>(v) || std::holds_alternative<int32_t>(v)) {
      Fail(err::kDataValueOutOfRange, "Field " + f.name + " takes dates");
    }
  } else if (std::holds_alternative<double>(v)) {
    Fail(err::kDataValueOutOfRange, "Field " + f.name + " does not take dates");
  } else if (f.type == adInteger) {
    if (std::holds_alternative<std::string>(v)) {
      Fail(err::kDataValueOutOfRange, "Field " + f.name + " takes whole numbers");
    }
  } else if (f.type == adVarChar && std::holds_alternative<std::string>(v) &&
             std::get<std::string>(v).size() > static_cast<size_t>(f.defined_size)) {
    Fail(err::kDataValueOutOfRange, "Text too long for field " + f.name + " (at most " +
                                        std::to_string(f.defined_size) + " characters)");
  }
}

void Recordset::Put(std::string_view field, RecordValue value) {
  const size_t c = CheckedField(field);
  const size_t r = CurrentRow();
  const FieldInfo& f = fields_[c];
  // Convert as the original run time would before checking the fit.
  if (f.type == adInteger && std::holds_alternative<std::string>(value)) {
    double d;
    if (!ParseNumber(std::get<std::string>(value), d)) {
      Fail(err::kDataValueOutOfRange, "Field " + f.name + " takes whole numbers");
    }
    try {
      value = velkin::vb::CLng(d);
    } catch (const VelkinError&) {
      Fail(err::kDataValueOutOfRange, "Value out of range for field " + f.name);
    }
  } else if (f.type == adDate && std::holds_alternative<int32_t>(value)) {
    // A whole number in a date field is a day count without a time of day: 2 is stored as 2.0.
    value = static_cast<double>(std::get<int32_t>(value));
  } else if (f.type != adInteger && std::holds_alternative<int32_t>(value)) {
    value = std::to_string(std::get<int32_t>(value));
  }
  CheckFits(f, value);
  rows_[r][c] = std::move(value);
  // Only a change to a sort key can alter the visiting order. The current row stays the same, and
  // EnsureOrder finds its new place at the next move.
  if (std::find(sort_columns_.begin(), sort_columns_.end(), c) != sort_columns_.end()) {
    order_dirty_ = true;
  }
}

void Recordset::SetValue(std::string_view field, int32_t value) { Put(field, value); }
void Recordset::SetValue(std::string_view field, std::string_view value) {
  Put(field, std::string(value));
}
void Recordset::SetValue(std::string_view field, std::string&& value) {
  Put(field, std::move(value));
}
void Recordset::SetValue(std::string_view field, double value) {
  const size_t c = CheckedField(field);
  if (fields_[c].type == adDate) {
    Put(field, value);
    return;
  }
  if (fields_[c].type == adInteger) {
    try {
      Put(field, velkin::vb::CLng(value));
    } catch (const VelkinError& e) {
      // CLng runs before Put is entered, so its overflow is turned here into the error Put gives
      // for out-of-range text. Other errors, such as having no current row, go on unchanged.
      if (e.number() == err::kOverflow) {
        Fail(err::kDataValueOutOfRange, "Value out of range for field " + fields_[c].name);
      }
      throw;
    }
    return;
  }
  Put(field, velkin::text::FormatDouble(value, 15));
}
void Recordset::SetNull(std::string_view field) { Put(field, std::monostate{}); }

int32_t Recordset::GetLong(std::string_view field) const { return GetLongAt(CheckedField(field)); }

int32_t Recordset::GetLongAt(size_t c) const {
  // A closed table is caught too: by this test when it has no fields, otherwise by CurrentRow.
  if (c >= fields_.size()) Fail(err::kItemNotFound, "Item cannot be found in the collection");
  const RecordValue& v = rows_[CurrentRow()][c];
  if (std::holds_alternative<int32_t>(v)) return std::get<int32_t>(v);
  if (std::holds_alternative<std::monostate>(v)) return 0;
  if (std::holds_alternative<double>(v)) return velkin::vb::CLng(std::get<double>(v));
  const std::string& s = std::get<std::string>(v);
  double d;
  // Text that cannot be parsed is a type mismatch, except that empty text reads as 0, just as null
  // does.
  if (!ParseNumber(s, d)) {
    if (s.empty()) return 0;
    Fail(err::kTypeMismatch, "Type mismatch reading field " + fields_[c].name);
  }
  return velkin::vb::CLng(d);
}

double Recordset::GetDouble(std::string_view field) const {
  const size_t c = CheckedField(field);
  const RecordValue& v = rows_[CurrentRow()][c];
  if (std::holds_alternative<int32_t>(v)) return std::get<int32_t>(v);
  if (std::holds_alternative<std::monostate>(v)) return 0;
  if (std::holds_alternative<double>(v)) return std::get<double>(v);
  const std::string& s = std::get<std::string>(v);
  double d;
  if (!ParseNumber(s, d)) {
    if (s.empty()) return 0;
    Fail(err::kTypeMismatch, "Type mismatch reading field " + fields_[c].name);
  }
  return d;
}

std::string Recordset::GetString(std::string_view field) const {
  const size_t c = CheckedField(field);
  const RecordValue& v = rows_[CurrentRow()][c];
  if (std::holds_alternative<int32_t>(v)) return std::to_string(std::get<int32_t>(v));
  if (std::holds_alternative<std::monostate>(v)) return {};
  if (std::holds_alternative<double>(v)) {
    char buf[64];
    // Fifteen significant digits with sign, point and exponent take at most 22 characters, so the
    // buffer cannot overflow.
    std::snprintf(buf, sizeof buf, "%.15g", std::get<double>(v));
    return buf;
  }
  return std::get<std::string>(v);
}

bool Recordset::IsNull(std::string_view field) const {
  const size_t c = CheckedField(field);
  // Tells a null apart from a stored 0 or empty text, which the getters return alike.
  return std::holds_alternative<std::monostate>(rows_[CurrentRow()][c]);
}

// Rebuilds order_ from scratch: row indexes counted up from 0, then sorted if there are sort
// columns. With one key column holding 30, 10, 20 the order becomes 1, 2, 0, and if row 0 is
// current, position_ becomes 2. It can be const because order_ and position_ are mutable and
// follow from the rows, the sort columns and the current row.
void Recordset::EnsureOrder() const {
  if (!order_dirty_ && order_.size() == rows_.size()) return;
  order_.resize(rows_.size());
  std::iota(order_.begin(), order_.end(), size_t{0});
  if (!sort_columns_.empty()) {
    // The first column that differs decides. The stable sort keeps rows with equal keys in the
    // order they were added.
    std::stable_sort(order_.begin(), order_.end(), [&](size_t a, size_t b) {
      for (const size_t c : sort_columns_) {
        const int r = CompareValues(rows_[a][c], rows_[b][c]);
        if (r != 0) return r < 0;
      }
      return false;
    });
  }
  order_dirty_ = false;
  if (current_row_ != SIZE_MAX) {
    position_ = static_cast<size_t>(std::find(order_.begin(), order_.end(), current_row_) - order_.begin());
  }
}

void Recordset::MoveFirst() {
  if (!open_) Fail(err::kRecordsetClosed, "The recordset is closed");
  EnsureOrder();
  position_ = 0;
  current_row_ = order_.empty() ? SIZE_MAX : order_[0];
}

void Recordset::MoveNext() {
  CurrentRow();  // at the end there is nothing to move past
  // Must run before the step: after AddNew or a changed sort key position_ is stale, and this sets
  // it to where the current row now stands.
  EnsureOrder();
  ++position_;
  current_row_ = position_ < order_.size() ? order_[position_] : SIZE_MAX;
}

bool Recordset::Eof() const {
  if (!open_) Fail(err::kRecordsetClosed, "The recordset is closed");
  return current_row_ == SIZE_MAX;
}

int32_t Recordset::RecordCount() const {
  if (!open_) Fail(err::kRecordsetClosed, "The recordset is closed");
  return static_cast<int32_t>(rows_.size());
}

void Recordset::SetSort(std::string_view fields) {
  if (!open_) Fail(err::kRecordsetClosed, "The recordset is closed");
  std::vector<size_t> columns;
  size_t start = 0;
  const std::string list(fields);
  // The bound is inclusive so that an empty list or a trailing comma takes one more pass, whose
  // blank name is dropped. An empty list therefore clears the sort and restores the order of
  // adding.
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    std::string name = list.substr(start, comma - start);
    name.erase(0, name.find_first_not_of(" \t"));
    name.erase(name.find_last_not_of(" \t") + 1);
    // "Name ASC" is ascending too; descending is not used by the suite.
    const std::string upper = velkin::text::ToUpperAscii(name);
    // For "Name ASC, Id" the first piece loses its last four characters and leaves Name; the
    // second is just trimmed to Id.
    if (upper.size() > 4 && upper.ends_with(" ASC")) name.erase(name.size() - 4);
    if (!name.empty()) columns.push_back(CheckedField(name));
    start = comma + 1;
  }
  // The members change only after every name has been resolved, so an unknown field throws and
  // leaves the old sort in force.
  sort_ = list;
  sort_columns_ = std::move(columns);
  order_dirty_ = true;
  MoveFirst();
}

void Recordset::SetFilter(int32_t filter) {
  if (filter != 0) Fail(err::kInvalidCall, "Only the empty filter is supported");
}

void Recordset::SetOptimize(std::string_view field, bool optimize) {
  fields_[CheckedField(field)].optimize = optimize;
}

}  // namespace VelkinData3
