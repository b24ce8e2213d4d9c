#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "data_model/bookmark.h"
#include "data_model/channels.h"
#include "data_model/events.h"
#include "data_model/timeline.h"
#include "tests/data_model/collections/refresh_counter.h"

namespace VelkinData3 {
namespace {

using velkin::test::RefreshCounter;

std::vector<int> Points(const Timeline& t) {
  std::vector<int> out;
  for (int r = 0; r <= t.GetBounds(); ++r) out.push_back(t.SampleNumber(r));
  return out;
}

// Loading at once gives exactly the points and keys that adding one by one gives, whatever the
// order, repeats and samples whose keys do not fit; Find works on the loaded table.
TEST(Timeline, LoadMatchesAddingOneByOne) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int32_t> any(-3000, 3000);
  std::vector<std::vector<int32_t>> inputs = {
      {}, {5}, {9, 8, 7, 7, 1, -1, 0}, {-1000000000, -999999999, 2147483647, 10, 9, 100}};
  std::vector<int32_t> random(2000);
  for (int32_t& v : random) v = any(rng);
  inputs.push_back(random);
  for (const auto& input : inputs) {
    Timeline added, loaded;
    for (int32_t v : input) added.Add(v);
    loaded.Add(12345);  // replaced by the load
    loaded.Load(input);
    ASSERT_EQ(Points(loaded), Points(added));
    for (int32_t probe : {-5000, -1, 0, 9, 10, 99, 2999, 5000}) {
      EXPECT_EQ(loaded.FindLeft(probe), added.FindLeft(probe)) << probe;
      EXPECT_EQ(loaded.FindRight(probe), added.FindRight(probe)) << probe;
    }
    EXPECT_EQ(loaded.UndoData(), added.UndoData());
  }
}

class TimelineThreePoints : public ::testing::Test {
 protected:
  void SetUp() override {
    // Added out of order: the table sorts them.
    ASSERT_GE(timeline.Add(176400), 0);
    ASSERT_EQ(timeline.Add(0), 0);
    ASSERT_EQ(timeline.Add(88200), 1);
  }
  Timeline timeline;
};

TEST_F(TimelineThreePoints, FindLeftAndRight) {
  struct Case {
    int sample, left, right;
  };
  const Case cases[] = {{100000, 1, 2}, {88200, 1, 2}, {176400, 2, -1},
                        {-5, -1, 0},    {0, 0, 1},     {1000000, 2, -1}};
  for (const auto& t : cases) {
    EXPECT_EQ(timeline.FindLeft(t.sample), t.left) << t.sample;
    EXPECT_EQ(timeline.FindRight(t.sample), t.right) << t.sample;
  }
  EXPECT_EQ(timeline.Add(0), -1);
  EXPECT_EQ(timeline.Add(88200), -1);
  EXPECT_EQ(timeline.Add(-1000000000), -1);  // key longer than its column
  EXPECT_EQ(Points(timeline), (std::vector<int>{0, 88200, 176400}));
}

TEST_F(TimelineThreePoints, OnlyInteriorPointsMoveAndOnlyBetweenTheirNeighbours) {
  struct Case {
    int index, value;
    bool moves;
  };
  const Case cases[] = {{1, 100000, true},  {1, 1, true},    {1, 176399, true},  {1, 0, false},
                        {1, 176400, false}, {1, -5, false},  {1, 200000, false}, {0, 10, false},
                        {2, 100000, false}, {-1, 10, false}, {3, 10, false}};
  for (const auto& t : cases) {
    Timeline copy;
    copy.SetUndoData(timeline.UndoData());
    copy.SetSampleNumber(t.index, t.value);
    std::vector<int> expected = {0, 88200, 176400};
    if (t.moves) expected[t.index] = t.value;
    EXPECT_EQ(Points(copy), expected) << t.index << " -> " << t.value;
    // The key moves with the value, so searches agree.
    EXPECT_EQ(copy.FindLeft(expected[1]), 1);
  }
}

TEST_F(TimelineThreePoints, UndoRestoresAndRefreshes) {
  RefreshCounter refresh(timeline.Refresh);
  const std::string data = timeline.UndoData();
  auto clone = timeline.Clone();
  timeline.Remove(1);
  timeline.Remove(7);
  timeline.Add(5);
  EXPECT_EQ(refresh.Take(), 0);
  timeline.SetUndoData(data);
  EXPECT_EQ(refresh.Take(), 1);
  EXPECT_EQ(Points(timeline), (std::vector<int>{0, 88200, 176400}));
  EXPECT_EQ(timeline.FindLeft(100000), 1);
  EXPECT_EQ(Points(*clone), (std::vector<int>{0, 88200, 176400}));
}

// Channel rows 1..3 at 1,1,1 / 1,1,2 / 1,1,3. Row 1's events are rows 10 to 13 of the event
// table: ten events of channel 1,1,0 sort ahead of them.
class BookmarkExample : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int c = 1; c <= 3; ++c) channels.Add(1, 1, c, "Ch " + std::to_string(c), c);
    for (int s = 0; s < 10; ++s) events.Add(1, 1, 0, s * 1000);
    for (int s : {-1, 0, 100000, 300000}) events.Add(1, 1, 1, s);
    events.Add(1, 1, 3, 5);
    bookmark.Refresh(channels, events);
  }
  Channels channels;
  Events events;
  Bookmark bookmark;
};

