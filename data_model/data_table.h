#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace VelkinData3 {

enum TableDataType : int32_t { dataLong = 0, dataUnicodeString = 1 };
enum FindType : int32_t {
  FindLeftOrEqual = 0,
  FindRightAfter = 1,
  FindFirstExact = 2,
  FindLastExact = 3
};
enum LargerString : int32_t {
  FirstKeyGreaterThan = 0,
  FirstKeyLessThan = 1,
  KeysAreIdentical = 2
};

// One table of fixed-width rows in one contiguous block. Long cells are int32 LE; text cells
// are fixed-width UTF-16, padded with spaces. A text column can hold sort keys: decimal int32
// fields joined by ",", compared numerically field by field.
class DataTable {
 public:
  static constexpr int32_t kDefaultPageSize = 65535;

  DataTable() = default;
  ~DataTable();
  DataTable(const DataTable&) = delete;
  DataTable& operator=(const DataTable&) = delete;

  void Clear();
  TableDataType ColumnType(int32_t column) const;
  int32_t LastColumnNumber() const;
  void SetupTable(std::span<const int32_t> column_widths, std::span<const TableDataType> column_types,
                  int32_t page_size = kDefaultPageSize);

  int32_t LongData(int32_t column, int32_t row) const;
  void SetLongData(int32_t column, int32_t row, int32_t value);

  // Text cells as UTF-16 (exact) or UTF-8 (for callers on the Linux side).
  std::u16string StringDataW(int32_t column, int32_t row) const;
  void SetStringDataW(int32_t column, int32_t row, std::u16string_view value);
  std::string StringData(int32_t column, int32_t row) const;
  void SetStringData(int32_t column, int32_t row, std::string_view utf8);

  int32_t InsertRows(int32_t row, int32_t number_to_insert);
  // Room for `rows` rows held from now on, so rows added one by one up to that many do not
  // grow the block again and again. Released by Clear.
  void Reserve(int32_t rows);
  void DeleteRows(int32_t row, int32_t number_to_delete);
  int32_t GetBounds() const;
  int32_t MemoryUsed() const { return capacity_; }
  std::unique_ptr<DataTable> Clone() const;
  int32_t FindInsertKey(int32_t key_column, std::string_view key_value,
                        bool allow_duplicates = false) const;
  int32_t IndexSeek(int32_t key_column, std::string_view value, FindType find_type) const;

  // Library-internal.
  static LargerString CompareKeys(std::string_view key1, std::string_view key2);
  std::vector<uint8_t> GetRawData() const;
  // The same bytes as a string, copied once: undo snapshots are taken at every paint press.
  std::string GetRawString() const;
  void SetRawData(std::span<const uint8_t> bytes);

  // The data model's own fast paths over its tables, without range checks: the bytes of a row
  // and a column's offset in it. Writes go through WritableRowBytes, which covers one row: the
  // numeric copies of key cells in that row are read again before the next seek.
  const uint8_t* RowBytes(int32_t row) const {
    return block_ + static_cast<size_t>(row) * row_width_;
  }
  uint8_t* WritableRowBytes(int32_t row) {
    if (!key_copies_.empty()) MarkRowWritten(row);
    return block_ + static_cast<size_t>(row) * row_width_;
  }
  int32_t ColumnOffset(int32_t column) const { return offsets_[static_cast<size_t>(column)]; }
  // Gives the table exactly `rows` rows. Rows past the old end are not cleared: the caller
  // writes every byte of them before anything reads them.
  void SetRowCountForRewrite(int32_t rows);

  // Opens a row before each row of `at` (rising, each at most the row count), moving every row
  // once instead of once per insert: row k opened is at[k] + k. The opened rows are not
  // cleared: the caller writes every byte of them before anything reads them. `placed`, when
  // given, is told each stretch of rows [first, end) as it reaches its place, from the table's
  // end down to row 0, every row once: each opened row on its own, so the caller can write it
  // and read the rows while the move has them in cache.
  void OpenRows(std::span<const int32_t> at,
                const std::function<void(int32_t first, int32_t end)>& placed = nullptr);

  // True when a text cell holds exactly this ASCII text (blanks around it aside).
  bool CellTextIs(int32_t column, int32_t row, std::string_view ascii) const;

  // Bytes held by the numeric copies of key columns (built by a column's first seek).
  size_t KeyCopyBytes() const;

