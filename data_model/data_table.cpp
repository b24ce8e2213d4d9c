/*
 * Keeps fixed-width rows in one growable byte block and finds rows by numeric keys stored as text.
 * SetupTable fixes the column layout, SetUsedSize then governs how many bytes are in use, and the
 * cell accessors work straight on the block. IndexSeek parses the wanted key once and
 * binary-searches the rows, comparing against a numeric copy of the key column where there is one
 * and against the cell text otherwise. Code that moves or writes rows must therefore update, mark
 * or drop those copies, and the key column must already be sorted for a seek to mean anything.
 */
#include "data_model/data_table.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "platform/base/large_block.h"
#include "platform/base/le_bytes.h"
#include "platform/base/text_codec.h"
#include "platform/base/velkin_error.h"

namespace VelkinData3 {
using velkin::VelkinError;
namespace err = velkin::err;

namespace {
constexpr char kSource[] = "VelkinData3.DataTable";
// Must not be less than kCopyFields: CompareCopy and SameKey read ParsedKey::first directly for as
// many fields as a copy holds.
constexpr int kInlineFields = 8;

[[noreturn]] void TypeMismatch() { throw VelkinError(err::kTypeMismatch, kSource, "Type mismatch"); }
[[noreturn]] void Overflow() { throw VelkinError(err::kOverflow, kSource, "Overflow"); }
[[noreturn]] void OutOfRange() {
  throw VelkinError(err::kSubscriptOutOfRange, kSource, "Subscript out of range");
}

// Parses one decimal key field (optional '-', digits). Anything else is a type mismatch.
template <typename Char>
int32_t ParseField(const Char* p, size_t n) {
  size_t i = 0;
  bool negative = false;
  if (i < n && p[i] == '-') {
    negative = true;
    ++i;
  } else if (i < n && p[i] == '+') {
    ++i;
  }
  // An empty field or a lone sign ends up here, so "1,,2" and "-" are both type mismatches.
  if (i == n) TypeMismatch();
  int64_t v = 0;
  for (; i < n; ++i) {
    const auto c = p[i];
    if (c < '0' || c > '9') TypeMismatch();
    v = v * 10 + (c - '0');
    // Checked after each digit so the 64-bit sum cannot overflow on long input. The limit is one
    // above the int32 maximum because "-2147483648" passes through 2147483648 before it is
    // negated; without the sign the check after the loop rejects that value.
    if (v > static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1) Overflow();
  }
  if (negative) v = -v;
  if (v > std::numeric_limits<int32_t>::max() || v < std::numeric_limits<int32_t>::min()) Overflow();
  return static_cast<int32_t>(v);
}

// Calls fn(field_index, value) for each ","-separated field; returns the field count.
template <typename Char, typename Fn>
int ForEachField(const Char* p, size_t n, Fn&& fn) {
  // An empty key has no fields, rather than one empty field that ParseField would reject.
  if (n == 0) return 0;
  int index = 0;
  size_t start = 0;
  // Running to i == n makes the end of the text close the last field as a comma would. "5,"
  // therefore yields a second, empty field, which throws.
  for (size_t i = 0; i <= n; ++i) {
    if (i == n || p[i] == ',') {
      // When fn returns false the remaining fields are not parsed, so errors in them go unnoticed.
      if (!fn(index, ParseField(p + start, i - start))) return index + 1;
      ++index;
      start = i + 1;
    }
  }
  return index;
}

LargerString Order(int32_t a, int32_t b) {
  return a > b ? FirstKeyGreaterThan : (a < b ? FirstKeyLessThan : KeysAreIdentical);
}

void CopyFields(int32_t* to, const int32_t* from, int count) {
  // A copy whose rows are all blank has stride 0 and an empty vector, whose data() may be null;
  // the test keeps such pointers away from memcpy.
  if (count > 0) std::memcpy(to, from, sizeof(int32_t) * static_cast<size_t>(count));
}

// Trimmed view of a UTF-16 cell: leading and trailing U+0020 only.
std::u16string_view TrimSpaces(std::u16string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] == u' ') ++b;
  while (e > b && s[e - 1] == u' ') --e;
  return s.substr(b, e - b);
}
}  // namespace

// A key parsed once per seek, without allocating for the keys of the data model (up to eight
// fields). Only digits, signs and commas parse, so its text is ASCII.
struct DataTable::ParsedKey {
  // A view, not a copy: the caller's key must outlive this object, since SameKey compares against
  // it.
  std::string_view text;
  int32_t first[kInlineFields];
  std::vector<int32_t> more;
  int count = 0;
  bool canonical = false;  // the text is the numbers as to_chars writes them
  explicit ParsedKey(std::string_view key) : text(key) {
    count = ForEachField(key.data(), key.size(), [&](int i, int32_t v) {
      if (i < kInlineFields) {
        first[i] = v;
      } else {
        more.push_back(v);
      }
      return true;
    });
    // Well formed by now: only signs, digits and commas.
    canonical = true;
    // Looks for spellings that differ from the plain number: "+5", "-0", "-05" and "007" clear the
    // flag, while "0,12,-3" keeps it. SameKey relies on this to replace a text comparison with a
    // numeric one.
    for (size_t i = 0; i < key.size(); ++i) {
      const bool field_start = i == 0 || key[i - 1] == ',';
      if (key[i] == '+' || (key[i] == '-' && i + 1 < key.size() && key[i + 1] == '0')) {
        canonical = false;
      } else if (key[i] == '0' && field_start && i + 1 < key.size() && key[i + 1] != ',') {
        canonical = false;
      }
    }
  }
  int32_t Field(int i) const { return i < kInlineFields ? first[i] : more[i - kInlineFields]; }
};

