/*
 * Decodes a saved recordset from one block of bytes into field descriptions and visible rows. A
 * parser object walks the input front to back: header, option and property blocks, column
 * descriptors, then row elements. Later steps rest on earlier ones: the announced column count
 * checks the descriptors, and the descriptors' types and nullability fix how row bytes are split.
 * Format faults name their place, tracked in one shared string as parsing moves on. Text of chosen
 * fields can stay in the input as views, so the input must then outlive the table.
 */
#include "data_model/adtg/adtg_reader.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "data_model/adtg/adtg_format.h"
#include "platform/base/large_block.h"
#include "platform/base/le_bytes.h"
#include "platform/base/text_codec.h"
#include "platform/base/velkin_error.h"

namespace VelkinData3::adtg {
using velkin::VelkinError;
namespace err = velkin::err;

namespace {
constexpr char kSource[] = "VelkinData3.Recordset";

std::string Hex(uint32_t v, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%0*X", digits, v);
  return buf;
}

// Serves only the message for a refused column. A type named here is still rejected unless
// ReadColumns has a branch for it and lets it past its type check.
const char* TypeName(uint16_t db_type) {
  switch (db_type) {
    case 0x0002:
      return "small integer";
    case 0x0004:
      return "single";
    case 0x0005:
      return "double";
    case 0x0006:
      return "currency";
    case 0x0007:
      return "date";
    case 0x0008:
      return "BSTR";
    case 0x000A:
      return "error code";
    case 0x000B:
      return "boolean";
    case 0x000C:
      return "variant";
    case 0x000E:
      return "decimal";
    case 0x0010:
    case 0x0011:
      return "tiny integer";
    case 0x0012:
    case 0x0013:
    case 0x0014:
    case 0x0015:
      return "integer";
    case 0x0040:
      return "file time";
    case 0x0048:
      return "GUID";
    case 0x0080:
      return "binary";
    case 0x0082:
      return "wide text";
    case 0x0083:
    case 0x008B:
      return "numeric";
    case 0x0085:
    case 0x0086:
    case 0x0087:
      return "date/time";
    case kDbTypeChapter:
      return "chapter";
    default:
      return "unknown";
  }
}

// How a value lies in a row: four bytes, an eight-byte double, text behind a one-byte or four-byte
// length, or text of the column's width with no length. ReadColumns picks one per column and
// ReadValue follows it.
enum class Encoding { kInt32, kDate, kPrefix8, kPrefix32, kFixedWidth };
}  // namespace

// What is needed to split a row, next to the public FieldInfo. ReadValue may still widen
// `info.defined_size`, so `info` is final only once the last row is read.
struct AdtgReader::Column {
  FieldInfo info;
  uint16_t db_type = 0;
  uint32_t flags = 0;
  bool nullable = false;
  Encoding encoding = Encoding::kInt32;
  size_t fixed_width = 0;
  bool in_place = false;  // text values left in the input
};

// Good for one run: Run moves the fields, rows and views out of the members, and the counters are
// not reset.
class AdtgReader::Impl {
 public:
  Impl(std::span<const uint8_t> bytes, std::span<const std::string_view> in_place_fields)
      : bytes_(bytes), in_(bytes, kSource), in_place_fields_(in_place_fields) {}

  AdtgTable Run() {
    try {
      // Data flows along this order: ReadResultDescriptor leaves the count that ReadColumns checks
      // against, and ReadColumns leaves the encodings, map size and nullable count that ReadRows
      // needs.
      ReadHeader();
      where_ = "the handler options";
      SkipSized(kTokenHandlerOptions);
      ReadResultDescriptor();
      where_ = "the recordset properties";
      SkipSized(kTokenResultContext);
      where_ = "a table descriptor";
      while (Peek() == kTokenTableDescriptor) SkipSized(kTokenTableDescriptor);
      ReadColumns();
      ReadRows();
    } catch (const VelkinError& e) {
      // Errors raised by FailAt arrive with `where_` empty and pass unchanged. Other bad-format
      // errors are thrown again with the current element added. Different error numbers, such as
      // the out-of-memory one from Account, keep their own number and text.
      if (e.number() != err::kBadFileFormat || where_.empty()) throw;
      Fail(e.description() + " in " + where_);
    }
    AdtgTable table;
    table.fields.reserve(columns_.size());
    for (auto& c : columns_) table.fields.push_back(std::move(c.info));
    table.rows = std::move(rows_);
    table.in_place = std::move(in_place_);
    return table;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw VelkinError(err::kBadFileFormat, kSource, "Not a readable recordset file: " + what);
  }
  [[noreturn]] void FailAt(size_t offset, const std::string& what) {
    where_.clear();  // the message already says where
    Fail(what + " at byte " + std::to_string(offset));
  }