  int32_t RowWidth() const { return row_width_; }
  int32_t RowCount() const { return row_width_ > 0 ? used_ / row_width_ : 0; }
  int32_t PageSize() const { return page_size_; }

 private:
  struct ParsedKey;
  void SetUsedSize(int64_t new_used);
  bool CellInRange(int32_t column, int32_t row) const;
  uint8_t* Cell(int32_t column, int32_t row) const;
  // Compares the key stored in a cell with a parsed key, as CompareKeys(cell, value) would.
  LargerString CompareCellKey(int32_t column, int32_t row, const ParsedKey& value) const;
  bool CellKeyIs(int32_t column, int32_t row, std::string_view ascii) const;
  void Prefetch(int32_t column, int32_t lo, int32_t mid, int32_t hi) const;

  // A numeric copy of one key column, one entry per row, so a seek compares numbers instead of
  // parsing text at every probe. Built by the first seek on the column and kept in step by every
  // change of rows or cells from then on; changes of whole blocks drop it instead. A row whose
  // text is not a plain key (no digits, a blank inside, more than eight fields, ...) is marked
  // and compared as text, so the results, errors included, are those of the text.
  struct KeyCopy {
    int32_t column = 0;
    int32_t stride = 0;           // fields held per row: the most any plain key has
    std::vector<int32_t> fields;  // `stride` per row
    std::vector<uint8_t> shape;   // per row: field count, kCanonical, or kTextOnly
    int32_t odd = 0;              // rows whose shape is not `stride` canonical fields
    uint8_t Usual() const { return static_cast<uint8_t>(stride | kCanonical); }
  };
  static constexpr uint8_t kCanonical = 0x10;  // the text is the numbers as to_chars writes them
  static constexpr uint8_t kTextOnly = 0x80;
  static constexpr int kCopyFields = 8;
  static constexpr int32_t kEagerCopyRows = 65536;  // smaller tables build at the first seek
  static uint8_t ParseCellKey(const uint8_t* p, int32_t units, int32_t* out);
  KeyCopy* FindKeyCopy(int32_t column) const;
  KeyCopy* KeyCopyFor(int32_t column) const;  // built if missing; nullptr when it cannot be
  void SetKeyCopyRow(KeyCopy& k, int32_t row) const;
  void KeyCellWritten(int32_t column, int32_t row);
  void MarkRowWritten(int32_t row);
  void ReadWrittenRows() const;
  void DropKeyCopies() const;
  LargerString CompareCopy(const KeyCopy& k, int32_t row, const ParsedKey& value) const;
  bool SameKey(const KeyCopy& k, int32_t row, const ParsedKey& value) const;

  std::vector<int32_t> widths_;
  std::vector<int32_t> offsets_;
  std::vector<TableDataType> types_;
  std::vector<uint8_t> blank_row_;  // a new row's bytes: 0 in long cells, blanks in text cells
  int32_t row_width_ = 0;
  int32_t used_ = 0;
  int32_t capacity_ = 0;  // the page-rule capacity reported by MemoryUsed
  int32_t page_size_ = kDefaultPageSize;
  // The block grows geometrically underneath the page rule so that long runs of appends do not
  // copy the whole table once per page.
  // Large blocks are mapped pages (huge pages where the system allows), so growing them remaps
  // instead of copying, and first touch costs fewer page faults.
  void ResizeBlock(size_t size);
  void ReleaseBlock();
  uint8_t* block_ = nullptr;
  size_t block_size_ = 0;
  bool block_mapped_ = false;
  size_t reserved_ = 0;  // bytes the block keeps while the rows fit in them

  // Seeks are const but build and refresh the copies: a table is used by one thread at a time.
  mutable std::vector<KeyCopy> key_copies_;
  // Seeks parsed as text since the copies were last dropped. A large table builds its copy
  // only after enough of them to pay for it, so a load whose few seeks end in a bulk rewrite
  // never builds one.
  mutable int64_t text_seeks_ = 0;
  mutable int32_t written_lo_ = std::numeric_limits<int32_t>::max();  // rows written in place
  mutable int32_t written_hi_ = -1;
};

// Undo snapshots carry raw rows as text with one character per byte, every byte value kept.
namespace modArrayHandler {
std::string BytesToString(std::span<const uint8_t> bytes);
std::vector<uint8_t> StringToBytes(std::string_view text);
}  // namespace modArrayHandler

}  // namespace VelkinData3