DataTable::~DataTable() { ReleaseBlock(); }

void DataTable::ReleaseBlock() {
  velkin::memory::LargeBlock block{block_, block_size_, block_mapped_};
  velkin::memory::FreeLargeBlock(block);
  // Without a block and with size 0, the next SetUsedSize to a nonzero size allocates afresh.
  block_ = nullptr;
  block_size_ = 0;
  block_mapped_ = false;
}

void DataTable::ResizeBlock(size_t size) {
  velkin::memory::LargeBlock block{block_, block_size_, block_mapped_};
  // used_ still holds the byte count from before the change, because SetUsedSize stores the new
  // one after this returns. The members are replaced only once the resize has succeeded.
  if (!velkin::memory::ResizeLargeBlock(block, size, static_cast<size_t>(used_))) {
    throw VelkinError(err::kOutOfMemory, kSource, "Out of memory");
  }
  block_ = block.data;
  block_size_ = block.size;
  block_mapped_ = block.mapped;
}

// Removes the rows, the key copies and any reservation, but keeps the column layout and page size,
// so rows can be inserted again without SetupTable.
void DataTable::Clear() {
  DropKeyCopies();
  ReleaseBlock();
  reserved_ = 0;
  capacity_ = 0;
  used_ = 0;
}

TableDataType DataTable::ColumnType(int32_t column) const {
  if (column < 0 || column >= static_cast<int32_t>(types_.size())) OutOfRange();
  return types_[column];
}

int32_t DataTable::LastColumnNumber() const {
  if (widths_.empty()) OutOfRange();
  return static_cast<int32_t>(widths_.size()) - 1;
}

void DataTable::SetupTable(std::span<const int32_t> column_widths,
                           std::span<const TableDataType> column_types, int32_t page_size) {
  Clear();
  widths_.clear();
  offsets_.clear();
  types_.clear();
  blank_row_.clear();
  row_width_ = 0;
  page_size_ = page_size > 0 ? page_size : kDefaultPageSize;
  // Too few types leaves a table without columns: row_width_ stays 0, so inserts do nothing and
  // cell reads give 0 or an empty string.
  if (column_types.size() < column_widths.size()) return;
  int64_t offset = 0;
  for (size_t c = 0; c < column_widths.size(); ++c) {
    if (column_widths[c] < 0) OutOfRange();
    widths_.push_back(column_widths[c]);
    // Each column starts where the previous one ends: widths 4, 20 and 4 give offsets 0, 4 and 24
    // and a row width of 28.
    offsets_.push_back(static_cast<int32_t>(offset));
    types_.push_back(column_types[c]);
    offset += column_widths[c];
    if (offset > std::numeric_limits<int32_t>::max()) Overflow();
  }
  // Set after every column has passed its checks. A throw in the loop leaves it at 0, and
  // CellInRange then refuses every cell.
  row_width_ = static_cast<int32_t>(offset);
  // What SetStringData(c, row, {}) writes into each text cell of a zeroed row.
  blank_row_.assign(static_cast<size_t>(row_width_), 0);
  for (size_t c = 0; c < types_.size(); ++c) {
    if (types_[c] != dataUnicodeString) continue;
    uint8_t* p = blank_row_.data() + offsets_[c];
    // A UTF-16 space is the bytes 20 00, and the high bytes are already zero. An odd width leaves
    // one byte over, which is also set to 0x20: width 5 becomes 20 00 20 00 20. The setters pad
    // the same way, and the two must agree.
    for (int32_t i = 0; i + 1 < widths_[c]; i += 2) p[i] = 0x20;
    if (widths_[c] % 2) p[widths_[c] - 1] = 0x20;
  }
}

// Sets the bytes in use, resizing the block when needed. Any pointer into the block may be stale
// afterwards, and bytes added at the end are not initialised. The limit checks come before any
// change, so an overflow leaves the table as it was.
void DataTable::SetUsedSize(int64_t new_used) {
  if (new_used < 0 || new_used > std::numeric_limits<int32_t>::max()) Overflow();
  // Emptying the table goes through Clear, so it also frees the block and forgets the key copies
  // and the reservation.
  if (new_used == 0) {
    Clear();
    return;
  }
  // Whole pages in use plus two: with a page size of 65535, 100000 bytes give 65535 * (1 + 2) =
  // 196605.
  const int64_t capacity =
      static_cast<int64_t>(page_size_) * (new_used / page_size_ + 2);
  if (capacity > std::numeric_limits<int32_t>::max()) Overflow();
  const auto want = static_cast<size_t>(new_used);
  const bool grow = block_size_ < want;
  // Gives memory back when the block is more than four times the page-rule size, unless the rows
  // still fit in what Reserve asked for. The wide margin keeps alternating inserts and deletes
  // from resizing each time.
  const bool shrink = block_size_ > 4 * static_cast<size_t>(capacity) && want > reserved_;
  if (!block_ || grow || shrink) {
    size_t size = static_cast<size_t>(capacity);
    // A growing block gains at least half its size, while a first allocation takes just the
    // page-rule size.
    if (grow && block_) size = std::max(size, block_size_ + block_size_ / 2);
    ResizeBlock(size);
  }
  capacity_ = static_cast<int32_t>(capacity);
  used_ = static_cast<int32_t>(new_used);
}

