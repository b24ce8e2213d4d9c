/*
 * Checks a File's collections and the bookmark index that follows them: when a change rebuilds the
 * index, what replaced or outliving collections still do, and how independent a clone is. The
 * index is watched through IndexedLast, whose row number tells which state of the table was
 * indexed.
 */
#include "data_model/file.h"

#include <gtest/gtest.h>

#include "document_fixture.h"
#include "platform/base/velkin_error.h"

namespace {
using namespace VelkinData3;
using velkin::test::AddChannel;
using velkin::test::AddEvents;

constexpr int32_t kSecond = 88200;

// The bookmark's left entry for channel row 1 at second 5: the channel's last event row once
// indexed, -1 while the index does not know the channel.
int32_t IndexedLast(const File& f) { return f.Bookmark()->FindLeft(1, 5 * kSecond); }

// Needs a new File: the channel then gets row 1, behind the reserved row 0, which is the row
// IndexedLast asks for. The events take rows 0 and 1, so an up-to-date index answers 1.
void AddShortShow(File& f) {
  AddChannel(f, 1, 1, 1, "one");
  AddEvents(f, {{1, 1, 1, 0, 33, 1, 1}, {1, 1, 1, kSecond, 33, 240, 240}});
}

TEST(FileTest, NewFileHoldsAnEmptySequence) {
  File f;
  EXPECT_EQ(f.ImageBrightness, 100);
  EXPECT_TRUE(f.AutoRefresh);
  EXPECT_EQ(f.Version, 0);
  EXPECT_EQ(f.Events()->GetBounds(), -1);
  EXPECT_EQ(f.DrawObjects()->GetBounds(), -1);
  EXPECT_EQ(f.Timeline()->GetBounds(), -1);
  EXPECT_EQ(f.Channels()->GetBounds(), 0);  // the reserved row only
}

TEST(FileTest, AutoRefreshGatesIndexRebuilds) {
  File f;
  AddShortShow(f);
  EXPECT_EQ(IndexedLast(f), 1);

  File g;
  g.AutoRefresh = false;
  AddShortShow(g);
  EXPECT_EQ(IndexedLast(g), -1) << "index rebuilt although AutoRefresh is off";
  g.AutoRefresh = true;
  EXPECT_EQ(IndexedLast(g), -1) << "switching AutoRefresh on must not rebuild by itself";
  // Row 0 is the only event left, so the answer changes from -1 to 0.
  g.Events()->Remove(1);  // any Refresh now rebuilds
  EXPECT_EQ(IndexedLast(g), 0);
}

TEST(FileTest, OnlyTheEventsHeldNowRebuildTheIndex) {
  File f;
  AddChannel(f, 1, 1, 1, "one");
  auto old_events = f.Events();
  auto fresh = std::make_shared<Events>();
  f.SetEvents(fresh);

  old_events->Add(1, 1, 1, 0);
  old_events->Add(1, 1, 1, kSecond);
  EXPECT_EQ(IndexedLast(f), -1) << "the replaced object still drives the index";

  // Three events here against two in the replaced table: the answer 2 can only come from this one.
  fresh->Add(1, 1, 1, 0);
  fresh->Add(1, 1, 1, 2 * kSecond);
  fresh->Add(1, 1, 1, 3 * kSecond);
  EXPECT_EQ(IndexedLast(f), 2);
}

TEST(FileTest, CollectionsOutliveTheirFileSafely) {
  std::shared_ptr<Events> kept;
  {
    File f;
    // The second owner keeps the table alive when the File is destroyed at the end of this block.
    kept = f.Events();
  }
  EXPECT_GE(kept->Add(1, 1, 1, 0), 0);  // no handler of the gone File may run
}

TEST(FileTest, RequiredCollectionsCannotBeRemoved) {
  File f;
  EXPECT_THROW(f.SetEvents(nullptr), velkin::VelkinError);
  EXPECT_THROW(f.SetChannels(nullptr), velkin::VelkinError);
  EXPECT_THROW(f.SetTimeline(nullptr), velkin::VelkinError);
  EXPECT_THROW(f.SetBookmark(nullptr), velkin::VelkinError);
  // Drawings are optional, unlike the four above, and Clone has to cope with their absence.
  f.SetDrawObjects(nullptr);
  EXPECT_EQ(f.DrawObjects(), nullptr);
  EXPECT_EQ(f.Clone()->DrawObjects(), nullptr);
}

TEST(FileTest, CloneIsIndependentAndIndexed) {
  File f;
  AddShortShow(f);
  f.Title = "Show";
  f.Length = 12345;
  f.Version = 1.1;
  // Switched off only after the events were added. The clone takes over the setting and must be
  // indexed all the same.
  f.AutoRefresh = false;
  f.Timeline()->Add(100);
  f.DrawObjects()->Add(1, 1, 1);

  auto copy = f.Clone();
  EXPECT_EQ(copy->Title, "Show");
  EXPECT_EQ(copy->Length, 12345);
  EXPECT_EQ(copy->Version, 1.1);
  EXPECT_FALSE(copy->AutoRefresh);
  EXPECT_EQ(IndexedLast(*copy), 1);
  EXPECT_NE(copy->Bookmark(), f.Bookmark());

  // Changes each copied part once, so a collection still shared with the original shows in the
  // checks on f.
  copy->Events()->Remove(1);
  copy->Channels()->SetName(1, "renamed");
  copy->Timeline()->Add(200);
  copy->DrawObjects()->Remove(0);
  copy->Title = "Other";
  EXPECT_EQ(f.Events()->GetBounds(), 1);
  EXPECT_EQ(f.Channels()->Name(1), "one");
  EXPECT_EQ(f.Timeline()->GetBounds(), 0);
  EXPECT_EQ(f.DrawObjects()->GetBounds(), 0);
  EXPECT_EQ(f.Title, "Show");
}

}  // namespace
