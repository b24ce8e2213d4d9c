// Save then Open gives back the same table; Save and Open fail cleanly.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "data_model/recordset.h"
#include "platform/base/velkin_error.h"
#include "tests/data_model/adtg/adtg_test_util.h"
#include "tests/support/temp_home.h"

namespace VelkinData3 {
namespace {
namespace fs = std::filesystem;
namespace err = velkin::err;
using namespace std::string_literals;

// The same seed gives the same bytes on every run and platform, since the output of std::mt19937
// is fixed by the C++ standard. Zero bytes can occur, so the result must be handled by length.
std::string RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (auto& ch : s) ch = static_cast<char>(gen() & 0xFF);
  return s;
}

// Reads back through a second Recordset, so nothing held in the first can hide a loss. The path
// must not exist yet, because Save refuses an existing target; callers pass one in a fresh folder.
test::TableDump SaveAndOpen(const Recordset& rs, const fs::path& path) {
  rs.Save(path);
  Recordset back;
  back.Open(path);
  return test::Dump(back);
}

// Names of the files in a folder, to show that nothing (no temporary file) is left behind.
std::vector<std::string> Listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  // Directory iteration has no set order, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(AdtgRoundTrip, ThreeFieldTypesWithZeroOneAndManyRows) {
  for (const int rows : {0, 1, 10000}) {
    SCOPED_TRACE(rows);
    Recordset rs;
    rs.AppendField("Id", adInteger, 4);
    rs.AppendField("Title", adVarChar, 50);
    rs.AppendField("Body", adLongVarChar, 300);
    rs.Open();
    for (int i = 0; i < rows; ++i) {
      rs.AddNew();
      // Mixes signs without overflowing: the largest product, at i = 9998, is 1047080542, which
      // fits in an int32_t.
      rs.SetValue("Id", i % 3 == 0 ? -i * 7919 : i * 104729);
      // Lengths run from 0 to 50, the full size of the field, and rows where i % 5 is 1 leave
      // Title NULL. Row 50 gets fifty letters, row 51 gets NULL and row 102 gets an empty text.
      if (i % 5 != 1) rs.SetValue("Title", std::string(i % 51, static_cast<char>('A' + i % 26)));
      // Row 2 stores an empty Body, row 3 leaves it NULL, and the other remainders store up to 300
      // random bytes, again the full field size.
      if (i % 7 == 2)
        rs.SetValue("Body", "");  // empty, not NULL
      else if (i % 7 != 3)
        rs.SetValue("Body", RandomBytes(i % 301, i));
    }
    const auto path = velkin::test::FreshDir("rt" + std::to_string(rows)) / "table.adtg";
    test::ExpectSameTable(test::Dump(rs), SaveAndOpen(rs, path));
  }
}

TEST(AdtgRoundTrip, LongFieldsKeepEveryByte) {
  std::string every_byte;
  for (int i = 0; i < 256; ++i) every_byte.push_back(static_cast<char>(i));
  // The s suffix keeps the bytes after the embedded zero; a plain literal converted to a string
  // would stop there with 4 bytes of the 6. The last case is 50 MiB.
  const std::string cases[] = {"", every_byte, "\r\n\x80\xFF\0\r"s, RandomBytes(50u << 20, 7)};
  int n = 0;
  for (const auto& value : cases) {
    SCOPED_TRACE(value.size());
    Recordset rs;
    // The declared size equals the value's length, so the first case is a field of size 0 holding
    // a text that is present but empty.
    rs.AppendField("Data", adLongVarChar, static_cast<int32_t>(value.size()));
    rs.Open();
    rs.AddNew();
    rs.SetValue("Data", value);
    const auto path = velkin::test::FreshDir("long" + std::to_string(n++)) / "long.adtg";
    Recordset back;
    rs.Save(path);
    back.Open(path);
    // An empty value must come back as empty and not as NULL.
    ASSERT_FALSE(back.IsNull("data"));
    // Compared inside EXPECT_TRUE so that a mismatch does not print 50 MiB of bytes.
    EXPECT_TRUE(back.GetString("DATA") == value);
    EXPECT_EQ(back.Fields()[0].defined_size, static_cast<int32_t>(value.size()));
  }
}

// A sequence header: six long fields holding whole files, an integer and a 1024-char text.
TEST(AdtgRoundTrip, HeaderTableWithSixLongFields) {
  Recordset rs;
  rs.AppendField("Version", adInteger, 4);
  rs.AppendField("Title", adVarChar, 1024);
  for (int k = 0; k < 6; ++k) rs.AppendField("Blob" + std::to_string(k), adLongVarChar, 0);
  rs.Open();
  rs.AddNew();
  rs.SetValue("Version", INT32_MIN);
  rs.SetValue("title", std::string(1024, '\xE9'));
  for (int k = 0; k < 6; ++k) {
    // The tail adds 5 bytes, zero byte included, so Blob0 holds only those 5 and Blob3 holds 3005.
    std::string blob = RandomBytes(1000 * k, k) + "\r\n\x00\x80\xFF"s;
    rs.SetValue("BLOB" + std::to_string(k), blob);
  }
  const auto dir = velkin::test::FreshDir("header");
  test::TableDump want = test::Dump(rs);
  // Long fields grow to hold their values.
  for (int k = 0; k < 6; ++k) {
    // The blobs were declared with size 0, so the expected sizes are set by hand to the value
    // lengths. Version and Title come first, hence the offset of 2.
    want.fields[2 + k].defined_size = static_cast<int32_t>(1000 * k + 5);
  }
  test::ExpectSameTable(want, SaveAndOpen(rs, dir / "header.adtg"));
}