// row <= GetBounds() without its division: this runs for every cell read or written.
bool DataTable::CellInRange(int32_t column, int32_t row) const {
  // The product is taken in 64 bits, so a large row number cannot wrap around and pass. Bytes at
  // the end that do not fill a whole row belong to no row.
  return column >= 0 && column < static_cast<int32_t>(widths_.size()) && row >= 0 &&
         row_width_ > 0 && (static_cast<int64_t>(row) + 1) * row_width_ <= used_;
}

// Does no range check; callers test CellInRange or stay within GetBounds. The pointer holds until
// the block is next resized or freed.
uint8_t* DataTable::Cell(int32_t column, int32_t row) const {
  return block_ + static_cast<size_t>(row) * row_width_ + offsets_[column];
}

int32_t DataTable::LongData(int32_t column, int32_t row) const {
  // Checks the width, not the column type, so a text cell of four bytes or more can be read as a
  // number. A result of 0 may mean a stored 0 or a cell out of range.
  if (!CellInRange(column, row) || widths_[column] < 4) return 0;
  return velkin::le::GetI32(Cell(column, row));
}

void DataTable::SetLongData(int32_t column, int32_t row, int32_t value) {
  if (!CellInRange(column, row) || widths_[column] < 4) return;
  velkin::le::PutI32(Cell(column, row), value);
  if (!key_copies_.empty()) KeyCellWritten(column, row);  // a text cell written as a long
}

std::u16string DataTable::StringDataW(int32_t column, int32_t row) const {
  if (!CellInRange(column, row)) return {};
  const uint8_t* p = Cell(column, row);
  const int32_t units = widths_[column] / 2;
  std::u16string s(static_cast<size_t>(units), u' ');
  for (int32_t i = 0; i < units; ++i) s[i] = static_cast<char16_t>(velkin::le::GetU16(p + 2 * i));
  // Blanks are trimmed at both ends, so leading spaces in a stored value do not come back.
  return std::u16string(TrimSpaces(s));
}

void DataTable::SetStringDataW(int32_t column, int32_t row, std::u16string_view value) {
  if (!CellInRange(column, row)) return;
  uint8_t* p = Cell(column, row);
  const int32_t width = widths_[column];
  const int32_t units = width / 2;
  int32_t i = 0;
  // A value longer than the cell is cut at its width without an error, and a shorter one is padded
  // by the next loop.
  for (; i < units && i < static_cast<int32_t>(value.size()); ++i) velkin::le::PutU16(p + 2 * i, value[i]);
  for (; i < units; ++i) velkin::le::PutU16(p + 2 * i, u' ');
  if (width % 2) p[width - 1] = 0x20;
  if (!key_copies_.empty()) KeyCellWritten(column, row);
}

std::string DataTable::StringData(int32_t column, int32_t row) const {
  return velkin::text::Utf16ToUtf8(StringDataW(column, row));
}

void DataTable::SetStringData(int32_t column, int32_t row, std::string_view utf8) {
  if (!CellInRange(column, row)) return;
  bool ascii = true;
  for (const char c : utf8) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  // Only ASCII maps one byte to one UTF-16 unit; other text is converted first, and SetStringDataW
  // then updates the key copy itself.
  if (!ascii) {
    SetStringDataW(column, row, velkin::text::Utf8ToUtf16(utf8));
    return;
  }
  // Fast path for keys and plain names: no intermediate string.
  uint8_t* p = Cell(column, row);
  const int32_t width = widths_[column];
  const int32_t units = width / 2;
  int32_t i = 0;
  for (; i < units && i < static_cast<int32_t>(utf8.size()); ++i) {
    p[2 * i] = static_cast<uint8_t>(utf8[i]);
    p[2 * i + 1] = 0;
  }
  for (; i < units; ++i) {
    p[2 * i] = 0x20;
    p[2 * i + 1] = 0;
  }
  if (width % 2) p[width - 1] = 0x20;
  // Must follow the writes above, because the copy is refreshed by parsing the cell again.
  if (!key_copies_.empty()) KeyCellWritten(column, row);
}