TEST_F(BookmarkExample, EntriesOfTheWorkedExample) {
  ASSERT_EQ(events.FindBegin(1, 1, 1), 10);
  auto at = [](int second) { return second * 88200 + 5; };
  EXPECT_EQ(bookmark.FindLeft(1, at(0)), 10);
  EXPECT_EQ(bookmark.FindLeft(1, -1), 10);
  EXPECT_EQ(bookmark.FindLeft(1, at(1)), 11);
  EXPECT_EQ(bookmark.FindLeft(1, at(2)), 12);
  EXPECT_EQ(bookmark.FindLeft(1, at(3)), 12);
  for (int k : {4, 5, 1000, 2000}) EXPECT_EQ(bookmark.FindLeft(1, at(k)), 13) << k;
  EXPECT_EQ(bookmark.FindRight(1, at(0)), 12);
  for (int k : {1, 2, 3, 2000}) EXPECT_EQ(bookmark.FindRight(1, at(k)), 13) << k;
}

TEST_F(BookmarkExample, EdgesOfTheIndex) {
  for (int s : {0, 88200 * 1000, 88200 * 2000 + 88199}) {
    EXPECT_EQ(bookmark.FindLeft(0, s), 0) << "reserved row, sample " << s;
    EXPECT_EQ(bookmark.FindRight(0, s), 0);
    EXPECT_EQ(bookmark.FindLeft(2, s), -1) << "channel without events";
    EXPECT_EQ(bookmark.FindRight(2, s), -1);
    EXPECT_EQ(bookmark.FindLeft(3, s), 14) << "one event: that row everywhere";
    EXPECT_EQ(bookmark.FindRight(3, s), 14);
  }
  EXPECT_EQ(bookmark.FindLeft(1, 88200 * 2001), -1);
  EXPECT_EQ(bookmark.FindRight(1, 88200 * 2001), -1);
  EXPECT_EQ(bookmark.FindLeft(1, -88200), -1);
  EXPECT_EQ(bookmark.FindLeft(-1, 0), -1);
  EXPECT_EQ(bookmark.FindLeft(4, 0), -1);
  EXPECT_FALSE(Bookmark::Covers(88200 * 2001));
  EXPECT_TRUE(Bookmark::Covers(-88199));

  events.Add(1, 1, 2, 7);
  bookmark.Refresh(channels, events);
  EXPECT_EQ(bookmark.FindLeft(2, 0), events.FindBegin(1, 1, 2));
  EXPECT_EQ(bookmark.FindRight(2, 88200 * 50), events.FindBegin(1, 1, 2));

  auto copy = bookmark.Clone();
  Channels none;
  none.Remove(0);
  bookmark.Refresh(none, events);
  EXPECT_EQ(bookmark.FindLeft(0, 0), -1);
  EXPECT_EQ(copy->FindLeft(1, 0), 10);
  EXPECT_EQ(Bookmark().FindLeft(0, 0), -1);
}