// Rows added to a table read from a file may leave a non-nullable field unset; Save keeps them.
TEST(AdtgRoundTrip, UnsetFieldsOfANonNullableColumnSurviveSave) {
  Recordset rs;
  rs.Open(test::Fixture("type_Integer.adtg"));
  rs.AddNew();
  const auto path = velkin::test::FreshDir("unset") / "t.adtg";
  // Taken before saving, with the new row's fields still unset. Attributes are not part of the
  // comparison below, so only names, types, sizes and cells have to match.
  const auto want = test::Dump(rs);
  test::ExpectSameTable(want, SaveAndOpen(rs, path));
}

TEST(AdtgRoundTrip, SaveFailsWithoutTouchingTheFolder) {
  const auto dir = velkin::test::FreshDir("savefail");
  const auto existing = dir / "existing.adtg";
  test::WriteBytes(existing, {1, 2, 3});

  Recordset good;
  good.AppendField("A", adVarChar, 2);
  good.Open();
  good.AddNew();
  good.SetValue("A", "ok");
  Recordset closed;
  Recordset no_fields;
  // Open but without fields, so that the error comes from the missing fields and not from a closed
  // recordset.
  no_fields.Open();
  Recordset too_long;  // only a reader's Assign can hold this
  too_long.Assign({FieldInfo{"A", adVarChar, 2}}, {{RecordValue(std::string("abc"))}});

  struct Case {
    const char* what;
    const Recordset* rs;
    fs::path target;
    int32_t format;
    int32_t number;
  };
  const Case cases[] = {
      {"target exists", &good, existing, adPersistADTG, err::kFileAlreadyExists},
      {"folder missing", &good, dir / "nope" / "x.adtg", adPersistADTG, err::kFileNotFound},
      {"XML format", &good, dir / "x.adtg", 1, err::kInvalidCall},
      {"closed", &closed, dir / "x.adtg", adPersistADTG, err::kRecordsetClosed},
      {"no fields", &no_fields, dir / "x.adtg", adPersistADTG, err::kInvalidCall},
      {"text too long", &too_long, dir / "x.adtg", adPersistADTG, err::kDataValueOutOfRange},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The recordsets are shared between cases, and each case is expected to fail, so no earlier
    // one creates the target of a later one.
    const auto e = test::CatchError([&] { c.rs->Save(c.target, c.format); });
    EXPECT_EQ(e.number, c.number) << e.description;
    // The listing shows that a refused save leaves neither a partial nor a temporary file, and the
    // bytes below show that the existing file was not overwritten.
    EXPECT_EQ(Listing(dir), std::vector<std::string>{"existing.adtg"});
    EXPECT_EQ(test::ReadBytes(existing), (std::vector<uint8_t>{1, 2, 3}));
  }
}

TEST(AdtgRoundTrip, OpenFailuresNameTheFileAndLeaveTheRecordsetClosed) {
  const auto dir = velkin::test::FreshDir("openfail");
  auto corrupt = test::ReadBytes(test::Fixture("derived_example_a.adtg"));
  corrupt.pop_back();  // no end token
  test::WriteBytes(dir / "corrupt.adtg", corrupt);
  struct Case {
    fs::path path;
    int32_t number;
  };
  // One case each for a path that does not exist, a path that is a folder, and a file that exists
  // but ends too early.
  const Case cases[] = {{dir / "missing.adtg", err::kFileNotFound},
                        {dir, err::kPathFileAccess},
                        {dir / "corrupt.adtg", err::kBadFileFormat}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Recordset rs;
    const auto e = test::CatchError([&] { rs.Open(c.path); });
    EXPECT_EQ(e.number, c.number) << e.description;
    EXPECT_NE(e.description.find(c.path.string()), std::string::npos) << e.description;
    EXPECT_FALSE(rs.IsOpen());
  }

  Recordset open;
  open.Open(test::Fixture("type_Integer.adtg"));
  // A recordset that is already open refuses a second Open, even of the same readable file.
  EXPECT_EQ(test::CatchError([&] { open.Open(test::Fixture("type_Integer.adtg")); }).number,
            err::kInvalidCall);
}

}  // namespace
}  // namespace VelkinData3

namespace VelkinData3 {
namespace {
// Dates are stored as the 8-byte OLE value: whole days, quarter-hour fractions and Null come
// back bit for bit, and a date field refuses text.
TEST(AdtgRoundTrip, DatesKeepTheirExactValue) {
  Recordset rs;
  rs.AppendField("When", adDate, 8);
  rs.AppendField("Name", adVarChar, 10);
  rs.Open();
  // Covers zero, a whole day, fractions of a day and a negative value. The fourth is 23:15 written
  // as a fraction, which has to survive without rounding.
  const double values[] = {0.0, 42036.0, 0.75, 23.0 / 24 + 0.25 / 24, -1.5, 2958465.999988426};
  for (double v : values) {
    rs.AddNew();
    rs.SetValue("When", v);
  }
  rs.AddNew();
  rs.SetNull("When");
  // The refused text must also leave the cell as it was; the last check of the test finds it still
  // NULL.
  EXPECT_THROW(rs.SetValue("When", "tomorrow"), velkin::VelkinError);
  const fs::path path = velkin::test::FreshDir("adtg_dates") / "dates.adtg";
  rs.Save(path);
  Recordset back;
  back.Open(path);
  ASSERT_EQ(back.Fields()[0].type, adDate);
  back.MoveFirst();
  for (double v : values) {
    ASSERT_FALSE(back.Eof());
    EXPECT_EQ(back.GetDouble("When"), v);
    back.MoveNext();
  }
  // Six moves have passed the six values, so the seventh row, the one set to NULL, is current
  // here.
  EXPECT_TRUE(back.IsNull("When"));
}
}  // namespace
}  // namespace VelkinData3