// Returns the index of the first new row. A position past the end is pulled back to append, and
// the same clamped position is returned when there is nothing to insert; a negative one returns 0
// and changes nothing.
int32_t DataTable::InsertRows(int32_t row, int32_t number_to_insert) {
  if (row < 0) return 0;
  if (number_to_insert <= 0 || row_width_ == 0) return row > GetBounds() + 1 ? GetBounds() + 1 : row;
  const int32_t last = GetBounds();
  if (row > last + 1) row = last + 1;
  const int64_t added = static_cast<int64_t>(number_to_insert) * row_width_;
  const int32_t old_used = used_;
  // Rows waiting to be read again are recorded by their present numbers, so they must be settled
  // before the shift renumbers them.
  ReadWrittenRows();
  SetUsedSize(static_cast<int64_t>(used_) + added);
  // Computed after SetUsedSize, which may have moved the block.
  uint8_t* at = block_ + static_cast<size_t>(row) * row_width_;
  if (row <= last) {
    std::memmove(at + added, at, static_cast<size_t>(old_used) - static_cast<size_t>(row) * row_width_);
  }
  // New rows start as 0 in long cells and blank text cells, never stale bytes.
  for (int32_t r = 0; r < number_to_insert; ++r) {
    std::memcpy(at + static_cast<size_t>(r) * row_width_, blank_row_.data(), blank_row_.size());
  }
  std::vector<KeyCopy> copies;
  // While they are being changed the copies live in a local vector. If memory runs out halfway
  // they are simply discarded, and no copy that disagrees with the rows stays behind.
  copies.swap(key_copies_);  // blanked below in the copies at once, not cell by cell
  try {
    for (KeyCopy& k : copies) {
      const auto n = static_cast<size_t>(number_to_insert);
      k.fields.insert(k.fields.begin() + static_cast<ptrdiff_t>(row) * k.stride,
                      n * static_cast<size_t>(k.stride), 0);
      k.shape.insert(k.shape.begin() + row, n, kCanonical);  // a blank key: no fields
      // A blank row counts as odd unless the stride is 0, where having no fields is the usual
      // shape.
      if (k.Usual() != kCanonical) k.odd += number_to_insert;
    }
    copies.swap(key_copies_);
  } catch (const std::bad_alloc&) {
    // Rebuilt by the next seek.
  }
  return row;
}

// The count is a total from row 0, not an addition to the present rows, and a later call replaces
// the earlier figure. It changes no row and does not affect MemoryUsed.
void DataTable::Reserve(int32_t rows) {
  if (rows <= 0 || row_width_ <= 0) return;
  const int64_t bytes = static_cast<int64_t>(rows) * row_width_;
  if (bytes > std::numeric_limits<int32_t>::max()) Overflow();
  reserved_ = static_cast<size_t>(bytes);
  if (block_size_ < reserved_) ResizeBlock(reserved_);
}

void DataTable::SetRowCountForRewrite(int32_t rows) {
  if (rows < 0) OutOfRange();
  DropKeyCopies();  // every row is written again
  SetUsedSize(static_cast<int64_t>(rows) * row_width_);
}

// With four rows and at = {1, 3}, row 3 moves to 5 and row 4 is opened, then rows 1 and 2 move to
// 2 and 3 and row 1 is opened; row 0 stays. `placed` must not seek in this table, as a key copy
// built midway would not follow the remaining moves.
void DataTable::OpenRows(std::span<const int32_t> at,
                         const std::function<void(int32_t, int32_t)>& placed) {
  if (at.empty() || row_width_ == 0) return;
  const auto old_rows = static_cast<size_t>(RowCount());
  const auto width = static_cast<size_t>(row_width_);
  DropKeyCopies();  // most rows move
  SetUsedSize(static_cast<int64_t>(old_rows + at.size()) * row_width_);
  // Moved a piece at a time, small enough to stay in cache for `placed`.
  const size_t piece = std::max<size_t>(1, (size_t{256} << 10) / width);
  auto settle = [&](size_t first, size_t end) {
    if (placed) placed(static_cast<int32_t>(first), static_cast<int32_t>(end));
  };
  // From the end down, each stretch of rows moves once, past the rows opened before it; its
  // top piece first, so no piece lands on rows still to move.
  size_t from_end = old_rows, to_end = old_rows + at.size();
  for (size_t k = at.size(); k-- > 0;) {
    // Clamping to the range 0 to from_end keeps a position that is negative or out of order from
    // reaching rows already moved.
    const size_t first = std::min(static_cast<size_t>(std::max(at[k], 0)), from_end);
    // The number of rows still to be opened, k + 1, which is how far this stretch has to travel.
    const size_t shift = to_end - from_end;
    for (size_t end = from_end; end > first;) {
      const size_t begin = end - first > piece ? end - piece : first;
      // Source and target overlap when the shift is smaller than the piece, hence memmove.
      std::memmove(block_ + (begin + shift) * width, block_ + begin * width, (end - begin) * width);
      settle(begin + shift, end + shift);
      end = begin;
    }
    to_end = first + shift - 1;  // the row opened
    settle(to_end, to_end + 1);
    from_end = first;
  }
  if (!placed) return;
  // Nothing moves here; these calls keep the promise that `placed` hears of every row.
  for (size_t end = from_end; end > 0;) {  // the rows before the first opened one stay
    const size_t begin = end > piece ? end - piece : 0;
    settle(begin, end);
    end = begin;
  }
}

