/*
 * Encodes a recordset as an ADTG byte stream in two stages. The first plans each column, checking
 * its values and settling size, flags and length form, and adds up the exact output size. The
 * second announces that size to the sink, then sends the fixed blocks, the descriptors and the
 * rows. Size count and row output both follow the plan, so a change to one needs the same change
 * in the other. Output code does not check values again: it relies on the plan having refused
 * those that do not fit.
 */
#include "data_model/adtg/adtg_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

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
// A name at this limit gives a descriptor size of 29 + 2 * 32000 = 64029, which still fits.
constexpr size_t kMaxNameUnits = 32000;  // the descriptor size is 16 bits
constexpr uint64_t kMaxValueBytes = static_cast<uint64_t>(INT32_MAX);
constexpr size_t kGatherBytes = 64 * 1024;

[[noreturn]] void Fail(int32_t number, const std::string& what) {
  throw VelkinError(number, kSource, "Cannot save the recordset: " + what);
}

// Decided once per column by PlanColumn and only read afterwards. ColumnBytes and WriteRows both
// branch on it and must count and write the same bytes.
struct ColumnPlan {
  std::u16string name;
  uint16_t db_type = kDbTypeI4;
  uint32_t max_length = 4;
  uint32_t flags = 0;
  bool nullable = false;
  bool text = false;
  bool fixed_width = false;  // short fixed-length text: padded to max_length, no length byte
  bool prefix32 = false;
};

// Text of a cell as stored; integers in text fields are written as their decimal digits.
std::string_view CellText(const RecordValue& v, std::string& scratch) {
  // A string cell is viewed where it is and other kinds go through `scratch`, so a result lasts
  // only until the next call with the same `scratch`. Callers filter out NULL cells first, since
  // std::get would throw on them.
  if (std::holds_alternative<std::string>(v)) return std::get<std::string>(v);
  if (std::holds_alternative<double>(v)) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", std::get<double>(v));
    scratch = buf;
    return scratch;
  }
  scratch = std::to_string(std::get<int32_t>(v));
  return scratch;
}

// Checks one field against its values and plans how it is stored: type, size, flags.
ColumnPlan PlanColumn(const Recordset& rs, size_t c, std::string& scratch) {
  const auto& fields = rs.Fields();
  const size_t rows = rs.RowCount();
  const FieldInfo& f = fields[c];
  ColumnPlan p;
  if (f.name.empty()) Fail(err::kInvalidCall, "field " + std::to_string(c + 1) + " has no name");
  for (size_t j = 0; j < c; ++j) {
    if (velkin::text::EqualsIgnoreCase(fields[j].name, f.name)) {
      Fail(err::kInvalidCall, "field name " + f.name + " appears twice");
    }
  }
  p.name = velkin::text::Utf8ToUtf16(f.name);
  if (p.name.size() > kMaxNameUnits) Fail(err::kInvalidCall, "field name " + f.name + " is too long");

  // Longest value and whether any is NULL, to size and flag the column.
  uint64_t longest = 0;
  bool has_null = false;
  for (size_t r = 0; r < rows; ++r) {
    const RecordValue& v = rs.Cell(r, c);
    if (std::holds_alternative<std::monostate>(v)) {
      has_null = true;
    } else if (f.type == adDate) {
      if (!std::holds_alternative<double>(v)) {
        Fail(err::kDataValueOutOfRange,
             "field " + f.name + " holds a non-date in row " + std::to_string(r + 1));
      }
    } else if (std::holds_alternative<double>(v)) {
      // Date fields were handled above, so this refuses a double in integer and text fields alike.
      // A whole number in a text field passes and is measured by its digits: -120 counts as 4.
      Fail(err::kDataValueOutOfRange,
           "field " + f.name + " holds a date in row " + std::to_string(r + 1));
    } else if (f.type == adInteger) {
      if (!std::holds_alternative<int32_t>(v)) {
        Fail(err::kDataValueOutOfRange,
             "field " + f.name + " holds text in row " + std::to_string(r + 1));
      }
    } else {
      longest = std::max<uint64_t>(longest, CellText(v, scratch).size());
    }
  }
  if (longest > kMaxValueBytes)
    Fail(err::kDataValueOutOfRange, "a value of field " + f.name + " is over 2 GB");

  // Negative attributes stand for defaults. AdtgReader clears the top bit, so fields it has read
  // do not take this path and keep their own flags.
  const bool defaults = f.attributes < 0;
  const uint32_t size = static_cast<uint32_t>(std::max<int32_t>(f.defined_size, 0));
  if (f.type == adInteger) {
    p.flags = defaults ? (kFlagWrite | kFlagFixed | kFlagNullable) : uint32_t(f.attributes);
  } else if (f.type == adDate) {
    p.flags = defaults ? (kFlagWrite | kFlagFixed | kFlagNullable) : uint32_t(f.attributes);
    p.db_type = kDbTypeDate;
    p.max_length = 8;
  } else if (f.type == adVarChar) {
    if (longest > size) {
      Fail(err::kDataValueOutOfRange, "a value of field " + f.name + " is longer than its " +
                                          std::to_string(size) + " characters");
    }
    p.flags = defaults ? (kFlagWrite | kFlagNullable) : uint32_t(f.attributes);
    // The reader tells adVarChar from adLongVarChar by this flag alone, so it is forced to match
    // the field type here and in the next branch.
    p.flags &= ~kFlagLong;
    p.max_length = size;
  } else if (f.type == adLongVarChar) {
    p.flags = defaults ? (kFlagWrite | kFlagLong | kFlagNullable) : uint32_t(f.attributes);
    p.flags |= kFlagLong;
    // The size must hold the longest value: ADO picks the length prefix from it.
    p.max_length = static_cast<uint32_t>(std::max<uint64_t>(size, longest));
  } else {
    Fail(err::kInvalidCall, "field " + f.name + " has an unsupported type");
  }
  p.flags &= ~kFlagChapter;
  // Rows hold presence bits for nullable columns only, so a NULL in any other column could not be
  // expressed. One NULL cell therefore makes its column nullable, whatever its attributes say.
  if (has_null && !(p.flags & (kFlagNullable | kFlagMayBeNull))) p.flags |= kFlagNullable;
  p.nullable = (p.flags & (kFlagNullable | kFlagMayBeNull)) != 0;
  if (f.type != adInteger && f.type != adDate) {
    p.text = true;
    p.db_type = kDbTypeStr;
    // The same choice as in the reader's ReadColumns: size first, then the fixed flag, so a fixed
    // text above the limit still gets a four-byte length.
    p.prefix32 = p.max_length > kShortTextCapacity;
    p.fixed_width = !p.prefix32 && (p.flags & kFlagFixed);
  }
  return p;
}

