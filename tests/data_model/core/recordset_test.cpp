/*
 * Exercises Recordset as an in-memory table with a cursor: fields are appended, the set is opened,
 * rows are added and written through the current row, then read back by walking from MoveFirst to
 * Eof. Most tests start from the same three-field set, and refused calls are turned into error
 * numbers so that each can be compared in one line. Together the tests pin field names that ignore
 * case, a stable sort that later rows join, refused writes that change nothing, and number
 * conversion that does not follow the locale.
 */
#include "data_model/recordset.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/base/velkin_error.h"
#include "tests/support/comma_locale.h"

namespace VelkinData3 {
namespace {

// Gives 0 when f returns normally, so a 0 in a failed expectation means that no error was raised.
// Exceptions of other types pass through and fail the test.
int32_t ErrorNumber(const std::function<void()>& f) {
  try {
    f();
  } catch (const velkin::VelkinError& e) {
    return e.number();
  }
  return 0;
}

Recordset Keys() {
  Recordset rs;
  rs.AppendField("Network", adInteger, 4);
  rs.AppendField("Device", adInteger, 4);
  rs.AppendField("Tag", adVarChar, 8);
  rs.Open();
  return rs;
}

// Leaves the cursor at Eof, so a caller has to move it or add a row before reading fields again.
std::vector<std::string> WalkTags(Recordset& rs) {
  std::vector<std::string> tags;
  for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) tags.push_back(rs.GetString("tag"));
  return tags;
}

TEST(Recordset, AddNewCompletesWithoutUpdateAndUnsetFieldsReadEmpty) {
  Recordset rs = Keys();
  EXPECT_TRUE(rs.Eof());
  rs.AddNew();
  rs.SetValue("NETWORK", 7);
  rs.AddNew();  // the first row is complete now
  // The second AddNew made the new row current, so this 0 comes from an unset field and not from
  // the row holding 7.
  EXPECT_EQ(rs.GetLong("Network"), 0);
  EXPECT_EQ(rs.GetString("Tag"), "");
  EXPECT_EQ(rs.RecordCount(), 2);
  rs.MoveFirst();
  EXPECT_EQ(rs.GetLong("network"), 7);
  EXPECT_EQ(rs.GetDouble("Network"), 7.0);
  EXPECT_EQ(rs.GetString("Network"), "7");
  EXPECT_TRUE(rs.FieldExists("tAg"));
  EXPECT_FALSE(rs.FieldExists("Tags"));
}

TEST(Recordset, SortIsStableMultiKeySignedAndPlacesLaterRows) {
  Recordset rs = Keys();
  const struct {
    int32_t network, device;
    const char* tag;
  } rows[] = {{2, 1, "a"}, {-1, 5, "b"}, {2, -3, "c"}, {10, 0, "d"}, {2, 1, "e"}, {-1, 5, "f"}};
  for (const auto& r : rows) {
    rs.AddNew();
    rs.SetValue("Network", r.network);
    rs.SetValue("Device", r.device);
    rs.SetValue("Tag", r.tag);
  }
  rs.SetSort("Network, Device");
  // b and f share the key (-1, 5), and a and e share (2, 1); both pairs keep the order in which
  // they were added. Comparing the numbers as text would put 10 before 2.
  EXPECT_EQ(WalkTags(rs), (std::vector<std::string>{"b", "f", "c", "a", "e", "d"}));
  // Rows added after the sort was set are visited in key order too.
  rs.AddNew();
  rs.SetValue("Network", 2);
  rs.SetValue("Device", 0);
  rs.SetValue("Tag", "g");
  rs.AddNew();
  rs.SetValue("Tag", "h");
  // The sort key changes after the tag is written, and Device stays unset. The row must still move
  // to the front with Tag intact.
  rs.SetValue("Network", -5);
  EXPECT_EQ(WalkTags(rs), (std::vector<std::string>{"h", "b", "f", "c", "g", "a", "e", "d"}));
  EXPECT_EQ(rs.Sort(), "Network, Device");
}

TEST(Recordset, EditingTheCurrentRowKeepsTheWalkOnIt) {
  Recordset rs = Keys();
  for (int i = 0; i < 3; ++i) {
    rs.AddNew();
    rs.SetValue("Network", i);
  }
  rs.SetSort("Network");
  rs.MoveFirst();
  rs.SetValue("Network", 9);  // moves to the end of the sort order
  EXPECT_EQ(rs.GetLong("Network"), 9);
  // The edited row now sorts after 1 and 2, so the next step runs off the end instead of going on
  // to the row that used to follow it.
  rs.MoveNext();
  EXPECT_TRUE(rs.Eof());
}

TEST(Recordset, ReportsTheStatedErrors) {
  Recordset rs = Keys();
  EXPECT_EQ(ErrorNumber([&] { rs.GetLong("Network"); }), velkin::err::kNoCurrentRecord);
  EXPECT_EQ(ErrorNumber([&] { rs.MoveNext(); }), velkin::err::kNoCurrentRecord);
  rs.AddNew();
  EXPECT_EQ(ErrorNumber([&] { rs.GetLong("Missing"); }), velkin::err::kItemNotFound);
  EXPECT_EQ(ErrorNumber([&] { rs.SetValue("Missing", 1); }), velkin::err::kItemNotFound);
  EXPECT_EQ(ErrorNumber([&] { rs.SetValue("Tag", "123456789"); }), velkin::err::kDataValueOutOfRange);
  EXPECT_EQ(ErrorNumber([&] { rs.SetValue("Network", "twelve"); }), velkin::err::kDataValueOutOfRange);
  // 3e10 is above 2147483647, the largest 32-bit integer.
  EXPECT_EQ(ErrorNumber([&] { rs.SetValue("Network", 3e10); }), velkin::err::kDataValueOutOfRange);
  EXPECT_EQ(ErrorNumber([&] { rs.SetSort("Nope"); }), velkin::err::kItemNotFound);
  EXPECT_EQ(ErrorNumber([&] { rs.SetFilter(1); }), velkin::err::kInvalidCall);
  // Nothing changed by the refused writes.
  EXPECT_EQ(rs.GetString("Tag"), "");
  EXPECT_EQ(rs.GetLong("Network"), 0);
  rs.SetValue("Network", "12");  // numeric text converts
  EXPECT_EQ(rs.GetLong("Network"), 12);
  rs.SetValue("Tag", "x1");
  EXPECT_EQ(ErrorNumber([&] { rs.GetLong("Tag"); }), velkin::err::kTypeMismatch);
  rs.SetFilter(0);
  rs.Close();
  EXPECT_EQ(ErrorNumber([&] { rs.AddNew(); }), velkin::err::kRecordsetClosed);
}

TEST(Recordset, LongTextKeepsEveryByte) {
  Recordset rs;
  rs.AppendField("data", adLongVarChar, 1 << 20);
  rs.Open();
  std::string bytes;
  // The very first byte is 0, so code that treated the text as a zero-terminated string would
  // store nothing.
  for (int i = 0; i < 1024; ++i) bytes.push_back(static_cast<char>(i % 256));
  rs.AddNew();
  rs.SetValue("data", bytes);
  rs.MoveFirst();
  EXPECT_EQ(rs.GetString("DATA"), bytes);
}

}  // namespace
}  // namespace VelkinData3

namespace VelkinData3 {
namespace {
// Text fields hold numbers with a '.', and read them back the same, whatever the locale.
TEST(Recordset, NumbersInTextIgnoreACommaDecimalLocale) {
  velkin::test::CommaDecimalLocale comma;
  // If the locale could not be set, the checks below would pass without testing anything.
  ASSERT_TRUE(comma.active());
  Recordset rs = Keys();
  rs.AddNew();
  rs.SetValue("Tag", 1.5);
  EXPECT_EQ(rs.GetString("Tag"), "1.5");
  EXPECT_EQ(rs.GetDouble("Tag"), 1.5);
  rs.SetValue("Tag", "2.5");
  EXPECT_EQ(rs.GetLong("Tag"), 2);  // halves to even, not "2" read up to the '.'
  // The write itself is accepted, since the field holds text; only reading it as a number is
  // refused.
  rs.SetValue("Tag", "3,5");
  EXPECT_EQ(ErrorNumber([&] { rs.GetDouble("Tag"); }), velkin::err::kTypeMismatch);
}
}  // namespace
}  // namespace VelkinData3
