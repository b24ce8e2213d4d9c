// The window's array and record helpers.

#include "vavoviruv/document/array_utilities.h"

#include <gtest/gtest.h>

namespace {

namespace doc = vavoviruv::document;
using VelkinData3::EventRecord;
using V = std::vector<int32_t>;

TEST(ArrayUtilities, InsertAndRemove) {
  struct Insert {
    V before;
    int32_t index, value;
    V after;
  };
  // An index past the end appends: 8 in a three-element array gives the same result as 3.
  const Insert inserts[] = {
      {{5, 7, 9}, 1, 6, {5, 6, 7, 9}}, {{5, 7, 9}, 3, 6, {5, 7, 9, 6}},
      {{5, 7, 9}, 8, 6, {5, 7, 9, 6}}, {{5, 7, 9}, 0, 6, {6, 5, 7, 9}},
      {{}, 0, 6, {6}},
  };
  for (const Insert& c : inserts) {
    V v = c.before;
    doc::InsertIntoDataArray(v, c.index, c.value);
    EXPECT_EQ(v, c.after) << c.index;
  }
  struct Remove {
    int32_t index, count;
    V after;
  };
  const V six{1, 2, 3, 4, 5, 6};
  // A count that runs past the end is cut there, so {4, 9} removes only the last two elements. An
  // index equal to the size, or a count of 0, changes nothing.
  const Remove removes[] = {
      {1, 2, {1, 4, 5, 6}}, {6, 1, six},       {4, 2, {1, 2, 3, 4}},
      {4, 9, {1, 2, 3, 4}}, {0, 6, {}},        {2, 0, six},
  };
  for (const Remove& c : removes) {
    V v = six;
    doc::RemoveFromArray(v, c.index, c.count);
    EXPECT_EQ(v, c.after) << c.index << "," << c.count;
  }
  V empty;
  doc::RemoveFromArray(empty, 0, 1);
  EXPECT_TRUE(empty.empty());
  // Both calls get the same array, so the last check covers the two of them: a negative index
  // throws before anything is moved.
  V kept = six;
  EXPECT_THROW(doc::RemoveFromArray(kept, -1, 1), velkin::VelkinError);
  EXPECT_THROW(doc::InsertIntoDataArray(kept, -1, 1), velkin::VelkinError);
  EXPECT_EQ(kept, six);
}

// Records stay ordered by SampleNumber, so 50 lands in front of the earlier 100. A second record
// with the same number is refused with false unless the last argument is true; then it overwrites
// the old one and the size stays 2.
TEST(ArrayUtilities, InsertIDAPReplacesOnlyWhenAsked) {
  std::vector<EventRecord> passed;
  EXPECT_TRUE(doc::InsertIDAP(passed, 0, {100, 1, 1, 1, 33}, false));
  EXPECT_TRUE(doc::InsertIDAP(passed, 0, {50, 1, 1, 1, 33}, false));
  EXPECT_FALSE(doc::InsertIDAP(passed, 0, {100, 1, 1, 1, 34}, false));
  ASSERT_EQ(passed.size(), 2u);
  EXPECT_EQ(passed[0].SampleNumber, 50);
  EXPECT_EQ(passed[1].Command, 33);
  EXPECT_TRUE(doc::InsertIDAP(passed, 0, {100, 1, 1, 1, 34}, true));
  EXPECT_EQ(passed.size(), 2u);
  EXPECT_EQ(passed[1].Command, 34);
}

TEST(ArrayUtilities, ShellSortSortsAndKeepsEqualsInOrder) {
  const V cases[] = {{5, 3, 9, 1, 3}, {1}, {}, {2, 1}, {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, -1, -2, -3, -4, -5}};
  // Copied by value, because the sort works in place.
  for (V v : cases) {
    V expected = v;
    std::sort(expected.begin(), expected.end());
    doc::ShellSortNumbers(v);
    EXPECT_EQ(v, expected);
  }
}

// The result is not an insertion point, nor always the nearest element: in {10, 20, 30} the keys
// 5, 25 and 35 all give 1. A caller must compare the element found with its key. Halves round to
// even: for 15 in four elements, the midpoint after 2 is 0.5, which becomes 0.
TEST(ArrayUtilities, BinarySearchesGiveTheLastProbe) {
  struct Case {
    V values;
    int32_t key, index;
  };
  const Case cases[] = {
      {{10, 20, 30}, 20, 1},     {{10, 20, 30}, 25, 1},     {{10, 20, 30}, 5, 1},
      {{10, 20, 30}, 35, 1},     {{10, 20, 30, 40}, 35, 2},  // the first midpoint 1.5 rounds to 2
      {{10, 20, 30, 40}, 15, 0}, {{}, 5, -1},                {{7}, 5, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(doc::BinarySearchLongs(c.values, c.key), c.index) << c.key;
  }
  std::vector<EventRecord> records{{10}, {20}, {30}, {40}};
  // A last index of -1 means up to the end of the array, hence the same 2 as in the search over
  // plain numbers.
  EXPECT_EQ(doc::BinarySearchRecords(records, 35, 0, -1), 2);
  EXPECT_EQ(doc::BinarySearchRecords(records, 35, 0, 0), 0);  // element 0 only
  EXPECT_EQ(doc::BinarySearchRecords({}, 35, 0, -1), -1);
}

// The blanks around the x are optional; a text that does not parse gives an empty optional instead
// of an error.
TEST(ArrayUtilities, SizeTexts) {
  using P = std::optional<std::pair<int32_t, int32_t>>;
  EXPECT_EQ(doc::ParseSizeText("800 x 600"), P({800, 600}));
  EXPECT_EQ(doc::ParseSizeText("1024x768"), P({1024, 768}));
  EXPECT_EQ(doc::ParseSizeText("1024X768"), P());  // the x is lower case
  EXPECT_EQ(doc::ParseSizeText("wide x 768"), P());
  EXPECT_EQ(doc::ParseSizeText(""), P());
}

TEST(ArrayUtilities, ComposedToRecordsetSkipsTheHeader) {
  // The first element is the header, so three records give two rows. Values follow the field order
  // of EventRecord, which is why Channel reads 3, LongInterval 5 and Setting0 6.
  const std::vector<EventRecord> composed{{0, 9, 9, 9}, {100, 1, 2, 3, 33, 1, 240, 4, 5, 6},
                                          {200, 1, 2, 3, 34, 240, 1, 0, 0, 0}};
  auto rs = doc::ComposedToRecordset(composed);
  ASSERT_EQ(rs.RecordCount(), 2);
  rs.MoveFirst();
  EXPECT_EQ(rs.GetLong("SampleNumber"), 100);
  EXPECT_EQ(rs.GetLong("Channel"), 3);
  EXPECT_EQ(rs.GetLong("LongInterval"), 5);
  EXPECT_EQ(rs.GetLong("Setting0"), 6);
  rs.MoveNext();
  EXPECT_EQ(rs.GetLong("Command"), 34);
  // Empty input has no header to skip and still gives a usable recordset with no rows.
  EXPECT_TRUE(doc::ComposedToRecordset({}).RecordCount() == 0);
}

}  // namespace