void DataTable::DeleteRows(int32_t row, int32_t number_to_delete) {
  const int32_t last = GetBounds();
  if (row < 0 || row > last || number_to_delete <= 0) return;
  const int32_t count = last + 1;
  // As in InsertRows, pending rows must be read while their numbers are still valid.
  ReadWrittenRows();
  int32_t new_count;
  // Rows remain after the deleted stretch, so they slide down over it: deleting 3 of 10 rows at
  // row 4 moves rows 7 to 9 to 4 to 6. Otherwise the count is cut to what exists, and deleting 5
  // at row 8 leaves 8 rows.
  if (static_cast<int64_t>(row) + number_to_delete - 1 < last) {
    uint8_t* at = block_ + static_cast<size_t>(row) * row_width_;
    const size_t gap = static_cast<size_t>(number_to_delete) * row_width_;
    std::memmove(at, at + gap, static_cast<size_t>(count - row - number_to_delete) * row_width_);
    new_count = count - number_to_delete;
  } else {
    new_count = row;
  }
  try {
    SetUsedSize(static_cast<int64_t>(new_count) * row_width_);
  } catch (...) {
    // The bytes may have shifted already while the copies have not, so they can no longer be
    // matched up.
    DropKeyCopies();
    throw;
  }
  const int32_t end = row + (count - new_count);
  for (KeyCopy& k : key_copies_) {  // none left when the table was emptied
    // The odd rows must be counted before their shapes are erased; with none odd there is nothing
    // to subtract. The stride is left as it is even if the widest key was deleted.
    if (k.odd > 0) {
      for (int32_t r = row; r < end; ++r) k.odd -= k.shape[static_cast<size_t>(r)] != k.Usual();
    }
    k.fields.erase(k.fields.begin() + static_cast<ptrdiff_t>(row) * k.stride,
                   k.fields.begin() + static_cast<ptrdiff_t>(end) * k.stride);
    k.shape.erase(k.shape.begin() + row, k.shape.begin() + end);
  }
}

// Index of the last row, or -1 for an empty table; RowCount gives the number of rows.
int32_t DataTable::GetBounds() const {
  if (row_width_ <= 0 || used_ <= 0) return -1;
  return used_ / row_width_ - 1;
}

std::unique_ptr<DataTable> DataTable::Clone() const {
  auto copy = std::make_unique<DataTable>();
  copy->SetupTable(widths_, types_, page_size_);
  copy->SetRawData(GetRawData());
  // The clone does not receive the range of rows written in place, so the copies must be brought
  // up to date before they are handed over. They are assigned after SetRawData because that call
  // clears them.
  ReadWrittenRows();
  copy->key_copies_ = key_copies_;  // the clone seeks at once without building its own
  return copy;
}

std::vector<uint8_t> DataTable::GetRawData() const {
  // One zero byte follows the rows, so an empty table yields one byte. SetRawData drops the last
  // byte again, and the two must stay in step.
  std::vector<uint8_t> raw(static_cast<size_t>(used_) + 1, 0);
  if (used_ > 0) std::memcpy(raw.data(), block_, static_cast<size_t>(used_));
  return raw;
}

std::string DataTable::GetRawString() const {
  std::string raw(static_cast<size_t>(used_) + 1, '\0');
  if (used_ > 0) std::memcpy(raw.data(), block_, static_cast<size_t>(used_));
  return raw;
}

// Replaces the rows but not the layout, so the bytes must come from a table with the same columns.
// They must not point into this table's own block, which Clear frees before the copy.
void DataTable::SetRawData(std::span<const uint8_t> bytes) {
  // An empty array (a failed or empty snapshot) leaves an empty table.
  const size_t used = bytes.empty() ? 0 : bytes.size() - 1;
  if (used > static_cast<size_t>(std::numeric_limits<int32_t>::max())) Overflow();
  Clear();
  SetUsedSize(static_cast<int64_t>(used));
  if (used > 0) std::memcpy(block_, bytes.data(), used);
}

// The second key is parsed in full, the first up to the field that decides. If the first runs out
// while still equal, the keys count as identical: "1,2" against "1,2,3" is a match, but "1,2,3"
// against "1,2" throws out of range.
LargerString DataTable::CompareKeys(std::string_view key1, std::string_view key2) {
  int32_t k2[kInlineFields];
  std::vector<int32_t> k2_more;
  const int n2 = ForEachField(key2.data(), key2.size(), [&](int i, int32_t v) {
    if (i < kInlineFields) {
      k2[i] = v;
    } else {
      k2_more.push_back(v);
    }
    return true;
  });
  LargerString result = KeysAreIdentical;
  ForEachField(key1.data(), key1.size(), [&](int i, int32_t a) {
    if (i >= n2) OutOfRange();
    const int32_t b = i < kInlineFields ? k2[i] : k2_more[i - kInlineFields];
    result = Order(a, b);
    return result == KeysAreIdentical;
  });
  return result;
}

LargerString DataTable::CompareCellKey(int32_t column, int32_t row, const ParsedKey& value) const {
  // Parses the stored key in place and stops at the first field that differs, so a probe of a
  // binary search reads as little of the row as it can.
  const uint8_t* p = Cell(column, row);
  // The odd last byte of a cell with an odd width is not part of its text.
  const uint8_t* const end = p + 2 * (widths_[column] / 2);
  auto is = [&](char c) { return p < end && p[0] == c && p[1] == 0; };
  while (is(' ')) p += 2;
  const int n2 = value.count;
  for (int index = 0; p < end; ++index) {
    if (index >= n2) OutOfRange();
    const bool negative = is('-');
    if (negative || is('+')) p += 2;
    int64_t v = 0;
    int digits = 0;
    while (p < end && p[1] == 0 && p[0] >= '0' && p[0] <= '9') {
      v = v * 10 + (p[0] - '0');
      p += 2;
      // Stops after 13 digits, well before the 64-bit value could overflow; the exact int32 range
      // is checked below.
      if (++digits > 12) Overflow();
    }
    if (digits == 0) TypeMismatch();
    if (negative) v = -v;
    if (v > std::numeric_limits<int32_t>::max() || v < std::numeric_limits<int32_t>::min()) {
      Overflow();
    }
    const bool last = p == end || is(' ');
    if (!last && !is(',')) TypeMismatch();
    // The field is compared before the rest of the cell is looked at: a cell "3,x" against "4" is
    // simply less, and the bad second field goes unnoticed.
    const LargerString r = Order(static_cast<int32_t>(v), value.Field(index));
    if (r != KeysAreIdentical) return r;
    if (last) {
      while (is(' ')) p += 2;
      if (p != end) TypeMismatch();  // blanks inside a key
      return r;
    }
    p += 2;
    if (p == end) {  // a comma at the very end leaves an empty field
      if (index + 1 >= n2) OutOfRange();
      TypeMismatch();
    }
  }
  return KeysAreIdentical;
}

