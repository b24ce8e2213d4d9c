/*
 * Exercises the DrawObjects table through its public calls: rows sorted by a three-part address,
 * values stored in thousandths, group moves and removals, and undo snapshots. Most tests tag each
 * object with a distinct style when adding it, then compare the list of styles in row order with
 * the expected one. Row numbers are positions, not identities, so an insertion, move or removal
 * can shift them and later checks use the new positions.
 */
#include "data_model/draw_objects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/base/vb_math.h"
#include "platform/base/velkin_error.h"
#include "tests/data_model/collections/refresh_counter.h"

namespace VelkinData3 {
namespace {

using velkin::test::RefreshCounter;

// Adds an object and marks it with a style so its identity can be followed.
int AddMarked(DrawObjects& objects, int n, int d, int c, int style) {
  const int row = objects.Add(n, d, c);
  objects.SetStyle(row, style);
  objects.SetX1(row, style * 10);
  objects.SetRadius(row, style * 100);
  // Quarters are whole thousandths (style 2 gives 0.5), so the stored aspect reads back exactly.
  objects.SetAspect(row, style / 4.0);
  return row;
}

std::vector<int> Styles(const DrawObjects& objects) {
  std::vector<int> out;
  // GetBounds is the last row index, not a count, hence the inclusive loop.
  for (int r = 0; r <= objects.GetBounds(); ++r) out.push_back(objects.Style(r));
  return out;
}

TEST(DrawObjects, ObjectsKeepInsertionOrderWithinAnAddress) {
  DrawObjects objects;
  RefreshCounter refresh(objects.Refresh);
  AddMarked(objects, 1, 2, 3, 1);
  AddMarked(objects, 1, 2, 3, 2);
  AddMarked(objects, 1, 2, 10, 3);
  AddMarked(objects, 1, 2, 2, 4);  // lower address sorts ahead
  AddMarked(objects, 1, 2, 3, 5);
  // Channel 10 sorts behind 3, so addresses compare by number, not as plain left-aligned text.
  EXPECT_EQ(Styles(objects), (std::vector<int>{4, 1, 2, 5, 3}));
  EXPECT_EQ(objects.FindBegin(1, 2, 3), 1);
  EXPECT_EQ(objects.FindEnd(1, 2, 3), 3);
  EXPECT_EQ(objects.FindBegin(9, 9, 9), -1);
  EXPECT_EQ(refresh.Take(), 0);               // only an undo restore raises Refresh
  EXPECT_EQ(objects.Add(100, 100, 100), -1);  // key longer than its column
}

TEST(DrawObjects, AnglesAndAspectKeepTheNearestThousandth) {
  struct Case {
    double written;
    double read;
  };
  // An arch segment's start angle, (n - i) / n x 3.14159 rounded to three decimals.
  const double arch = velkin::vb::CLng((20 - 7) / 20.0 * 3.14159 * 1000) / 1000.0;
  // Halves such as 0.0625 and 0.1875 are exact in binary, so 62.5 and 187.5 are true ties: they go
  // to 62 and 188.
  const Case cases[] = {
      {1.2346, 1.235},    {-0.0004, 0.0},  {2.042, 2.042},  {arch, 2.042},
      {-3.14159, -3.142}, {0.0625, 0.062}, {0.1875, 0.188},  // half a thousandth goes to the even
                                                             // one
  };
  DrawObjects objects;
  const int row = objects.Add(1, 1, 1);
  for (const auto& t : cases) {
    objects.SetArcStart(row, t.written);
    objects.SetArcEnd(row, t.written);
    objects.SetAspect(row, t.written);
    EXPECT_EQ(objects.ArcStart(row), t.read) << t.written;
    EXPECT_EQ(objects.ArcEnd(row), t.read) << t.written;
    EXPECT_EQ(objects.Aspect(row), t.read) << t.written;
  }
  // 3e6 would need 3,000,000,000 thousandths, more than a signed 32-bit integer holds.
  EXPECT_THROW(objects.SetAspect(row, 3e6), velkin::VelkinError);
  objects.SetAspect(7, 1.0);  // outside the table: ignored
  EXPECT_EQ(objects.Aspect(7), 0.0);
}

TEST(DrawObjects, RadiusLiesBeforeAspectInTheRow) {
  DrawObjects objects;
  const int row = objects.Add(1, 1, 1);
  objects.SetRadius(row, 0x11);
  objects.SetAspect(row, 0.034);  // 34 = 0x22 thousandths
  const std::string raw = objects.UndoData();
  // Both values fit in one byte, so checking the lowest byte of each little-endian field is enough
  // to fix its offset.
  EXPECT_EQ(static_cast<unsigned char>(raw[56]), 0x11);
  EXPECT_EQ(static_cast<unsigned char>(raw[60]), 0x22);
}

TEST(DrawObjects, MoveGroupAppendsBehindTheDestination) {
  DrawObjects objects;
  AddMarked(objects, 1, 1, 1, 1);
  AddMarked(objects, 1, 1, 1, 2);
  AddMarked(objects, 2, 1, 1, 3);
  AddMarked(objects, 3, 1, 1, 4);

  // To a free address: order and values kept, first row returned.
  EXPECT_EQ(objects.MoveGroup(1, 1, 1, 2, 5, 0), 1);
  EXPECT_EQ(Styles(objects), (std::vector<int>{3, 1, 2, 4}));
  EXPECT_EQ(objects.Network(1), 2);
  EXPECT_EQ(objects.Device(2), 5);
  EXPECT_EQ(objects.X1(2), 20);
  EXPECT_EQ(objects.Radius(2), 200);
  EXPECT_EQ(objects.Aspect(2), 0.5);

  // To an address with objects: behind them.
  EXPECT_EQ(objects.MoveGroup(2, 1, 1, 3, 1, 1), 3);
  // Style 3 left row 0, so the rows after it moved up by one; the returned row 3 is its place
  // after that shift.
  EXPECT_EQ(Styles(objects), (std::vector<int>{1, 2, 4, 3}));
  EXPECT_EQ(objects.FindBegin(3, 1, 1), 2);
  EXPECT_EQ(objects.FindEnd(3, 1, 1), 3);

  EXPECT_EQ(objects.MoveGroup(9, 9, 9, 1, 1, 1), -1);
  objects.RemoveGroup(9, 9, 9);
  EXPECT_EQ(objects.GetBounds(), 3);
  objects.RemoveGroup(2, 5, 0);
  EXPECT_EQ(Styles(objects), (std::vector<int>{4, 3}));
  // Row 5 does not exist, so this changes nothing; the next call then removes style 4 from row 0.
  objects.Remove(5);
  objects.Remove(0);
  EXPECT_EQ(Styles(objects), (std::vector<int>{3}));
}

TEST(DrawObjects, UndoSnapshotRestoresTheObjects) {
  DrawObjects objects;
  AddMarked(objects, 1, 1, 1, 1);
  AddMarked(objects, 2, 1, 1, 2);
  objects.SetArcEnd(1, -1.5);
  const std::string data = objects.UndoData();
  // The clone is taken before the edits below, so its unchanged data later shows that it shares no
  // rows with the original.
  auto copy = objects.Clone();
  objects.RemoveGroup(1, 1, 1);
  AddMarked(objects, 0, 0, 1, 9);
  // Counting starts after the edits, so the single Refresh comes from the restore alone.
  RefreshCounter refresh(objects.Refresh);
  objects.SetUndoData(data);
  EXPECT_EQ(refresh.Take(), 1);
  EXPECT_EQ(objects.UndoData(), data);
  EXPECT_EQ(Styles(objects), (std::vector<int>{1, 2}));
  EXPECT_EQ(objects.ArcEnd(1), -1.5);
  EXPECT_EQ(copy->UndoData(), data);
  EXPECT_EQ(objects.FindBegin(2, 1, 1), 1);
}

}  // namespace
}  // namespace VelkinData3