// Bytes a column adds to the file: its descriptor and its values.
uint64_t ColumnBytes(const Recordset& rs, size_t c, const ColumnPlan& p, std::string& scratch) {
  // Token and size take 3 bytes. The body takes 29 beside the name: 3 for presence, 2 each for
  // ordinal, name count and type, 16 for length, precision, scale and flags, and 4 for the two
  // closing numbers.
  uint64_t total = 3 + 29 + 2 * p.name.size();
  for (size_t r = 0; r < rs.RowCount(); ++r) {
    const RecordValue& v = rs.Cell(r, c);
    if (std::holds_alternative<std::monostate>(v)) continue;
    if (!p.text || p.fixed_width) {
      total += p.max_length;
    } else {
      total += (p.prefix32 ? 4 : 1) + CellText(v, scratch).size();
    }
  }
  return total;
}

// The fixed blocks before the columns, with the column and row counts filled in.
void WriteHeader(velkin::le::Writer& w, size_t columns, size_t rows) {
  w.Bytes(std::span<const uint8_t>(kHeader));
  w.Bytes(std::span<const uint8_t>(kHandlerOptions));
  const size_t result_at = w.size();
  w.Bytes(std::span<const uint8_t>(kResultDescriptor));
  // Taken only after the block is appended, since appending can move the buffer; for the same
  // reason it must not be used after the next append.
  uint8_t* result = w.data().data() + result_at;
  velkin::le::PutU16(result + kVisibleColumnsAt, static_cast<uint16_t>(columns));
  velkin::le::PutU16(result + kTotalColumnsAt, static_cast<uint16_t>(columns));
  velkin::le::PutU32(result + kRowCountAt, static_cast<uint32_t>(rows));
  w.Bytes(std::span<const uint8_t>(kResultContext));
}

void WriteColumnDescriptors(velkin::le::Writer& w, const std::vector<ColumnPlan>& plan) {
  for (size_t c = 0; c < plan.size(); ++c) {
    const ColumnPlan& p = plan[c];
    w.U8(kTokenColumnDescriptor);
    w.U16(static_cast<uint16_t>(29 + 2 * p.name.size()));
    w.U8(0x80);  // friendly name and the auto-increment flag follow
    w.U8(0x01);
    w.U8(0x00);
    w.U16(static_cast<uint16_t>(c + 1));
    w.U16(static_cast<uint16_t>(p.name.size()));
    for (const char16_t u : p.name) w.U16(u);
    w.U16(p.db_type);
    w.U32(p.max_length);
    w.U32(0);  // precision
    w.U32(0);  // scale
    w.U32(p.flags);
    w.U16(0x0000);  // not auto-increment
    w.U16(0xFFFF);  // visible
  }
}