bool DataTable::CellTextIs(int32_t column, int32_t row, std::string_view ascii) const {
  return CellInRange(column, row) && CellKeyIs(column, row, ascii);
}

// Compares spelling, not value: "05" and "5" differ here although CompareCellKey finds them
// identical. The cell must be in range and the value ASCII without outer blanks, since only the
// cell's side is trimmed.
bool DataTable::CellKeyIs(int32_t column, int32_t row, std::string_view value) const {
  const uint8_t* p = Cell(column, row);
  const int32_t units = widths_[column] / 2;
  int32_t b = 0, e = units;
  auto unit = [&](int32_t i) { return static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8)); };
  while (b < e && unit(b) == u' ') ++b;
  while (e > b && unit(e - 1) == u' ') --e;
  if (static_cast<size_t>(e - b) != value.size()) return false;
  for (int32_t i = b; i < e; ++i) {
    if (unit(i) != static_cast<unsigned char>(value[i - b])) return false;
  }
  return true;
}

// Reads a key cell as CompareCellKey would, without throwing: the shape of the key (field
// count, kCanonical) with its fields in `out`, or kTextOnly when comparing it could throw or it
// has more fields than a copy holds.
uint8_t DataTable::ParseCellKey(const uint8_t* p, int32_t units, int32_t* out) {
  const uint8_t* const end = p + 2 * static_cast<size_t>(units);
  auto is = [&](char c) { return p < end && p[0] == c && p[1] == 0; };
  while (is(' ')) p += 2;
  bool canonical = true;
  for (int index = 0; p < end; ++index) {
    if (index >= kCopyFields) return kTextOnly;
    const bool negative = is('-');
    if (is('+')) canonical = false;
    if (negative || is('+')) p += 2;
    const uint8_t* const digits_at = p;
    int64_t v = 0;
    int digits = 0;
    while (p < end && p[1] == 0 && p[0] >= '0' && p[0] <= '9') {
      v = v * 10 + (p[0] - '0');
      p += 2;
      if (++digits > 12) return kTextOnly;
    }
    if (digits == 0) return kTextOnly;
    // Leading zeros, like a plus sign or "-0", leave the numbers usable for ordering but not for
    // deciding whether two texts are the same.
    if (digits > 1 && digits_at[0] == '0') canonical = false;
    if (negative) {
      v = -v;
      if (v == 0) canonical = false;
    }
    if (v > std::numeric_limits<int32_t>::max() || v < std::numeric_limits<int32_t>::min()) {
      return kTextOnly;
    }
    out[index] = static_cast<int32_t>(v);
    if (p == end || is(' ')) {
      while (is(' ')) p += 2;
      if (p != end) return kTextOnly;
      // The low four bits hold the field count and kCanonical is added on top: "12,-3" gives 0x12,
      // "+12,-3" gives 0x02.
      return static_cast<uint8_t>((index + 1) | (canonical ? kCanonical : 0));
    }
    if (!is(',')) return kTextOnly;
    p += 2;
    if (p == end) return kTextOnly;
  }
  return kCanonical;  // blank
}

DataTable::KeyCopy* DataTable::FindKeyCopy(int32_t column) const {
  for (KeyCopy& k : key_copies_) {
    if (k.column == column) return &k;
  }
  return nullptr;
}

// The pointer holds until the set of copies next changes, since building another may move them and
// DropKeyCopies destroys them.
DataTable::KeyCopy* DataTable::KeyCopyFor(int32_t column) const {
  ReadWrittenRows();
  if (KeyCopy* k = FindKeyCopy(column)) return k;
  const int32_t rows = GetBounds() + 1;
  // Building parses every row; a text seek parses about twenty.
  if (rows >= kEagerCopyRows && ++text_seeks_ < rows / 32) return nullptr;
  try {
    const int32_t units = widths_[static_cast<size_t>(column)] / 2;
    KeyCopy k;
    k.column = column;
    k.shape.resize(static_cast<size_t>(rows));
    // The widest key is not known until every row is parsed, so fields first go into a scratch
    // array with eight slots per row.
    std::vector<int32_t> fields(static_cast<size_t>(rows) * kCopyFields);
    for (int32_t r = 0; r < rows; ++r) {
      const uint8_t shape = ParseCellKey(Cell(column, r), units,
                                         fields.data() + static_cast<size_t>(r) * kCopyFields);
      k.shape[static_cast<size_t>(r)] = shape;
      if (!(shape & kTextOnly)) k.stride = std::max(k.stride, shape & 0x0F);
    }
    // Packed to the widest plain key.
    k.fields.resize(static_cast<size_t>(rows) * k.stride);
    for (int32_t r = 0; r < rows; ++r) {
      CopyFields(k.fields.data() + static_cast<size_t>(r) * k.stride,
                 fields.data() + static_cast<size_t>(r) * kCopyFields, k.stride);
      // Counted in this second pass because Usual depends on the final stride.
      k.odd += k.shape[static_cast<size_t>(r)] != k.Usual();
    }
    key_copies_.push_back(std::move(k));
    return &key_copies_.back();
  } catch (const std::bad_alloc&) {
    return nullptr;  // seeks parse the text instead
  }
}