  // The -1 at the end of the input equals no token, so callers can compare without testing for the
  // end first.
  int Peek() const { return in_.AtEnd() ? -1 : bytes_[in_.pos()]; }

  void Expect(uint8_t token, const char* what) {
    const size_t at = in_.pos();
    if (in_.AtEnd()) FailAt(at, std::string("the file ends where ") + what + " should start");
    const uint8_t got = in_.U8();
    if (got != token) {
      FailAt(at, std::string("expected ") + what + " (token " + Hex(token, 2) + "), found " +
                     Hex(got, 2));
    }
  }

  // Elements with a 16-bit size are skipped whole; nothing in them is needed.
  void SkipSized(uint8_t token) {
    // `where_` doubles as the element's name. Expect builds its whole message before FailAt clears
    // `where_`, so the pointer is still good when it is read.
    Expect(token, where_.c_str());
    const uint16_t size = in_.U16();
    in_.Skip(size);
  }

  void ReadHeader() {
    where_ = "the header";
    if (bytes_.size() < 9 || bytes_[0] != kTokenHeader || bytes_[2] != 'T' || bytes_[3] != 'G' ||
        bytes_[4] != '!') {
      FailAt(0, "no TableGram signature");
    }
    const uint8_t size = bytes_[1];
    // The size byte counts what follows it. The checks read bytes 2 to 8, which makes 7, so a
    // smaller size would put some of them outside the header. With size 7 the final skip lands at
    // offset 9.
    if (size < 7) FailAt(1, "header size " + std::to_string(size) + " is too small");
    if (bytes_[5] != 0 || bytes_[6] != 0) {
      FailAt(5, "unsupported ADTG version " + std::to_string(bytes_[5]) + "." +
                    std::to_string(bytes_[6]));
    }
    if (bytes_[7] != 0) FailAt(7, "big-endian files are not supported");
    if (bytes_[8] != 0) FailAt(8, "Unicode character columns are not supported");
    in_.Skip(2 + size_t{size});
  }

  void ReadResultDescriptor() {
    where_ = "the result descriptor";
    const size_t start = in_.pos();
    Expect(kTokenResultDescriptor, "the result descriptor");
    const uint16_t size = in_.U16();
    // The layout constants count from the token, while `size` leaves out the token and its own two
    // bytes, hence the 3.
    if (size + size_t{3} < kResultCountsEnd) {
      FailAt(start, "result descriptor of " + std::to_string(size) + " bytes is too short");
    }
    const size_t end = start + 3 + size;
    if (end > bytes_.size()) FailAt(start, "result descriptor runs past the end of the file");
    total_columns_ = velkin::le::GetU16(bytes_.data() + start + kTotalColumnsAt);
    in_.Seek(end);
  }

  std::string ReadName(velkin::le::Reader& r) {
    const uint16_t count = r.U16();
    const auto raw = r.Bytes(size_t{count} * 2);
    std::u16string name(count, u'\0');
    for (size_t i = 0; i < count; ++i) name[i] = velkin::le::GetU16(raw.data() + 2 * i);
    return velkin::text::Utf16ToUtf8(name);
  }