// What callers rely on: a forward scan from the left entry ends on the event in force, a
// backward scan from the right entry ends on the next event; beyond the index, the channel's
// own search answers and never reaches another channel.
TEST(Bookmark, ScansFromEntriesFindTheEventsAround) {
  std::mt19937 rng(7);
  Channels channels;
  Events events;
  for (int c = 1; c <= 4; ++c) channels.Add(2, 1, c, "C" + std::to_string(c), c);
  for (int c = 1; c <= 4; ++c) {
    if (c != 3) events.Add(2, 1, c, -1);
    for (int k = 0; k < 40; ++k) {
      events.Add(2, 1, c, static_cast<int>(rng() % (88200u * 2100u)));
    }
  }
  Bookmark bookmark;
  bookmark.Refresh(channels, events);
  for (int row = 1; row <= 4; ++row) {
    const int c = channels.Channel(row);
    const int first = events.FindBegin(2, 1, c), last = events.FindEnd(2, 1, c);
    for (int probe = 0; probe < 400; ++probe) {
      const int s = static_cast<int>(rng() % (88200u * 2100u)) - 5000;
      const int in_force = events.FindLeft(2, 1, c, s);
      const int after = events.FindRight(2, 1, c, s);
      ASSERT_TRUE(in_force == -1 || (in_force >= first && in_force <= last));
      ASSERT_TRUE(after == -1 || (after >= first && after <= last));
      if (!Bookmark::Covers(s)) {
        EXPECT_EQ(bookmark.FindLeft(row, s), -1);
        continue;
      }
      int j = bookmark.FindLeft(row, s);
      ASSERT_GE(j, first);
      while (j < last && events.SampleNumber(j + 1) <= s) ++j;
      EXPECT_EQ(events.SampleNumber(j) <= s ? j : -1, in_force) << "row " << row << " at " << s;
      j = bookmark.FindRight(row, s);
      ASSERT_LE(j, last);
      while (j > first && events.SampleNumber(j - 1) > s) --j;
      EXPECT_EQ(events.SampleNumber(j) > s ? j : -1, after) << "row " << row << " at " << s;
    }
  }
}

// The entries by their definition, over the channel's own event samples: left is the row
// before the first later row reaching the second (else the last row), right the row after the
// last earlier row not past it (else the first row).
struct IndexByDefinition {
  int first = -1;
  std::vector<int> seconds;  // of the channel's rows, in row order

  int Left(int k) const {
    if (first < 0) return -1;
    for (size_t j = 1; j < seconds.size(); ++j) {
      if (seconds[j] >= k) return first + static_cast<int>(j) - 1;
    }
    return first + static_cast<int>(seconds.size()) - 1;
  }
  int Right(int k) const {
    if (first < 0) return -1;
    for (size_t j = seconds.size() - 1; j-- > 0;) {
      if (seconds[j] <= k) return first + static_cast<int>(j) + 1;
    }
    return first;
  }
};

// Every entry, at every second the index covers, whatever the show's length: short shows,
// events far past the covered span, negative samples, empty and one-event channels, and a
// refresh over a shorter show after a longer one.
TEST(Bookmark, EveryEntryMatchesItsDefinitionWhateverTheShowLength) {
  struct Show {
    const char* what;
    int channels;
    int events_per_channel;
    int64_t span_seconds;  // samples drawn from [-2 s, span)
  };
  const Show shows[] = {
      {"one minute", 12, 6, 60},
      {"seconds 0 and 1 only", 5, 4, 2},
      {"ends at the last covered second", 6, 5, 2001},
      {"runs past the index", 6, 8, 2600},
      {"one minute again, after a long show", 7, 6, 60},
      {"many events a channel", 6, 40, 60},
      {"many events, past the index", 5, 45, 2600},
      {"events on either side of the scan limit", 6, 17, 300},
  };
  std::mt19937 rng(11);
  Bookmark bookmark;  // refreshed show after show
  for (const Show& show : shows) {
    Channels channels;
    Events events;
    for (int c = 1; c <= show.channels; ++c) channels.Add(3, 1, c, "C" + std::to_string(c), c);
    for (int c = 1; c <= show.channels; ++c) {
      const int n = c % 4 == 0 ? 0 : c % 4 == 1 ? 1 : show.events_per_channel;
      for (int e = 0; e < n; ++e) {
        const int64_t range = (show.span_seconds + 2) * Bookmark::kSamplesPerSecond;
        const auto s = static_cast<int32_t>(static_cast<int64_t>(rng() % range) -
                                            2 * Bookmark::kSamplesPerSecond);
        events.Add(3, 1, c, e == 0 ? -1 : s);
      }
    }
    events.Add(3, 1, show.channels + 1, 5);  // no channel shows it
    bookmark.Refresh(channels, events);
    const auto copy = bookmark.Clone();
    for (int row = 0; row <= show.channels + 1; ++row) {
      IndexByDefinition expected;
      if (row >= 1 && row <= show.channels) {
        const int c = channels.Channel(row);
        expected.first = events.FindBegin(3, 1, c);
        for (int j = expected.first; j >= 0 && j <= events.FindEnd(3, 1, c); ++j) {
          expected.seconds.push_back(Bookmark::SecondOf(events.SampleNumber(j)));
        }
      }
      for (int k = 0; k < Bookmark::kSeconds; ++k) {
        for (int32_t s : {k * Bookmark::kSamplesPerSecond, k * Bookmark::kSamplesPerSecond + 88199}) {
          int left = expected.Left(k), right = expected.Right(k);
          if (row == 0) left = right = 0;
          if (row > show.channels) left = right = -1;
          ASSERT_EQ(bookmark.FindLeft(row, s), left) << show.what << ", row " << row << " at " << k;
          ASSERT_EQ(bookmark.FindRight(row, s), right)
              << show.what << ", row " << row << " at " << k;
          ASSERT_EQ(copy->FindLeft(row, s), left) << show.what << ", copy";
          ASSERT_EQ(copy->FindRight(row, s), right) << show.what << ", copy";
        }
      }
      EXPECT_EQ(bookmark.FindLeft(row, Bookmark::kSeconds * Bookmark::kSamplesPerSecond), -1);
    }
  }
}