void DataTable::SetKeyCopyRow(KeyCopy& k, int32_t row) const {
  assert(static_cast<size_t>(row) < k.shape.size());
  int32_t fields[kCopyFields];
  const uint8_t shape =
      ParseCellKey(Cell(k.column, row), widths_[static_cast<size_t>(k.column)] / 2, fields);
  // A text-only row stores no fields; comparisons go back to its cell.
  const int count = shape & kTextOnly ? 0 : shape & 0x0F;
  if (count > k.stride) {
    // A key wider than any before: every row moves to the wider stride.
    std::vector<int32_t> wider(k.shape.size() * static_cast<size_t>(count), 0);
    for (size_t r = 0; r < k.shape.size(); ++r) {
      CopyFields(wider.data() + r * count, k.fields.data() + r * k.stride, k.stride);
    }
    k.fields.swap(wider);
    k.stride = count;
    k.odd = 0;
    // A wider stride changes what Usual means, so every row is judged again, this one still by its
    // old shape. The adjustment below then replaces that old shape with the new one.
    for (const uint8_t s : k.shape) k.odd += s != k.Usual();
  }
  uint8_t& old = k.shape[static_cast<size_t>(row)];
  k.odd += (shape != k.Usual()) - (old != k.Usual());
  old = shape;
  // Slots beyond `count` may keep old numbers; they are not read, because the row's shape limits
  // how many fields are compared.
  CopyFields(k.fields.data() + static_cast<size_t>(row) * k.stride, fields, count);
}

void DataTable::KeyCellWritten(int32_t column, int32_t row) {
  KeyCopy* k = FindKeyCopy(column);
  if (!k) return;
  try {
    SetKeyCopyRow(*k, row);
  } catch (const std::bad_alloc&) {
    // The cell is already written but its copy could not follow, so the copies go and later seeks
    // start over from the text.
    DropKeyCopies();
  }
}

// Keeps one range, not a list: writing rows 5 and 900 makes the next refresh read everything from
// 5 to 900.
void DataTable::MarkRowWritten(int32_t row) {
  written_lo_ = std::min(written_lo_, row);
  written_hi_ = std::max(written_hi_, row);
}

void DataTable::ReadWrittenRows() const {
  if (written_hi_ < 0) return;
  // Clamped to the rows that exist now, in case the table has become shorter since they were
  // marked.
  const int32_t lo = std::max(written_lo_, 0), hi = std::min(written_hi_, GetBounds());
  written_lo_ = std::numeric_limits<int32_t>::max();
  written_hi_ = -1;
  try {
    for (KeyCopy& k : key_copies_) {
      for (int32_t r = lo; r <= hi; ++r) SetKeyCopyRow(k, r);
    }
  } catch (const std::bad_alloc&) {
    DropKeyCopies();
  }
}

size_t DataTable::KeyCopyBytes() const {
  size_t bytes = 0;
  for (const KeyCopy& k : key_copies_)
    bytes += k.fields.capacity() * sizeof(int32_t) + k.shape.capacity();
  return bytes;
}

void DataTable::DropKeyCopies() const {
  text_seeks_ = 0;
  key_copies_.clear();
  key_copies_.shrink_to_fit();
  // Pending rows can be forgotten too, as a copy built later reads every row anyway.
  written_lo_ = std::numeric_limits<int32_t>::max();
  written_hi_ = -1;
}

LargerString DataTable::CompareCopy(const KeyCopy& k, int32_t row, const ParsedKey& value) const {
  // With no odd rows the shape is known without touching the shape array, which saves a memory
  // access per probe.
  const uint8_t shape = k.odd == 0 ? k.Usual() : k.shape[static_cast<size_t>(row)];
  // Parsing the cell itself raises the error that its text calls for, if any.
  if (shape & kTextOnly) return CompareCellKey(k.column, row, value);
  const int count = shape & 0x0F;
  const int32_t* f = k.fields.data() + static_cast<size_t>(row) * k.stride;
  for (int i = 0; i < count; ++i) {
    if (i >= value.count) OutOfRange();
    const LargerString r = Order(f[i], value.first[i]);  // i < kCopyFields: held inline
    if (r != KeysAreIdentical) return r;
  }
  return KeysAreIdentical;
}

bool DataTable::SameKey(const KeyCopy& k, int32_t row, const ParsedKey& value) const {
  if (value.canonical) {
    const uint8_t shape = k.odd == 0 ? k.Usual() : k.shape[static_cast<size_t>(row)];
    // When both sides are spelled plainly, equal numbers mean equal text. Otherwise "07" and "7"
    // would wrongly match, so the text is compared below.
    if (shape & kCanonical) {  // both texts are their numbers written plainly
      const int count = shape & 0x0F;
      if (count != value.count) return false;
      const int32_t* f = k.fields.data() + static_cast<size_t>(row) * k.stride;
      for (int i = 0; i < count; ++i) {
        if (f[i] != value.first[i]) return false;
      }
      return true;
    }
  }
  return CellKeyIs(k.column, row, value.text);
}

