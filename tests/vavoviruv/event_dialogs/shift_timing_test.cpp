#include "vavoviruv/event_dialogs/shift_timing.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/vavoviruv/event_dialogs/event_fakes.h"

namespace vavoviruv::events {
namespace {

using testing::AddEvent;
using testing::EventsOf;
using testing::Marks;

TEST(ShiftTimingTest, AmountInSamples) {
  struct Case {
    const char* text;
    bool earlier;
    std::optional<int32_t> samples;
  };
  const Case cases[] = {
      {"5", false, 441},   {"1", false, 88},    {"3", false, 265},  {"5", true, -441},
      {"3", true, -265},   {"99999", false, 8819912},               {"", false, std::nullopt},
      {"12a", false, std::nullopt},             {"123456", false, std::nullopt},
      {"-5", false, std::nullopt},              {" 5", false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ShiftSamples(c.text, c.earlier), c.samples);
  }
}

TEST(ShiftTimingTest, KeyFilter) {
  EXPECT_TRUE(ShiftKeyAccepted("1234", '5'));
  EXPECT_FALSE(ShiftKeyAccepted("12345", '6'));  // a sixth digit
  EXPECT_TRUE(ShiftKeyAccepted("12345", 8));     // Backspace always
  EXPECT_FALSE(ShiftKeyAccepted("", 'a'));
  EXPECT_FALSE(ShiftKeyAccepted("", '-'));
}

// Marks 0, 300, 1000 and the end 5000; a channel with an off-event at -1 and events at 300
// and 1000.
std::shared_ptr<VelkinData3::File> Fixture() {
  auto f = std::make_shared<VelkinData3::File>();
  f->Length = 5000;
  for (int32_t s : {0, 300, 1000, 5000}) f->Timeline()->Add(s);
  f->Channels()->Add(1, 2, 3, "A", 1);
  AddEvent(*f, 1, 2, 3, -1, 33, 240, 240);
  const int32_t i = AddEvent(*f, 1, 2, 3, 300, 36, 10, 200, 9);
  f->Events()->SetShortInterval(i, 7);
  f->Events()->SetLongInterval(i, 8);
  AddEvent(*f, 1, 2, 3, 1000, 34, 1, 240);
  return f;
}

TEST(ShiftTimingTest, LaterMovesEverythingButTheEndMark) {
  auto f = Fixture();
  std::vector<int32_t> progress;
  ShiftDocument(*f, 441, [&](int32_t p) { progress.push_back(p); });
  EXPECT_EQ(Marks(*f), (std::vector<int32_t>{0, 441, 741, 1441, 5000}));
  const auto events = EventsOf(*f, 1, 2, 3);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].sample, 440);  // the -1 off-event moves along
  EXPECT_EQ(events[1], (testing::Ev{741, 36, 10, 200}));
  EXPECT_EQ(events[2], (testing::Ev{1441, 34, 1, 240}));
  const auto& ev = *f->Events();
  const int32_t moved = ev.FindLeft(1, 2, 3, 741);
  EXPECT_EQ(ev.ShortInterval(moved), 7);
  EXPECT_EQ(ev.LongInterval(moved), 8);
  EXPECT_EQ(ev.Setting(moved, 0), 9);
  EXPECT_EQ(progress.front(), 0);
  EXPECT_FALSE(f->AutoRefresh);  // the caller rebuilds the index after repairing channels
}

// Earlier cuts the start off: marks and events landing at sample 1 or before go, but the event
// still lighting a channel at the new start moves to 0, or a fade running across the cut (and
// everything after it up to the channel's next event) went dark.
TEST(ShiftTimingTest, EarlierCutsTheStartButKeepsWhatIsStillLit) {
  struct Case {
    int32_t delta;
    std::vector<int32_t> marks;
    std::vector<testing::Ev> events;
  };
  const Case cases[] = {
      // 300 - 299 = 1 goes with the mark at 0; 0 is added back; the end mark stays.
      {-299, {0, 701, 5000}, {{0, 36, 10, 200}, {701, 34, 1, 240}}},
      // Both events cut: the later one is what shows at the new start.
      {-1000, {0, 5000}, {{0, 34, 1, 240}}},
      // Only the -1 default is cut; the channel repair puts it back.
      {-200, {0, 100, 800, 5000}, {{100, 36, 10, 200}, {800, 34, 1, 240}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.delta);
    auto f = Fixture();
    f->Channels()->Add(1, 2, 4, "Dark", 2);
    AddEvent(*f, 1, 2, 4, -1, 33, 240, 240);
    ShiftDocument(*f, c.delta, nullptr);
    EXPECT_EQ(Marks(*f), c.marks);
    EXPECT_EQ(EventsOf(*f, 1, 2, 3), c.events);
    EXPECT_TRUE(EventsOf(*f, 1, 2, 4).empty());
  }
  // The carried event keeps its details.
  auto f = Fixture();
  ShiftDocument(*f, -299, nullptr);
  const auto& ev = *f->Events();
  const int32_t carried = ev.FindLeft(1, 2, 3, 0);
  ASSERT_GE(carried, 0);
  EXPECT_EQ(ev.SampleNumber(carried), 0);
  EXPECT_EQ(ev.ShortInterval(carried), 7);
  EXPECT_EQ(ev.LongInterval(carried), 8);
  EXPECT_EQ(ev.Setting(carried, 0), 9);
}

}  // namespace
}  // namespace vavoviruv::events