// Every row: its token, the bits of its NULL cells, its values. Small pieces are gathered in
// `w`; large values go to the sink straight from the table.
void WriteRows(const Recordset& rs, const std::vector<ColumnPlan>& plan, size_t presence_bytes,
               velkin::le::Writer& w, AdtgWriter::Sink& sink, std::string& scratch) {
  auto flush = [&] {
    if (w.size() > 0) sink.Put(std::span<const uint8_t>(w.data()));
    // Clearing a vector keeps its capacity, so the reserved buffer is filled again without a new
    // allocation.
    w.data().clear();
  };
  std::vector<uint8_t> presence(presence_bytes);
  for (size_t r = 0; r < rs.RowCount(); ++r) {
    w.U8(kTokenOriginalRow);
    // Unused trailing bits are 1, as ADO writes them.
    std::fill(presence.begin(), presence.end(), uint8_t{0xFF});
    size_t bit = 0;
    for (size_t c = 0; c < plan.size(); ++c) {
      if (!plan[c].nullable) continue;
      if (std::holds_alternative<std::monostate>(rs.Cell(r, c))) {
        // `bit` counts nullable columns only, highest bit first. If the third nullable column is
        // NULL, `bit` is 2, the mask is 0x80 >> 2 = 0x20, and a byte of 0xFF becomes 0xDF.
        presence[bit / 8] &= static_cast<uint8_t>(~(0x80u >> (bit % 8)));
      }
      ++bit;
    }
    w.Bytes(std::span<const uint8_t>(presence));
    for (size_t c = 0; c < plan.size(); ++c) {
      const ColumnPlan& p = plan[c];
      const RecordValue& v = rs.Cell(r, c);
      if (std::holds_alternative<std::monostate>(v)) continue;
      if (p.db_type == kDbTypeDate) {
        w.F64(std::get<double>(v));
        continue;
      }
      if (!p.text) {
        w.I32(std::get<int32_t>(v));
        continue;
      }
      const std::string_view text = CellText(v, scratch);
      if (p.fixed_width) {
        w.Bytes(text);
        // The count cannot go below zero, because PlanColumn leaves no value longer than
        // `max_length`. With a width of 10, "abc" is followed by 7 spaces, which the reader
        // returns as part of the value.
        w.data().insert(w.data().end(), p.max_length - text.size(), uint8_t{' '});
      } else if (p.prefix32) {
        w.U32(static_cast<uint32_t>(text.size()));
        if (text.size() >= kGatherBytes) {
          // Gathered bytes, including the length just written, must reach the sink before the
          // value itself, or the stream would be out of order.
          flush();
          sink.Put(
              std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
        } else {
          w.Bytes(text);
        }
      } else {
        w.U8(static_cast<uint8_t>(text.size()));
        w.Bytes(text);
      }
      if (w.size() >= kGatherBytes) flush();
    }
  }
  // With no rows at all, the flush after this token is the one that delivers the header and
  // descriptors.
  w.U8(kTokenDone);
  flush();
}
}  // namespace

void AdtgWriter::Write(const Recordset& rs, Sink& sink) {
  const auto& fields = rs.Fields();
  const size_t rows = rs.RowCount();
  if (!rs.IsOpen()) throw VelkinError(err::kRecordsetClosed, kSource, "The recordset is closed");
  if (fields.empty()) Fail(err::kInvalidCall, "it has no fields");
  if (fields.size() > std::numeric_limits<uint16_t>::max())
    Fail(err::kInvalidCall, "too many fields");
  if (rows > std::numeric_limits<uint32_t>::max()) Fail(err::kInvalidCall, "too many rows");

  // Every column is checked and sized before a byte goes to the sink.
  std::vector<ColumnPlan> plan(fields.size());
  uint64_t total = kHeader.size() + kHandlerOptions.size() + kResultDescriptor.size() +
                   kResultContext.size() + 1;
  size_t nullable_count = 0;
  std::string scratch;
  for (size_t c = 0; c < fields.size(); ++c) {
    plan[c] = PlanColumn(rs, c, scratch);
    nullable_count += plan[c].nullable ? 1 : 0;
    total += ColumnBytes(rs, c, plan[c], scratch);
  }
  const size_t presence_bytes = (nullable_count + 7) / 8;
  // Each row has one token byte and its presence bits: with 10 nullable columns that is 1 + 2 = 3
  // bytes, so 1000 rows add 3000.
  total += rows * (1 + presence_bytes);

  sink.Begin(total);
  velkin::le::Writer w;
  w.data().reserve(kGatherBytes);
  WriteHeader(w, fields.size(), rows);
  WriteColumnDescriptors(w, plan);
  WriteRows(rs, plan, presence_bytes, w, sink, scratch);
}

std::vector<uint8_t> AdtgWriter::Write(const Recordset& rs) {
  struct VectorSink : Sink {
    std::vector<uint8_t> bytes;
    void Begin(uint64_t total) override {
      bytes.reserve(static_cast<size_t>(total));
      velkin::memory::AdviseLargeBuffer(bytes.data(), bytes.capacity());
    }
    void Put(std::span<const uint8_t> piece) override {
      bytes.insert(bytes.end(), piece.begin(), piece.end());
    }
  } sink;
  Write(rs, sink);
  // A member of a local object is not moved on return by itself, so without std::move the whole
  // file would be copied.
  return std::move(sink.bytes);
}

}  // namespace VelkinData3::adtg