  void ReadColumns() {
    while (Peek() == kTokenColumnDescriptor) {
      where_ = "column descriptor " + std::to_string(columns_.size() + 1);
      const size_t start = in_.pos();
      in_.Skip(1);
      const uint16_t size = in_.U16();
      if (start + 3 + size_t{size} > bytes_.size()) {
        FailAt(start, "column descriptor runs past the end of the file");
      }
      // Parse inside the element only; its size also covers extras we do not read.
      velkin::le::Reader d(bytes_.subspan(start + 3, size), kSource);
      const auto p = d.Bytes(3);
      // The mask bytes are joined first byte highest, unlike the little-endian numbers around
      // them: 80 01 00 becomes 0x800100. The optional parts it announces must be taken in exactly
      // this order, since one wrong skip shifts everything after it.
      const uint32_t presence = (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
      Column c;
      const uint16_t ordinal = d.U16();
      std::string friendly, base_name;
      if (presence & kHasFriendlyName) friendly = ReadName(d);
      if (presence & kHasBaseTableOrdinal) d.Skip(2);
      if (presence & kHasBaseColumnOrdinal) d.Skip(2);
      if (presence & kHasBaseColumnName) base_name = ReadName(d);
      c.db_type = d.U16();
      const uint32_t max_length = d.U32();
      d.Skip(8);  // precision and scale mean nothing for the types held here
      c.flags = d.U32();
      // Values in rows carry no column number and are matched by position, so descriptors must
      // come numbered 1, 2, 3 without gaps or repeats.
      if (ordinal != columns_.size() + 1) {
        FailAt(start, "column ordinal " + std::to_string(ordinal) + " where " +
                          std::to_string(columns_.size() + 1) + " was due");
      }
      c.info.name = !friendly.empty() ? friendly : base_name;
      // Dropping the top bit keeps the attributes non-negative. AdtgWriter takes a negative value
      // as a request for defaults, so a field read here keeps its own flags when saved.
      c.info.attributes = static_cast<int32_t>(c.flags & 0x7FFFFFFF);
      c.info.defined_size = static_cast<int32_t>(std::min<uint32_t>(max_length, INT32_MAX));
      c.nullable = (c.flags & (kFlagNullable | kFlagMayBeNull)) != 0;
      if (c.db_type == kDbTypeI4) {
        c.info.type = adInteger;
        c.info.defined_size = 4;
        c.encoding = Encoding::kInt32;
      } else if (c.db_type == kDbTypeDate) {
        c.info.type = adDate;
        c.info.defined_size = 8;
        c.encoding = Encoding::kDate;
      } else if (c.db_type == kDbTypeStr) {
        c.info.type = (c.flags & kFlagLong) ? adLongVarChar : adVarChar;
        const bool fixed = (c.flags & kFlagFixed) != 0;
        // Size decides before the fixed flag: a fixed column above kShortTextCapacity still
        // carries a four-byte length. PlanColumn in the writer chooses the same way, and the two
        // must agree.
        if (max_length > kShortTextCapacity) {
          c.encoding = Encoding::kPrefix32;
        } else if (fixed) {
          c.encoding = Encoding::kFixedWidth;
          c.fixed_width = max_length;
        } else {
          c.encoding = Encoding::kPrefix8;
        }
      }
      for (const std::string_view name : in_place_fields_) {
        if (velkin::text::EqualsIgnoreCase(c.info.name, name)) c.in_place = any_in_place_ = true;
      }
      // Kept in step with `columns_`, so that the checks made after this loop can still report
      // where a descriptor starts.
      column_offsets_.push_back(start);
      columns_.push_back(std::move(c));
      in_.Seek(start + 3 + size);
    }
    where_ = "the column descriptors";
    const size_t after = in_.pos();
    // Hierarchy first: a data-shaped parent may repeat a child's column name in a hidden column.
    if (Peek() == kTokenResultDescriptor) {
      FailAt(after, "a second result set: hierarchical (data-shaped) recordsets are not supported");
    }
    for (size_t i = 0; i < columns_.size(); ++i) {
      if (columns_[i].db_type == kDbTypeChapter || (columns_[i].flags & kFlagChapter)) {
        FailAt(column_offsets_[i], "field " + columns_[i].info.name +
                                       " is a chapter: hierarchical (data-shaped) recordsets "
                                       "are not supported");
      }
    }
    // A type without a branch above still has the default kInt32 encoding, so it must be refused
    // here, before ReadRows would take four bytes for each of its values.
    for (size_t i = 0; i < columns_.size(); ++i) {
      const uint16_t t = columns_[i].db_type;
      if (t != kDbTypeI4 && t != kDbTypeDate && t != kDbTypeStr) {
        FailAt(column_offsets_[i], "field " + columns_[i].info.name + " has unsupported type " +
                                       Hex(t, 4) + " (" + TypeName(t) + ")");
      }
    }
    if (columns_.empty()) FailAt(after, "the recordset has no fields");
    if (columns_.size() != total_columns_) {
      FailAt(after, std::to_string(columns_.size()) +
                        " column descriptors where the result "
                        "descriptor announces " +
                        std::to_string(total_columns_));
    }
    for (size_t i = 0; i < columns_.size(); ++i) {
      const std::string& name = columns_[i].info.name;
      if (name.empty())
        FailAt(column_offsets_[i], "column " + std::to_string(i + 1) + " has no name");
      for (size_t j = 0; j < i; ++j) {
        if (velkin::text::EqualsIgnoreCase(columns_[j].info.name, name)) {
          FailAt(column_offsets_[i], "field name " + name + " appears twice");
        }
      }
    }
    // One bit per column in whole bytes: 8 columns take 1 byte, 9 take 2. These maps belong to
    // changed and inserted rows; original rows have bits for nullable columns only, sized by the
    // count below.
    map_bytes_ = (columns_.size() + 7) / 8;
    for (const auto& c : columns_) nullable_count_ += c.nullable ? 1 : 0;
  }

  // A text value of an in-place column is left where it is: `view` gets its bytes.
  RecordValue ReadValue(Column& c, std::span<const uint8_t>* view = nullptr) {
    if (c.encoding == Encoding::kInt32) return in_.I32();
    if (c.encoding == Encoding::kDate) return in_.F64();
    size_t length;
    if (c.encoding == Encoding::kFixedWidth) {
      length = c.fixed_width;
    } else if (c.encoding == Encoding::kPrefix8) {
      length = in_.U8();
    } else {
      // Both limits are tested before any text is taken: the first keeps the length within the
      // signed `defined_size`, the second stops a false claim before memory is reserved for it.
      const size_t at = in_.pos();
      const uint32_t n = in_.U32();
      if (n > static_cast<uint32_t>(INT32_MAX)) {
        FailAt(at, "value length " + std::to_string(n) + " of field " + c.info.name +
                       " is out of range");
      }
      if (n > in_.remaining()) {
        FailAt(at, "value of field " + c.info.name + " claims " + std::to_string(n) +
                       " bytes, more than the file holds");
      }
      length = n;
    }
    const auto b = in_.Bytes(length);
    if (length > static_cast<size_t>(c.info.defined_size)) {
      // Keep the value and widen the field, so that the table can be saved as it was read.
      c.info.defined_size = static_cast<int32_t>(length);
    }
    if (c.in_place && view) {
      *view = b;
      return std::string();
    }
    std::string value;
    value.reserve(b.size());
    // The advice falls between reserve and append: the block must exist but has not been filled
    // yet. The capacity already suffices, so append does not move to another block.
    velkin::memory::AdviseLargeBuffer(value.data(), b.size());
    value.append(reinterpret_cast<const char*>(b.data()), b.size());
    return value;
  }

  using Views = std::vector<std::span<const uint8_t>>;
  // The view slot of column `i` in a row's views, or none when nothing is read in place.
  static std::span<const uint8_t>* Slot(Views& views, size_t i) {
    return views.empty() ? nullptr : &views[i];
  }

  std::vector<RecordValue> ReadOriginal(Views& views) {
    const auto presence = in_.Bytes((nullable_count_ + 7) / 8);
    std::vector<RecordValue> row(columns_.size());
    size_t bit = 0;
    for (size_t i = 0; i < columns_.size(); ++i) {
      // `bit` advances for nullable columns only. With columns A (not nullable), B and C
      // (nullable), bit 0 belongs to B and bit 1 to C, and A is read without asking. A NULL has no
      // bytes in the row.
      if (columns_[i].nullable && !BitAt(presence.data(), bit++)) continue;  // NULL
      row[i] = ReadValue(columns_[i], Slot(views, i));
    }
    return row;
  }

  void ApplyUpdate(std::vector<RecordValue>& row, Views& views, bool insert) {
    const size_t at = in_.pos();
    // Both maps precede the values and cover all columns, nullable or not. A column with neither
    // bit keeps its original value in a changed row and becomes NULL in an inserted one.
    const auto update = in_.Bytes(map_bytes_);
    const auto force_null = in_.Bytes(map_bytes_);
    for (size_t i = 0; i < columns_.size(); ++i) {
      const bool set = BitAt(update.data(), i);
      const bool null = BitAt(force_null.data(), i);
      if (set && null) FailAt(at, "field " + columns_[i].info.name + " is both set and NULL");
      if (null) {
        if (!columns_[i].nullable) {
          FailAt(at, "NULL forced into field " + columns_[i].info.name + ", which is not nullable");
        }
        row[i] = std::monostate{};
        // Without this, an in-place text changed to NULL would still show its original bytes
        // through the view.
        if (auto* v = Slot(views, i)) *v = {};
      } else if (set) {
        if (auto* v = Slot(views, i)) *v = {};
        row[i] = ReadValue(columns_[i], Slot(views, i));
      } else if (insert) {
        row[i] = std::monostate{};  // never assigned
      }
    }
  }

  // Memory a read row holds: its cells, its own block, and the text of long values. A NULL cell
  // takes a bit of the file and a whole value in memory, so without a bound a file of NULL rows
  // would need hundreds of times its size.
  void Account(const std::vector<RecordValue>& row) {
    size_t bytes = sizeof(row) + row.capacity() * sizeof(RecordValue) + 16;
    for (const RecordValue& v : row) {
      if (const auto* text = std::get_if<std::string>(&v); text && text->capacity() > 15) {
        bytes += text->capacity() + 1;
      }
    }
    held_ += bytes;
    // Real tables of whole numbers and short texts need well under this.
    const size_t budget = (size_t{32} << 20) + 24 * bytes_.size();
    // A file of 1 MiB may ask for 32 + 24 = 56 MiB. The test runs for each kept row, before it is
    // stored, so growth stops early.
    if (held_ > budget) {
      throw VelkinError(err::kOutOfMemory, kSource,
                        "Out of memory: the recordset file's " + std::to_string(rows_.size()) +
                            " rows need more memory than a file of its size may ask for");
    }
  }

  void ReadRows() {
    for (;;) {
      where_ = "row " + std::to_string(rows_.size() + 1);
      const size_t at = in_.pos();
      if (in_.AtEnd()) FailAt(at, "the file ends before its end token");
      const uint8_t token = in_.U8();
      if (token == kTokenDone) return;  // bytes after it are ignored, as ADO does
      Views views(any_in_place_ ? columns_.size() : 0);
      if (token == kTokenOriginalRow) {
        auto row = ReadOriginal(views);
        // Even a deleted row is read in full first, because only walking its values shows where it
        // ends. A delete or change element is accepted only directly after an original row;
        // elsewhere it ends as an unexpected token.
        if (Peek() == kTokenDeleteRow) {
          in_.Skip(1);
          continue;  // pending deletion: not part of the visible data
        }
        if (Peek() == kTokenChangeRow) {
          in_.Skip(1);
          ApplyUpdate(row, views, false);
        }
        Account(row);
        rows_.push_back(std::move(row));
        // Pushed together with the row, so one index serves both `rows` and `in_place`.
        if (any_in_place_) in_place_.push_back(std::move(views));
      } else if (token == kTokenInsertRow) {
        std::vector<RecordValue> row(columns_.size());
        ApplyUpdate(row, views, true);
        Account(row);
        rows_.push_back(std::move(row));
        if (any_in_place_) in_place_.push_back(std::move(views));
      } else {
        FailAt(at, "unexpected token " + Hex(token, 2));
      }
    }
  }

  std::span<const uint8_t> bytes_;
  velkin::le::Reader in_;
  // Names the element being read, for errors that lack a place; empty when the message already has
  // one.
  std::string where_;
  uint16_t total_columns_ = 0;
  std::vector<Column> columns_;
  std::vector<size_t> column_offsets_;
  size_t map_bytes_ = 0;
  size_t nullable_count_ = 0;
  std::vector<std::vector<RecordValue>> rows_;
  size_t held_ = 0;
  std::span<const std::string_view> in_place_fields_;
  bool any_in_place_ = false;
  std::vector<Views> in_place_;
};

AdtgTable AdtgReader::Read(std::span<const uint8_t> bytes) { return Impl(bytes, {}).Run(); }

AdtgTable AdtgReader::Read(std::span<const uint8_t> bytes,
                           std::span<const std::string_view> in_place_fields) {
  return Impl(bytes, in_place_fields).Run();
}

}  // namespace VelkinData3::adtg