// An events table's channel key cells, rewritten in its undo snapshot: row r's cell starts at
// r * 158 + 70 and holds 24 UTF-16 units.
void SetChannelKeyText(Events& events, int row, const std::string& text) {
  std::string data = events.UndoData();
  const size_t at = static_cast<size_t>(row) * 158 + 70;
  for (size_t u = 0; u < 24; ++u) {
    data[at + 2 * u] = u < text.size() ? text[u] : ' ';
    data[at + 2 * u + 1] = 0;
  }
  events.SetUndoData(data);
}

// The refresh finds each channel's rows in one pass over plain, rising keys and by seeks
// otherwise. Either way every entry is what the seeks define, and a seek that fails leaves its
// channel with "no events", on tables whose key text is odd in each way a cell can be.
TEST(Bookmark, EntriesFollowTheSeeksWhateverTheKeyText) {
  struct Odd {
    const char* what;
    std::string text;  // written over the first event of the channel at 4,1,3
  };
  const Odd odd[] = {
      {"plain keys", ""},
      {"a leading zero", "4,1,03"},
      {"a plus sign", "4,+1,3"},
      {"minus zero", "-0,1,3"},
      {"a blank inside", "4, 1,3"},
      {"two fields", "4,1"},
      {"four fields", "4,1,3,0"},
      {"out of order", "4,1,9"},
      {"another channel's key, still in order", "4,1,2"},
      {"not a number", "x"},
      {"blank", ""},
  };
  std::mt19937 rng(5);
  for (const Odd& o : odd) {
    for (int show = 0; show < 4; ++show) {
      Channels channels;
      Events events;
      const int count = 3 + static_cast<int>(rng() % 6);
      for (int c = 1; c <= count; ++c) channels.Add(4, 1, c, "C" + std::to_string(c), c);
      channels.Add(4, 2, 1, "Far", count + 1);
      for (int c = 0; c <= count + 1; ++c) {
        const int n = static_cast<int>(rng() % 4 == 0 ? 0 : rng() % 30);
        for (int e = 0; e < n; ++e) {
          events.Add(4, 1, c, static_cast<int32_t>(rng() % (88200u * 90u)) - 88200);
        }
      }
      events.Add(4, 2, 1, 7);
      const int target = events.FindBegin(4, 1, 3);
      const bool plain = std::string(o.what) == "plain keys";
      if (!plain && target >= 0) SetChannelKeyText(events, target, o.text);
      Bookmark bookmark;
      bookmark.Refresh(channels, events);
      for (int row = 0; row <= channels.GetBounds(); ++row) {
        int first = -1, last = -1;
        if (row == 0) {
          first = last = 0;
        } else {
          try {
            first = events.FindBegin(4, channels.Device(row), channels.Channel(row));
            last = events.FindEnd(4, channels.Device(row), channels.Channel(row));
          } catch (...) {
            first = last = -1;
          }
          if (first < 0 || last < 0) first = last = -1;
        }
        for (int k = 0; k < 100; ++k) {
          const int32_t s = k * Bookmark::kSamplesPerSecond + 3;
          int left = last, right = first;
          if (row > 0 && first >= 0) {
            for (int j = first + 1; j <= last; ++j) {
              if (Bookmark::SecondOf(events.SampleNumber(j)) >= k) {
                left = j - 1;
                break;
              }
            }
            for (int j = last - 1; j >= first; --j) {
              if (Bookmark::SecondOf(events.SampleNumber(j)) <= k) {
                right = j + 1;
                break;
              }
            }
          }
          ASSERT_EQ(bookmark.FindLeft(row, s), left) << o.what << ", row " << row << " at " << k;
          ASSERT_EQ(bookmark.FindRight(row, s), right)
              << o.what << ", row " << row << " at " << k;
        }
      }
    }
  }
}

}  // namespace
}  // namespace VelkinData3
