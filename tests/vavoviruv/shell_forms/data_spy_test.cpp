/*
 * Checks the arithmetic behind a paged table of events: where a page starts after Dn or Up, how
 * many rows fit, which rows hold an event and how values read in hex. Plain numbers go in and come
 * out, so no window is needed.
 */
#include "vavoviruv/shell_forms/data_spy.h"

#include <gtest/gtest.h>

namespace vavoviruv::data_spy {
namespace {

// With 20 rows a move is 19, so one row stays in view. Dn from 76 gives 95, short of 99; from 80
// it would reach 99, so the start falls back to 99 - 19 = 80. LowIndex is the floor for both
// moves.
TEST(DataSpyPaging, DnAndUpMoveByOneRowLessThanAPageAndStayInRange) {
  struct Case {
    const char* what;
    int32_t low, high, first, rows;
    int32_t down, up;
  } cases[] = {
      {"first page of 100", 0, 99, 0, 20, 19, 0},
      {"second page", 0, 99, 19, 20, 38, 0},  // 19 - 20 is below LowIndex
      {"third page", 0, 99, 38, 20, 57, 19},
      {"near the end", 0, 99, 76, 20, 95, 57},
      {"past the last full page: back so the last event ends it", 0, 99, 95, 20, 80, 76},
      {"on the last page already", 0, 99, 80, 20, 80, 61},
      {"shorter than a page", 0, 4, 0, 20, 0, 0},  // not -15, which would draw a blank page
      {"a channel's events", 40, 47, 40, 20, 40, 40},
      {"no events", -1, -1, -1, 20, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(PageDown(c.low, c.high, c.first, c.rows), c.down);
    EXPECT_EQ(PageUp(c.low, c.first, c.rows), c.up);
  }
}

TEST(DataSpyPaging, RowsShownIsTheLargestRowCountThatFits) {
  EXPECT_EQ(RowsShown(4770, 240), 19);
  EXPECT_EQ(RowsShown(4800, 240), 20);  // r x RowHeight may equal the height
  EXPECT_EQ(RowsShown(100, 240), 0);
  // A row height of 0 must give no rows instead of a division by zero.
  EXPECT_EQ(RowsShown(4800, 0), 0);
}

// Both ends are inclusive, as 4 passes with each limit at 4. The next two cases keep one limit
// wide at 99, so only the other can refuse row 5.
TEST(DataSpyPaging, ARowShowsAnEventOnlyInsideTheRangeAndTheTable) {
  EXPECT_TRUE(ShowsEvent(4, 0, 4, 0, 4));
  EXPECT_FALSE(ShowsEvent(5, 0, 99, 0, 4)) << "past the table";
  EXPECT_FALSE(ShowsEvent(5, 0, 4, 0, 99)) << "past HighIndex";
  EXPECT_FALSE(ShowsEvent(2, 3, 9, 0, 99)) << "before LowIndex";
  EXPECT_FALSE(ShowsEvent(0, -1, -1, -1, 4)) << "a page starting before the table";
}

// Negative values show their 32-bit two's complement form; small ones get no leading zeros.
TEST(DataSpyCells, HexColumnsAreAmpersandAndUpperCaseHex) {
  struct Case {
    int32_t value;
    const char* text;
  } cases[] = {{255, "&FF"},
               {240, "&F0"},
               {0, "&0"},
               {1, "&1"},
               {-1, "&FFFFFFFF"},
               {-256, "&FFFFFF00"},
               {INT32_MIN, "&80000000"}};
  for (const Case& c : cases) EXPECT_EQ(HexCell(c.value), c.text) << c.value;
}

}  // namespace
}  // namespace vavoviruv::data_spy
