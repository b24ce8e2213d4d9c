#include "data_model/data_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/velkin_error.h"

namespace VelkinData3 {
namespace {

// A key table like the event table's: key text column, then two longs.
std::unique_ptr<DataTable> KeyTable(const std::vector<std::string>& keys) {
  auto t = std::make_unique<DataTable>();
  const int32_t widths[] = {70, 4, 4};
  const TableDataType types[] = {dataUnicodeString, dataLong, dataLong};
  t->SetupTable(widths, types);
  for (const auto& k : keys) {
    const int32_t row = t->InsertRows(t->GetBounds() + 1, 1);
    t->SetStringData(0, row, k);
  }
  return t;
}

// Inserts each key at its FindRightAfter position, as the collections do.
std::unique_ptr<DataTable> SortedByInsert(const std::vector<std::string>& keys) {
  auto t = KeyTable({});
  for (const auto& k : keys) {
    int32_t at = t->IndexSeek(0, k, FindRightAfter);
    if (at < 0) at = t->GetBounds() + 1;
    t->SetStringData(0, t->InsertRows(at, 1), k);
  }
  return t;
}

TEST(DataTable, IndexSeekMatrix) {
  struct Case {
    std::vector<std::string> keys;
    std::string value;
    int32_t left_or_equal, right_after, first_exact, last_exact;
  };
  const std::vector<std::string> dup = {"10", "20", "20", "20", "30"};
  const Case cases[] = {
      {dup, "20", 1, 4, 1, 3},   {dup, "5", -1, 0, -1, -1},  {dup, "25", 3, 4, -1, -1},
      {dup, "35", 4, -1, -1, -1}, {dup, "10", 0, 1, 0, 0},     {dup, "30", 4, -1, 4, 4},
      {{"20"}, "20", 0, -1, 0, 0}, {{"20"}, "10", -1, 0, -1, -1}, {{"20"}, "30", 0, -1, -1, -1},
      {{}, "20", -1, -1, -1, -1},
  };
  for (const auto& c : cases) {
    auto t = KeyTable(c.keys);
    SCOPED_TRACE(testing::Message() << c.keys.size() << " rows, value " << c.value);
    EXPECT_EQ(t->IndexSeek(0, c.value, FindLeftOrEqual), c.left_or_equal);
    EXPECT_EQ(t->IndexSeek(0, c.value, FindRightAfter), c.right_after);
    EXPECT_EQ(t->IndexSeek(0, c.value, FindFirstExact), c.first_exact);
    EXPECT_EQ(t->IndexSeek(0, c.value, FindLastExact), c.last_exact);
  }
}

TEST(DataTable, IndexSeekRefusals) {
  auto t = KeyTable({"1", "2"});
  EXPECT_EQ(t->IndexSeek(1, "1", FindLeftOrEqual), -1);  // not a text column
  EXPECT_EQ(t->IndexSeek(0, "1", static_cast<FindType>(7)), 0);
  EXPECT_EQ(KeyTable({})->IndexSeek(0, "1", static_cast<FindType>(7)), -1);
  try {
    t->IndexSeek(0, "x", FindLeftOrEqual);
    FAIL() << "a key that is not a number must be refused";
  } catch (const velkin::VelkinError& e) {
    EXPECT_EQ(e.number(), velkin::err::kTypeMismatch);
  }
}

TEST(DataTable, KeysOrderNumericallyFieldByField) {
  EXPECT_EQ(DataTable::CompareKeys("1,2,10", "1,2,9"), FirstKeyGreaterThan);
  EXPECT_EQ(DataTable::CompareKeys("1,2,3,-1", "1,2,3,0"), FirstKeyLessThan);
  EXPECT_EQ(DataTable::CompareKeys("1,2", "1,2,3"), KeysAreIdentical);  // only Key1's fields
  EXPECT_EQ(DataTable::CompareKeys("", "5"), KeysAreIdentical);
  EXPECT_THROW(DataTable::CompareKeys("1,2,3", "1,2"), velkin::VelkinError);
  EXPECT_EQ(DataTable::CompareKeys("-2147483648", "2147483647"), FirstKeyLessThan);

  // Built by inserts, rows land in numeric order even where text order differs.
  auto t = SortedByInsert({"1,2,10,0", "1,2,9,0", "1,2,3,0", "1,2,3,-1", "-1,0,0,0", "1,10,1,1"});
  std::vector<std::string> got;
  for (int32_t r = 0; r <= t->GetBounds(); ++r) got.push_back(t->StringData(0, r));
  EXPECT_EQ(got, (std::vector<std::string>{"-1,0,0,0", "1,2,3,-1", "1,2,3,0", "1,2,9,0",
                                           "1,2,10,0", "1,10,1,1"}));
  // A value with fewer fields than the stored keys cannot be compared.
  EXPECT_THROW(t->IndexSeek(0, "1,2,3", FindLeftOrEqual), velkin::VelkinError);
  EXPECT_EQ(t->IndexSeek(0, "1,2,3,-1", FindLeftOrEqual), 1);
}

TEST(DataTable, PageRuleGrowsAndShrinks) {
  DataTable t;
  const int32_t widths[] = {24};
  const TableDataType types[] = {dataLong};
  t.SetupTable(widths, types);
  EXPECT_EQ(t.MemoryUsed(), 0);
  t.InsertRows(0, 1);
  EXPECT_EQ(t.MemoryUsed(), 131070);
  // 65535 bytes is not a whole number of 24-byte rows: use a 1-byte table to hit it exactly.
  DataTable b;
  const int32_t one[] = {1};
  b.SetupTable(one, types);
  b.InsertRows(0, 65534);
  EXPECT_EQ(b.MemoryUsed(), 131070);
  b.InsertRows(0, 1);
  EXPECT_EQ(b.MemoryUsed(), 196605);
  b.DeleteRows(0, 2);
  EXPECT_EQ(b.MemoryUsed(), 131070);
  b.DeleteRows(0, 70000);
  EXPECT_EQ(b.GetBounds(), -1);
  EXPECT_EQ(b.MemoryUsed(), 0);
  b.InsertRows(0, 3);  // usable again after being emptied
  EXPECT_EQ(b.GetBounds(), 2);
}

TEST(DataTable, LargeTablesKeepTheirRowsWhileGrowingAndShrinking) {
  DataTable t;
  const int32_t widths[] = {4, 154};
  const TableDataType types[] = {dataLong, dataUnicodeString};
  t.SetupTable(widths, types);
  constexpr int32_t kRows = 60000;  // about 9.5 MB, past the small-block range
  for (int32_t i = 0; i < kRows; ++i) t.SetLongData(0, t.InsertRows(i, 1), i);
  t.InsertRows(0, 1);
  t.SetLongData(0, 0, -1);
  EXPECT_EQ(t.MemoryUsed(), 65535 * ((kRows + 1) * 158 / 65535 + 2));
  t.DeleteRows(10, kRows - 20);  // back to a small block
  ASSERT_EQ(t.GetBounds(), 20);
  EXPECT_EQ(t.LongData(0, 0), -1);
  EXPECT_EQ(t.LongData(0, 9), 8);
  EXPECT_EQ(t.LongData(0, 10), kRows - 11);
  EXPECT_EQ(t.LongData(0, 20), kRows - 1);
  EXPECT_EQ(t.StringData(1, 20), "");
}

// Room reserved ahead changes no row and no reported size: the same steps on a table with
// and without it leave the same rows and MemoryUsed, past the small-block range and back.
TEST(DataTable, ReservedRoomChangesNothingButTheGrowth) {
  const int32_t widths[] = {4, 1240};
  const TableDataType types[] = {dataLong, dataUnicodeString};
  DataTable plain, reserved;
  plain.SetupTable(widths, types);
  reserved.SetupTable(widths, types);
  // The whole bytes are compared now and then: a copy of 12 MB at every step made the test
  // take minutes where fresh pages are dear.
  int32_t steps = 0;
  bool every_step = true;
  auto both = [&](auto&& step) {
    step(plain);
    step(reserved);
    ASSERT_EQ(reserved.MemoryUsed(), plain.MemoryUsed());
    ASSERT_EQ(reserved.GetBounds(), plain.GetBounds());
    if (++steps % 500 == 0 || every_step) {
      ASSERT_EQ(reserved.GetRawData(), plain.GetRawData()) << "step " << steps;
    }
  };
  both([](DataTable& t) { t.SetLongData(0, t.InsertRows(0, 3), 7); });
  reserved.Reserve(10000);  // about 12 MB: rows already there are kept
  ASSERT_EQ(reserved.GetRawData(), plain.GetRawData());
  every_step = false;
  for (int32_t i = 0; i < 9000; ++i) {
    both([i](DataTable& t) {
      const int32_t row = t.InsertRows(t.GetBounds() + 1, 1);
      t.SetLongData(0, row, i);
      t.SetStringData(1, row, "row " + std::to_string(i));
    });
  }
  every_step = true;
  both([](DataTable& t) { t.InsertRows(5, 2000); });  // past the reservation
  both([](DataTable& t) { t.DeleteRows(1, 10990); });
  EXPECT_EQ(reserved.LongData(0, 0), 7);
  EXPECT_EQ(reserved.StringData(1, 12), "row 8999");
  both([](DataTable& t) { t.DeleteRows(0, 20); });
  EXPECT_EQ(reserved.GetBounds(), -1);
  both([](DataTable& t) { t.InsertRows(0, 2); });
}

TEST(DataTable, NewRowsHoldZerosAndBlankTextCells) {
  DataTable t;
  const int32_t widths[] = {4, 5, 2, 3};  // a text cell of odd width ends on one blank byte
  const TableDataType types[] = {dataLong, dataUnicodeString, dataUnicodeString, dataLong};
  t.SetupTable(widths, types);
  t.InsertRows(0, 1);
  t.SetLongData(0, 0, -1);
  t.SetStringData(1, 0, "ab");
  t.InsertRows(0, 2);
  const std::vector<uint8_t> blank = {0, 0, 0, 0, 0x20, 0, 0x20, 0, 0x20, 0x20, 0, 0, 0, 0};
  std::vector<uint8_t> expected = blank;
  expected.insert(expected.end(), blank.begin(), blank.end());
  expected.insert(expected.end(), {0xFF, 0xFF, 0xFF, 0xFF, 'a', 0, 'b', 0, 0x20, 0x20, 0, 0, 0, 0});
  expected.push_back(0);  // GetRawData's closing byte
  EXPECT_EQ(t.GetRawData(), expected);
}

TEST(DataTable, InsertAndDeleteRowsAtTheEdges) {
  auto t = KeyTable({});
  EXPECT_EQ(t->InsertRows(7, 1), 0);  // past the end of an empty table: append at 0
  EXPECT_EQ(t->InsertRows(-1, 1), 0);
  EXPECT_EQ(t->GetBounds(), 0);
  for (int i = 1; i < 5; ++i) t->SetLongData(1, t->InsertRows(100, 1), i);
  EXPECT_EQ(t->InsertRows(2, 2), 2);
  EXPECT_EQ(t->LongData(1, 2), 0);  // new rows hold 0 and blank text
  EXPECT_EQ(t->StringData(0, 3), "");
  EXPECT_EQ(t->LongData(1, 4), 2);  // the rest moved up
  t->DeleteRows(2, 2);
  EXPECT_EQ(t->LongData(1, 2), 2);
  t->DeleteRows(2, 10);  // a run past the end cuts the table
  EXPECT_EQ(t->GetBounds(), 1);
  t->DeleteRows(5, 1);
  EXPECT_EQ(t->GetBounds(), 1);
  t->Clear();
  EXPECT_EQ(t->InsertRows(0, 1), 0);
  EXPECT_EQ(t->LongData(1, 0), 0);
}

TEST(DataTable, CellsOutsideTheTableAreQuiet) {
  auto t = KeyTable({"1"});
  t->SetLongData(1, 5, 9);
  t->SetLongData(9, 0, 9);
  t->SetStringData(0, -1, "x");
  EXPECT_EQ(t->LongData(1, 5), 0);
  EXPECT_EQ(t->LongData(-1, 0), 0);
  EXPECT_EQ(t->StringData(0, 1), "");
  EXPECT_EQ(t->LastColumnNumber(), 2);
  EXPECT_THROW(t->ColumnType(3), velkin::VelkinError);
  DataTable never_set;
  EXPECT_THROW(never_set.LastColumnNumber(), velkin::VelkinError);
}

TEST(DataTable, TextCellsTrimSpacesAndCut) {
  DataTable t;
  const int32_t widths[] = {16, 4};
  const TableDataType types[] = {dataUnicodeString, dataLong};
  t.SetupTable(widths, types);
  t.InsertRows(0, 1);
  t.SetStringData(0, 0, "  a b  ");
  EXPECT_EQ(t.StringData(0, 0), "a b");
  t.SetStringData(0, 0, "abcdefghij");
  EXPECT_EQ(t.StringData(0, 0), "abcdefgh");  // 16 bytes hold 8 code units
  t.SetStringDataW(0, 0, std::u16string(u"\0x\0", 3));
  EXPECT_EQ(t.StringDataW(0, 0), std::u16string(u"\0x\0", 3));  // NUL is not trimmed
  t.SetStringData(0, 0, "\xC3\xA9t\xC3\xA9");                       // UTF-8 in, UTF-16 cell
  EXPECT_EQ(t.StringData(0, 0), "\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(t.LongData(1, 0), 0);  // the neighbour cell untouched
  // A long access to a text column reads its first 4 bytes.
  EXPECT_EQ(t.LongData(0, 0), 0x007400E9);
}

TEST(DataTable, SetupWithTooFewTypesLeavesNoColumns) {
  DataTable t;
  const int32_t widths[] = {4, 4, 4};
  const TableDataType types[] = {dataLong, dataLong};
  t.SetupTable(widths, types);
  EXPECT_EQ(t.GetBounds(), -1);
  EXPECT_EQ(t.InsertRows(0, 1), 0);
  EXPECT_EQ(t.GetBounds(), -1);
}

TEST(DataTable, SnapshotKeepsEveryByteAndClonesAreIndependent) {
  DataTable t;
  const int32_t widths[] = {256};
  const TableDataType types[] = {dataUnicodeString};
  t.SetupTable(widths, types);
  t.InsertRows(0, 2);
  std::vector<uint8_t> raw(513);
  for (int i = 0; i < 512; ++i) raw[i] = static_cast<uint8_t>(i);
  t.SetRawData(raw);
  const std::string snap = modArrayHandler::BytesToString(t.GetRawData());
  ASSERT_EQ(snap.size(), 513u);
  for (int i = 0; i < 512; ++i) ASSERT_EQ(static_cast<uint8_t>(snap[i]), i % 256) << i;
  EXPECT_EQ(snap[512], '\0');

  auto copy = t.Clone();
  t.SetRawData(modArrayHandler::StringToBytes(std::string(1, '\0')));
  EXPECT_EQ(t.GetBounds(), -1);
  EXPECT_EQ(t.GetRawData(), std::vector<uint8_t>{0});
  t.SetRawData({});  // an empty array empties the table
  EXPECT_EQ(t.GetBounds(), -1);
  EXPECT_EQ(copy->GetBounds(), 1);
  copy->SetRawData(modArrayHandler::StringToBytes(snap));
  EXPECT_EQ(copy->GetRawData(), modArrayHandler::StringToBytes(snap));
}

TEST(DataTable, FindInsertKey) {
  auto t = KeyTable({"10", "20", "30"});
  EXPECT_EQ(t->FindInsertKey(0, "5"), 0);
  EXPECT_EQ(t->FindInsertKey(0, "25"), 2);
  EXPECT_EQ(t->FindInsertKey(0, "20"), -1);
  EXPECT_EQ(t->FindInsertKey(0, "20", true), 1);
  EXPECT_EQ(KeyTable({})->FindInsertKey(0, "1"), 0);
}


// Rows opened in one move: every old row keeps its order past the rows opened before it, and a
// listener hears of every row once, from the end down, each opened row on its own and each
// moved row already holding its bytes. Rows of 2,004 bytes make a move of many pieces.
TEST(DataTable, OpenRowsMovesEachRowOnceAndTellsTheRowsFromTheEndDown) {
  const struct {
    const char* name;
    int32_t rows;
    std::vector<int32_t> at;
  } cases[] = {
      {"into an empty table", 0, {0, 0}},
      {"before the first row, twice", 600, {0, 0}},
      {"past the end", 600, {600, 600, 600}},
      {"one in the middle of a long table", 900, {450}},
      {"spread, the first after a long stretch", 900, {400, 401, 401, 700, 899, 900}},
      {"a place beyond the end is the end", 300, {10, 5000}},
  };
  for (const bool listened : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (listened ? ", listened" : ""));
      DataTable t;
      const int32_t widths[] = {2000, 4};
      const TableDataType types[] = {dataUnicodeString, dataLong};
      t.SetupTable(widths, types);
      if (c.rows > 0) t.InsertRows(0, c.rows);
      for (int32_t r = 0; r < c.rows; ++r) t.SetLongData(1, r, r);
      // Each row's mark once it is in place: its old row, or -1 - k for the row k opened.
      std::vector<int32_t> expected;
      size_t k = 0;
      for (int32_t r = 0; r <= c.rows; ++r) {
        for (; k < c.at.size() && std::min(c.at[k], c.rows) == r; ++k) {
          expected.push_back(-1 - static_cast<int32_t>(k));
        }
        if (r < c.rows) expected.push_back(r);
      }
      const auto total = static_cast<int32_t>(expected.size());
      int32_t next_end = total;  // the calls must come down without gaps
      std::vector<int32_t> opened_at;
      std::function<void(int32_t, int32_t)> placed;
      if (listened) {
        placed = [&](int32_t first, int32_t end) {
          ASSERT_EQ(end, next_end);
          ASSERT_LT(first, end);
          next_end = first;
          for (int32_t r = end; r-- > first;) {
            if (expected[static_cast<size_t>(r)] >= 0) {
              EXPECT_EQ(t.LongData(1, r), expected[static_cast<size_t>(r)]) << "row " << r;
              continue;
            }
            EXPECT_EQ(end - first, 1) << "an opened row comes on its own";
            opened_at.insert(opened_at.begin(), r);
            t.SetLongData(1, r, expected[static_cast<size_t>(r)]);
          }
        };
      }
      t.OpenRows(c.at, placed);
      ASSERT_EQ(t.GetBounds() + 1, total);
      if (listened) {
        EXPECT_EQ(next_end, 0);
        EXPECT_EQ(opened_at.size(), c.at.size());
      } else {
        for (int32_t r = 0; r < total; ++r) {
          if (expected[static_cast<size_t>(r)] < 0) {
            t.SetLongData(1, r, expected[static_cast<size_t>(r)]);
            opened_at.push_back(r);
          }
        }
      }
      for (size_t j = 0; j < opened_at.size(); ++j) {
        EXPECT_EQ(opened_at[j], std::min(c.at[j], c.rows) + static_cast<int32_t>(j));
      }
      for (int32_t r = 0; r < total; ++r) {
        EXPECT_EQ(t.LongData(1, r), expected[static_cast<size_t>(r)]) << "row " << r;
      }
    }
  }
}

}  // namespace
}  // namespace VelkinData3