void DataTable::Prefetch(int32_t column, int32_t lo, int32_t mid, int32_t hi) const {
  // Both rows the next probe may read start loading while this one is compared, so a search
  // of a large table waits on one cache miss per step instead of two.
  __builtin_prefetch(Cell(column, lo + (mid - lo) / 2));
  __builtin_prefetch(Cell(column, mid + (hi - mid) / 2));
}

// Expects the rows in ascending key order. Returns -1 when nothing fits or the column is not a
// text column. An empty table returns before the value is parsed, so a malformed key throws only
// when there are rows.
int32_t DataTable::IndexSeek(int32_t key_column, std::string_view value, FindType find_type) const {
  const int32_t last = GetBounds();
  if (last < 0 || key_column < 0 || key_column >= static_cast<int32_t>(types_.size()) ||
      types_[key_column] != dataUnicodeString) {
    return -1;
  }
  if (find_type < FindLeftOrEqual || find_type > FindLastExact) return 0;
  const ParsedKey v(value);
  const KeyCopy* k = KeyCopyFor(key_column);
  assert(!k || k->shape.size() == static_cast<size_t>(last) + 1);
  auto cmp = [&](int32_t row) {
    return k ? CompareCopy(*k, row, v) : CompareCellKey(key_column, row, v);
  };
  auto same = [&](int32_t row) {
    return k ? SameKey(*k, row, v) : CellKeyIs(key_column, row, v.text);
  };
  auto prefetch = [&](int32_t lo, int32_t mid, int32_t hi) {
    if (!k) return Prefetch(key_column, lo, mid, hi);
    __builtin_prefetch(k->fields.data() + static_cast<size_t>(lo + (mid - lo) / 2) * k->stride);
    __builtin_prefetch(k->fields.data() + static_cast<size_t>(mid + (hi - mid) / 2) * k->stride);
  };
  int32_t lo = 0, hi = last;
  if (find_type == FindLeftOrEqual || find_type == FindFirstExact) {
    // Rows equal to the value pull hi down, so the search closes in on the first of several
    // duplicates. For keys 1, 3, 3, 5 and value 3 it ends with lo = 0 and hi = 1, and row 1 is
    // returned. The body runs once even for a single row.
    do {
      const int32_t mid = lo + (hi - lo) / 2;
      prefetch(lo, mid, hi);
      if (cmp(mid) == FirstKeyLessThan) {
        lo = mid;
      } else {
        hi = mid;
      }
    } while (hi - lo >= 2);
    // cmp alone is not enough for an exact match, because a stored "1,2" compares as identical to
    // "1,2,3"; same() requires the whole text.
    if (same(lo) || same(hi)) return cmp(lo) == FirstKeyLessThan ? hi : lo;
    if (find_type == FindFirstExact) return -1;
    // No exact match: hi is tried first because it is the later row, which gives the greatest key
    // below the value. For keys 1, 3, 3, 5 and value 4 this returns row 2.
    if (cmp(hi) == FirstKeyLessThan) return hi;
    if (cmp(lo) == FirstKeyLessThan) return lo;
    return -1;
  }
  // The mirror of the search above: equal rows push lo up, so it closes in on the last duplicate.
  do {
    const int32_t mid = lo + (hi - lo) / 2;
    prefetch(lo, mid, hi);
    if (cmp(mid) == FirstKeyGreaterThan) {
      hi = mid;
    } else {
      lo = mid;
    }
  } while (hi - lo >= 2);
  if (find_type == FindRightAfter) {
    if (same(lo) || same(hi)) {
      // hi still equals the value only if it never moved from the last row, and then no row comes
      // after it.
      if (cmp(hi) == KeysAreIdentical) return hi == last ? -1 : hi + 1;
      return hi;
    }
    // lo is tried first here, to get the earliest row with a greater key.
    if (cmp(lo) == FirstKeyGreaterThan) return lo;
    if (cmp(hi) == FirstKeyGreaterThan) return hi;
    return -1;
  }
  if (!same(lo) && !same(hi)) return -1;
  // hi wins when both match, as the later of two duplicates.
  return same(hi) ? hi : lo;
}

int32_t DataTable::FindInsertKey(int32_t key_column, std::string_view key_value,
                                 bool allow_duplicates) const {
  const int32_t r = IndexSeek(key_column, key_value, FindLeftOrEqual);
  // Also the answer when every key is greater, so the new row goes first. For keys 10, 20, 30: 5
  // gives 0, 25 gives 2, and 20 gives 1 with duplicates allowed or -1 without. With duplicates the
  // new row lands before the existing equal ones.
  if (r < 0) return 0;
  if (!CellKeyIs(key_column, r, key_value)) return r + 1;  // the seek took it: ASCII
  return allow_duplicates ? r : -1;
}

namespace modArrayHandler {
std::string BytesToString(std::span<const uint8_t> bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}
std::vector<uint8_t> StringToBytes(std::string_view text) {
  // Converting each char to uint8_t keeps values of 0x80 and above intact even where char is
  // signed, so this undoes BytesToString exactly.
  return std::vector<uint8_t>(text.begin(), text.end());
}
}  // namespace modArrayHandler

}  // namespace VelkinData3
