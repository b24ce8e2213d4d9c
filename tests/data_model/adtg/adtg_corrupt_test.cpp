// Damaged and hostile files: a clear error naming the fault, never a crash or a read past the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "data_model/adtg/adtg_reader.h"
#include "data_model/adtg/adtg_writer.h"
#include "platform/base/velkin_error.h"
#include "tests/data_model/adtg/adtg_test_util.h"

namespace VelkinData3 {
namespace {
using Bytes = std::vector<uint8_t>;

Bytes ExampleA() { return test::ReadBytes(test::Fixture("derived_example_a.adtg")); }
Bytes ExampleAInserts() { return test::ReadBytes(test::Fixture("derived_example_a_inserts.adtg")); }
Bytes ExampleB() { return test::ReadBytes(test::Fixture("derived_example_b.adtg")); }

Bytes Patch(Bytes b, size_t at, std::initializer_list<uint8_t> with) {
  std::copy(with.begin(), with.end(), b.begin() + static_cast<ptrdiff_t>(at));
  return b;
}

// Two fields whose names differ only in case.
Bytes SameNames() {
  Recordset rs;
  rs.AppendField("ID", adInteger, 4);
  rs.AppendField("Ix", adInteger, 4);
  rs.Open();
  Bytes b = adtg::AdtgWriter::Write(rs);
  const uint8_t x[] = {'x', 0};
  auto it = std::search(b.begin(), b.end(), std::begin(x), std::end(x));
  *it = 'd';
  return b;
}

// Example A's column descriptors followed by a second result descriptor.
Bytes SecondResultSet() {
  Bytes a = ExampleA(), b(a.begin(), a.begin() + 0x15A);
  b.insert(b.end(), a.begin() + 0x25, a.begin() + 0x25 + 106);
  return b;
}

// Column 1 carries four bytes of extras after its visible flag, inside its counted size.
Bytes ColumnExtras() {
  Bytes b = ExampleA();
  b[0x10F] += 4;
  b.insert(b.begin() + 0x132, {2, 0, 0, 0});
  return b;
}

TEST(AdtgCorrupt, EachFaultIsReportedWithWhatIsWrong) {
  struct Case {
    const char* what;
    Bytes bytes;
    const char* message;  // nullptr: the file is sound and must read
  };
  const Case cases[] = {
      {"signature", Patch(ExampleA(), 2, {'X'}), "no TableGram signature at byte 0"},
      {"version", Patch(ExampleA(), 5, {1}), "unsupported ADTG version 1.0"},
      {"byte order", Patch(ExampleA(), 7, {1}), "big-endian"},
      {"unicode", Patch(ExampleA(), 8, {1}), "Unicode"},
      {"handler token", Patch(ExampleA(), 9, {0x03}), "expected the handler options"},
      {"short result", Patch(ExampleA(), 0x26, {0x10, 0x00}), "too short"},
      {"column count", Patch(ExampleA(), 0x3D, {3}),
       "2 column descriptors where the result descriptor announces 3"},
      {"ordinal", Patch(ExampleA(), 0x114, {2}), "column ordinal 2 where 1 was due"},
      {"duplicate", SameNames(), "field name Id appears twice"},
      {"wide text", Patch(ExampleA(), 0x144, {0x82}), "field NAME has unsupported type 0x0082"},
      {"chapter type", Patch(ExampleA(), 0x144, {0x88}), "hierarchical"},
      {"chapter flag", Patch(ExampleA(), 0x153, {0x20}), "hierarchical"},
      {"second result set", SecondResultSet(), "hierarchical"},
      {"row token", Patch(ExampleA(), 0x15A, {0x08}), "unexpected token 0x08 at byte 346"},
      {"no end",
       [] {
         Bytes b = ExampleA();
         b.pop_back();
         return b;
       }(),
       "ends before its end token"},
      {"huge length", Patch(ExampleB(), 0x138, {0x00, 0x00, 0x00, 0x80}), "out of range"},
      {"length past end", Patch(ExampleB(), 0x138, {0xFF, 0xFF, 0xFF, 0x7F}),
       "claims 2147483647 bytes, more than the file holds"},
      {"set and null", Patch(ExampleAInserts(), 0x15C, {0x40}), "field NAME is both set and NULL"},
      {"null not nullable", Patch(ExampleAInserts(), 0x166, {0x00, 0xC0}),
       "NULL forced into field ID"},
      {"value past end", Patch(ExampleA(), 0x160, {0x30}), "needed 48, 10 left) in row 1"},
      // Sound variations real files show.
      {"trailing bytes",
       [] {
         Bytes b = ExampleA();
         b.push_back(0x55);
         return b;
       }(),
       nullptr},
      {"column extras", ColumnExtras(), nullptr},
      {"base column name only", Patch(ExampleA(), 0x135, {0x10}), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.message) {
      const auto table = adtg::AdtgReader::Read(c.bytes);
      ASSERT_EQ(table.rows.size(), 2u);
      EXPECT_EQ(table.fields[1].name, "NAME");
      EXPECT_EQ(table.rows[0][1], RecordValue(std::string("Red")));
      continue;
    }
    const auto e = test::CatchError([&] { adtg::AdtgReader::Read(c.bytes); });
    EXPECT_EQ(e.number, velkin::err::kBadFileFormat);
    EXPECT_NE(e.description.find(c.message), std::string::npos) << e.description;
  }
}

// Every file cut short anywhere is refused, and every single damaged byte either still reads
// or is refused: no other exception, no crash, no read past the end (the sanitizers watch).
TEST(AdtgCorrupt, TruncatedAndFlippedFixturesNeverCrash) {
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(VELKIN_TEST_FIXTURES)) {
    if (entry.path().extension() != ".adtg") continue;
    ++files;
    SCOPED_TRACE(entry.path().filename().string());
    const Bytes file = test::ReadBytes(entry.path());
    auto outcome = [](const Bytes& b) {
      try {
        adtg::AdtgReader::Read(b);
        return 0;
      } catch (const velkin::VelkinError& e) {
        return e.number();
      }
    };
    for (size_t n = 0; n < file.size(); ++n) {
      ASSERT_EQ(outcome(Bytes(file.begin(), file.begin() + static_cast<ptrdiff_t>(n))),
                velkin::err::kBadFileFormat)
          << "cut to " << n << " bytes";
    }
    Bytes damaged = file;
    for (size_t i = 0; i < file.size(); ++i) {
      for (const uint8_t mask : {0xFF, 0x01, 0x80}) {
        damaged[i] ^= mask;
        const int r = outcome(damaged);
        ASSERT_TRUE(r == 0 || r == velkin::err::kBadFileFormat) << "byte " << i;
        damaged[i] = file[i];
      }
    }
  }
  ASSERT_GT(files, 0u) << "no recordset files in " << VELKIN_TEST_FIXTURES;
}

// Rows of NULL cells take a few bits each in the file and a whole value each in memory: memory
// is bounded by the file's size, so a small file cannot ask for gigabytes. It is refused with
// "out of memory" instead, while a table of real values of the same size reads.
TEST(AdtgCorrupt, RowsOfNullsCannotAskForMemoryOutOfProportion) {
  Recordset rs;
  for (int c = 0; c < 64; ++c) rs.AppendField("F" + std::to_string(c), adInteger, 4);
  rs.Open();
  rs.AddNew();  // every cell NULL: 9 bytes a row in the file
  const Bytes one = adtg::AdtgWriter::Write(rs);
  rs.AddNew();
  const Bytes two = adtg::AdtgWriter::Write(rs);
  // The file of many such rows, built from the bytes of one: the row count in the header is
  // set, the row repeated, and the end token stays last.
  const size_t row = two.size() - one.size();
  const Bytes row_bytes(one.end() - 1 - static_cast<ptrdiff_t>(row), one.end() - 1);
  const size_t count_at = static_cast<size_t>(
      std::mismatch(one.begin(), one.end(), two.begin()).first - one.begin());
  auto many = [&](uint32_t rows) {
    Bytes b(one.begin(), one.end() - 1);
    for (int k = 0; k < 4; ++k) b[count_at + k] = static_cast<uint8_t>(rows >> (8 * k));
    for (uint32_t r = 1; r < rows; ++r) b.insert(b.end(), row_bytes.begin(), row_bytes.end());
    b.push_back(one.back());
    return b;
  };
  ASSERT_EQ(many(2), two);
  constexpr int kRows = 400000;
  const Bytes nulls = many(kRows);
  ASSERT_LT(nulls.size(), size_t{4} << 20);
  try {
    adtg::AdtgReader::Read(nulls);
    FAIL() << "a " << nulls.size() << "-byte file was read into " << kRows << " x 64 values";
  } catch (const velkin::VelkinError& e) {
    EXPECT_EQ(e.number(), velkin::err::kOutOfMemory) << e.what();
  }

  Recordset values;
  values.AppendField("N", adInteger, 4);
  values.Open();
  for (int r = 0; r < 200000; ++r) {
    values.AddNew();
    values.SetValue("N", r);
  }
  const Bytes full = adtg::AdtgWriter::Write(values);
  EXPECT_EQ(adtg::AdtgReader::Read(full).rows.size(), 200000u);
}

}  // namespace
}  // namespace VelkinData3
