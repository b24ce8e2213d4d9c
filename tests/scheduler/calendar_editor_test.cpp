/*
 * Tests the calendar layout, the schedule item editor, the command line and the engine flag file.
 * The calendar tests build a month from stored items with a fixed-width text measure, so label
 * positions and cut texts can be worked out by hand. The editor tests create or open an item,
 * change its fields and list, and save it, then read the store back to see what was written. Tests
 * that need a store get their own folder, emptied before and removed after each one.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/base/velkin_error.h"
#include "scheduler/calendar_model.h"
#include "scheduler/schedule_item_editor.h"
#include "tests/scheduler/schedule_fixture.h"

namespace velkin::scheduler {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono;

Day D(int y, unsigned m, unsigned d) { return sys_days{year{y} / month{m} / day{d}}; }
// Every character 6 px wide.
double Measure(std::string_view s) { return 6.0 * static_cast<double>(s.size()); }

// Gives each test an empty store. The folder name joins the process id and the test's name, so
// tests running in parallel do not share files.
class WithStore : public ::testing::Test {
 protected:
  fs::path dir = fs::path(::testing::TempDir()) /
                 ("cal_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::unique_ptr<ScheduleStore> store;
  void SetUp() override {
    // Clears what a run that stopped before TearDown may have left, so that Load finds nothing.
    fs::remove_all(dir);
    store = std::make_unique<ScheduleStore>(dir);
    store->Load();
  }
  void TearDown() override { fs::remove_all(dir); }
  // The times are minutes after midnight, so 18 * 60 is 6 pm.
  void Put(std::string key, std::string name, Day from, Day to, int start, int end) {
    store->Put(test::EveryDay(std::move(key), std::move(name), from, to, start, end));
  }
};

TEST(Calendar, MonthsStartOnSundayWithFiveOrSixRows) {
  EXPECT_EQ(GetCalStartDate(D(2015, 2, 1)), D(2015, 2, 1));
  // February 2015 starts on a Sunday and fills exactly four weeks, yet the calendar keeps a fifth
  // row.
  EXPECT_EQ(CalendarRows(D(2015, 2, 1)), 5);
  EXPECT_EQ(GetCalStartDate(D(2015, 8, 1)), D(2015, 7, 26));
  // 1 August 2015 is a Saturday: six days of July come first, and 6 + 31 = 37 days need a sixth
  // row.
  EXPECT_EQ(CalendarRows(D(2015, 8, 1)), 6);
}

TEST(Calendar, TimeStringTable) {
  struct Case { int s, e; const char* text; } cases[] = {
      {18 * 60, 23 * 60, "6 pm-11 pm"}, {18 * 60 + 30, 23 * 60 + 5, "6:30 pm-11:05 pm"},
      {0, 60, "12 am-1 am"},            {12 * 60, 12 * 60 + 45, "12 pm-12:45 pm"}};
  for (const auto& c : cases) EXPECT_EQ(TimeString(c.s, c.e), c.text);
}

TEST(Calendar, CropTextKeepsAtLeastOneCharacter) {
  EXPECT_EQ(CropText("short", 60, Measure), "short");
  // At 6 px a character, 60 px hold ten: seven of the name, including its space, and three dots.
  EXPECT_EQ(CropText("a long show name", 60, Measure), "a long ...");
  // Only one character fits, but the result keeps a letter and the dots, and so is wider than the
  // limit.
  EXPECT_EQ(CropText("abcdef", 6, Measure), "a...");
}

TEST(Calendar, TimeListEntries) {
  // One entry per quarter hour, so the index is the minutes after midnight divided by 15: 72 * 15
  // = 1080 is 6 pm.
  ASSERT_EQ(TimeList().size(), 96u);
  EXPECT_EQ(TimeList()[0], "12:00 am");
  EXPECT_EQ(TimeList()[72], "6:00 pm");
  EXPECT_EQ(TimeList()[92], "11:00 pm");
  EXPECT_EQ(TimeList()[49], "12:15 pm");
}

TEST_F(WithStore, FebruaryGreysMarchAndListsLabelsUpToMaxLines) {
  // K0 starts at 8 pm and K8 at noon, so the order of insertion is the reverse of the order
  // expected in the cell.
  for (int i = 0; i < 9; ++i) {
    Put("K" + std::to_string(i), "Show " + std::to_string(i), D(2015, 2, 3), D(2015, 2, 3),
        (20 - i) * 60, 23 * 60);
  }
  Put("LONG", "A very long show name that cannot fit", D(2015, 2, 1), D(2015, 2, 28), 18 * 60, 23 * 60);
  std::map<std::string, int32_t> widths;
  // Seven columns in 700 px and five rows in 500 px make cells of 100 by 100 px.
  const auto cal = BuildCalendar(*store, 2015, 2, D(2015, 2, 10), 700, 500, Measure, &widths);
  ASSERT_EQ(cal.cells.size(), 35u);
  EXPECT_EQ(cal.cells[0].date, D(2015, 2, 1));
  // 1 February is cell 0, so the 28 days end at cell 27 and the last row is 1 to 7 March.
  for (int i = 28; i < 35; ++i) EXPECT_TRUE(cal.cells[i].other_month) << i;
  EXPECT_FALSE(cal.cells[27].other_month);
  EXPECT_TRUE(cal.cells[9].today);
  // 100 px rows: (1500 - 220) \ 225 = 5 lines.
  EXPECT_EQ(cal.max_lines, 5);
  const auto& tue = cal.cells[2].labels;
  // Ten items run on 3 February, the nine K items and LONG; only the first five get a line.
  ASSERT_EQ(tue.size(), 5u);
  EXPECT_EQ(tue[0].key, "K8");  // earliest start first
  EXPECT_TRUE(cal.cells[0].labels[0].text.ends_with("..."));
  // The text begins 4 px into a 100 px cell, so a width of 92 leaves 4 px free on the right.
  EXPECT_LE(cal.cells[0].labels[0].width, 92);
  EXPECT_EQ(widths.count("LONG"), 1u);  // one width for a multi-day item
}

// A click finds the label of its line; the day-number strip counts as the first line, and a
// label reaches from the cell's left edge to its text's end (which begins 4 px in).
TEST_F(WithStore, HitTestFindsTheLabelOfTheLine) {
  Put("LONG", "A very long show name that cannot fit", D(2015, 2, 1), D(2015, 2, 28), 18 * 60, 23 * 60);
  Put("EARLY", "Early", D(2015, 2, 2), D(2015, 2, 2), 17 * 60, 23 * 60);
  Put("MARCH", "Spring", D(2015, 2, 28), D(2015, 3, 1), 19 * 60, 23 * 60);
  const auto cal = BuildCalendar(*store, 2015, 2, D(2015, 2, 10), 700, 500, Measure);
  // EARLY starts at 5 pm and LONG at 6 pm, which puts them on the first and second line.
  const auto& first = cal.cells[1].labels.at(0);   // 2 February: EARLY, then LONG
  const auto& second = cal.cells[1].labels.at(1);
  // LONG ends on 28 February, so MARCH is the only label in this cell.
  const auto& grey = cal.cells[28].labels.at(0);   // 1 March, a grey day
  // The label's right edge is exclusive: x + width - 1 still hits, x + width does not.
  struct Case { int32_t x, y; const char* key; const char* what; } cases[] = {
      {first.x + 1, first.y + 2, "EARLY", "on the first label"},
      {second.x + 1, second.y + 2, "LONG", "on the second label"},
      {first.x + 1, cal.cells[1].y0 + 2, "EARLY", "the day-number strip"},
      {cal.cells[1].x0, first.y + 2, "EARLY", "left of the text, in the cell"},
      {first.x + first.width - 1, first.y + 2, "EARLY", "the label's last pixel"},
      {first.x + first.width, first.y + 2, "", "right of the label"},
      {second.x + 1, second.y + kLabelLine + 2, "", "below the last label"},
      {cal.cells[3].x0 + 10, cal.cells[3].y0 + 40, "", "a day without items"},
      {grey.x + 1, grey.y + 2, "MARCH", "a label in a grey day"},
      {700 * 2, 10, "", "right of the calendar"},
  };
  for (const auto& c : cases) EXPECT_EQ(HitTest(cal, c.x, c.y), c.key) << c.what;
}

TEST(Dates, StrictMonthDayYear) {
  // Leading zeros are optional but the year needs four digits. 2/29/2015 fails because 2015 is not
  // a leap year, and text after the date is refused.
  struct Case { const char* text; bool ok; } cases[] = {
      {"11/1/2026", true}, {"1/06/2027", true}, {"2/29/2015", false}, {"13/1/2015", false},
      {"1/1/15", false},   {"1/1/2015x", false}, {"112015", false},   {"", false}};
  for (const auto& c : cases) EXPECT_EQ(ParseDate(c.text).has_value(), c.ok) << c.text;
  EXPECT_EQ(FormatDate(D(2026, 11, 1)), "11/1/2026");
  // The keys are character codes: the slash is 47 and the digits run from 48 to 57, so their
  // neighbours 46 and 58 must be refused.
  for (int k : {8, 9, 47, 48, 57, 1, 3, 24, 26}) EXPECT_TRUE(DateKeyAllowed(k)) << k;
  for (int k : {46, 58, int{'a'}, int{' '}, 22}) EXPECT_FALSE(DateKeyAllowed(k)) << k;
}

// Replaces reading titles from sequence files with a map that a test can extend. A path missing
// from the map throws "File not found", and an empty title stands for a sequence without one. The
// editors made here use this fixture's map and store, so they must not outlive the test.
class Editor : public WithStore {
 protected:
  std::map<std::string, std::string> titles = {{"/s/a.qvs", "Song A"}, {"/s/b.qvs", ""}, {"/s/c.qvs", "C"}};
  ScheduleItemEditor Make() {
    return ScheduleItemEditor(*store, [this](const std::string& p) {
      if (!titles.count(p)) throw VelkinError(53, "test", "File not found");
      return titles.at(p);
    });
  }
};

TEST_F(Editor, NewItemDefaultsAndUniqueKey) {
  // The key is made from the date and time, here 20261101180000. The leftover list already
  // occupies that key, so the new item must move on to ...01 instead of taking over a stranger's
  // list.
  store->SaveList("20261101180000", {"/s/a.qvs"});  // a list left by a removed item
  auto e = Make();
  // The time of day is in seconds here, unlike the minutes that stored items use.
  e.New(D(2026, 11, 1), D(2026, 11, 1), 18 * 3600);
  EXPECT_EQ(e.Key(), "20261101180001");
  EXPECT_TRUE(e.IsNew());
  EXPECT_EQ(e.start_date, "11/1/2026");
  EXPECT_EQ(e.end_date, "11/1/2026");
  EXPECT_EQ(TimeList()[e.start_index], "6:00 pm");
  EXPECT_EQ(TimeList()[e.end_index], "11:00 pm");
  for (bool d : e.days) EXPECT_TRUE(d);
}

TEST_F(Editor, ValidationMessagesInOrder) {
  auto e = Make();
  e.New(D(2026, 11, 1), D(2026, 11, 1), 0);
  e.show_name = "   ";
  e.days.fill(false);
  e.start_date = "x";
  e.end_date = "y";
  std::vector<std::string> got;
  // Records the current message first and then mends that one fault, so the expected list shows
  // which check comes first while later faults are still present.
  auto step = [&](const std::function<void()>& fix) {
    got.push_back(e.Validate().value_or("OK"));
    fix();
  };
  // A name of spaces only counts as missing, while leading spaces before real text are accepted.
  step([&] { e.show_name = "  Lights"; });
  step([&] { e.Add("/s/a.qvs"); });
  step([&] { e.days[3] = true; });
  step([&] { e.start_date = "11/2/2026"; });
  step([&] { e.end_date = "11/1/2026"; });
  // Equal dates are valid: the show then runs within a single day.
  step([&] { e.end_date = "11/2/2026"; });
  got.push_back(e.Validate().value_or("OK"));
  EXPECT_EQ(got, (std::vector<std::string>{
                     "The field 'Show Name' is required.",
                     "The show has no sequences.  Please add some sequences and then try again.",
                     "The show has not been set to run on any days of the week.  Please select one "
                     "or more days for this show to run on and then try again.",
                     "The start date is invalid or in the incorrect format (MM/DD/YYYY)",
                     "The end date is invalid or in the incorrect format (MM/DD/YYYY)",
                     "The start date can not be later than the end date.", "OK"}));
}

TEST_F(Editor, ListOperationsKeepTitlesAndPathsAligned) {
  auto e = Make();
  e.New(D(2026, 11, 1), D(2026, 11, 1), 0);
  e.Add("/s/a.qvs");
  e.Add("/s/b.qvs");
  e.Add("/s/c.qvs");
  // The failed Add leaves no entry behind; the indexes below count on three.
  EXPECT_THROW(e.Add("/s/missing.qvs"), VelkinError);
  // The moves return the entry's new index. The first entry cannot go up nor the last one down, so
  // both keep their place; MoveDown(0) then turns a, b, c into b, a, c.
  EXPECT_EQ(e.MoveUp(0), 0u);
  EXPECT_EQ(e.MoveDown(2), 2u);
  EXPECT_EQ(e.MoveDown(0), 1u);
  e.RemoveAt(2);
  // b.qvs has an empty title, so its file name is shown instead.
  EXPECT_EQ(e.Titles(), (std::vector<std::string>{"b.qvs", "Song A"}));
  EXPECT_EQ(e.Paths(), (std::vector<std::string>{"/s/b.qvs", "/s/a.qvs"}));
}

TEST_F(Editor, SaveKeepsOneRowPerKeyAndRewritesTheList) {
  auto e = Make();
  e.New(D(2026, 11, 1), D(2026, 11, 1), 0);
  e.show_name = " Season";
  e.end_date = "1/6/2027";
  e.Add("/s/a.qvs");
  e.Add("/s/c.qvs");
  std::vector<std::string> checked;
  // Save returns a message on failure and nothing on success, hence ASSERT_FALSE. The callback is
  // handed the listed paths in order and may throw to reject one.
  ASSERT_FALSE(e.Save([&](const std::string& p) { checked.push_back(p); }));
  const std::string key = e.Key();
  auto again = Make();
  ASSERT_TRUE(again.Open(key));
  EXPECT_EQ(again.show_name, " Season");
  EXPECT_EQ(again.Titles(), (std::vector<std::string>{"Song A", "C"}));
  again.MoveUp(1);
  again.start_index = 70;
  ASSERT_FALSE(again.Save([](const std::string&) {}));
  // The second Save used the same key, so it replaced the row instead of adding another.
  EXPECT_EQ(store->Items().size(), 1u);
  // The stored start is the list index times 15 minutes: 70 * 15 = 1050, or 5:30 pm.
  EXPECT_EQ(store->Items()[0].start_minute, 70 * 15);
  EXPECT_EQ(store->LoadList(key), (std::vector<std::string>{"/s/c.qvs", "/s/a.qvs"}));
  // Only the first Save passed the recording callback, so this is the order before MoveUp.
  EXPECT_EQ(checked, (std::vector<std::string>{"/s/a.qvs", "/s/c.qvs"}));
}

// A moved or deleted sequence, or one whose song cannot be converted, is named by its place in
// the list; nothing is written, and the edit stays to be mended.
TEST_F(Editor, FailedEntryIsNamedAndOldFilesStayWhole) {
  const fs::path here = dir / "here.qvs";
  // The folder has to exist before the stream opens, as no Save has run yet.
  fs::create_directories(dir);
  std::ofstream(here) << "not a sequence";
  titles[here.string()] = "Here";
  struct Case {
    std::string failing;
    std::string want;
  } cases[] = {
      {"/s/c.qvs", "Sequence 2 of the loop list, '/s/c.qvs', could not be found."},
      {here.string(), "Sequence 2 of the loop list, '" + here.string() +
                          "', can not be played (Bad file format)."},
  };
  // Each round saves a good item, then tries to save it again with a new name and a failing second
  // entry. The first path fails with error 53, the second exists on disk but fails with 321, and
  // each gets its own wording.
  for (const auto& c : cases) {
    auto e = Make();
    e.New(D(2026, 11, 1), D(2026, 11, 1), 0);
    e.show_name = "Old";
    e.Add("/s/a.qvs");
    ASSERT_FALSE(e.Save([](const std::string&) {}));
    e.show_name = "New";
    e.Add(c.failing);
    const auto message = e.Save([&](const std::string& p) {
      if (p == c.failing) throw VelkinError(c.failing == "/s/c.qvs" ? 53 : 321, "test",
                                            c.failing == "/s/c.qvs" ? "File not found"
                                                                    : "Bad file format");
    });
    ASSERT_TRUE(message) << c.failing;
    // Only the start is compared, so the message may go on after it.
    EXPECT_EQ(message->substr(0, c.want.size()), c.want);
    // The index counts from zero, while the message calls the same entry Sequence 2.
    EXPECT_EQ(e.FailedEntry(), 1u);
    // A second store reads the folder anew, so the checks see the files and not what the first
    // store holds in memory.
    ScheduleStore fresh(dir);
    fresh.Load();
    EXPECT_EQ(fresh.Find(e.Key())->show_name, "Old");
    EXPECT_EQ(fresh.LoadList(e.Key()), std::vector<std::string>{"/s/a.qvs"});
    // Mended, it saves.
    e.RemoveAt(1);
    EXPECT_FALSE(e.Save([](const std::string&) {}));
    EXPECT_FALSE(e.FailedEntry());
  }
}

TEST_F(Editor, OtherScheduleListsEveryItemAndCopiesItsList) {
  Put("K2", "Two", D(2026, 12, 1), D(2026, 12, 2), 60, 120);
  Put("K1", "One", D(2026, 11, 1), D(2026, 11, 2), 60, 120);
  Put("K3", "Three: the finale", D(2026, 12, 1), D(2026, 12, 2), 30, 120);
  std::vector<std::string> texts;
  for (const auto& e : OtherScheduleEntries(*store)) texts.push_back(e.text);
  // Sorted by start date and then start time: K3 and K2 both start on 1 December, at 00:30 and
  // 01:00.
  EXPECT_EQ(texts, (std::vector<std::string>{"K1:  One", "K3:  Three: the finale", "K2:  Two"}));

  titles["/s/d.qvs"] = "D";
  titles["/s/e.qvs"] = "E";
  // gone.qvs has no title in the map, so reading it throws. Add passes such an error on, but a
  // copied list keeps the entry.
  store->SaveList("K2", {"/s/e.qvs", "/s/a.qvs", "/s/gone.qvs", "/s/b.qvs", "/s/d.qvs"});
  auto e = Make();
  e.New(D(2026, 11, 1), D(2026, 11, 1), 0);
  e.Add("/s/c.qvs");
  ASSERT_TRUE(e.CopyListFrom("K2"));
  // Replaced, not appended; an unreadable entry is listed by its file name.
  EXPECT_EQ(e.Titles(), (std::vector<std::string>{"E", "Song A", "gone.qvs", "b.qvs", "D"}));
  EXPECT_EQ(e.Paths(), (std::vector<std::string>{"/s/e.qvs", "/s/a.qvs", "/s/gone.qvs", "/s/b.qvs", "/s/d.qvs"}));

  // No list file, or a key that cannot name one: nothing changes.
  for (const char* key : {"K1", "../K2", ""}) {
    EXPECT_FALSE(e.CopyListFrom(key)) << key;
    EXPECT_EQ(e.Paths().size(), 5u) << key;
  }
}

}  // namespace
}  // namespace velkin::scheduler

#include "scheduler/command_line.h"

namespace velkin::scheduler {
namespace {
TEST(CommandLine, Table) {
  // A quoted path that arrives as two arguments is joined again with a space. A quote that is
  // never closed gives no path, /start wins over /test, and "start" inside a path does not count
  // as the switch. With no arguments the setting decides.
  struct Case { std::vector<std::string> args; bool setting; bool start; const char* test; } cases[] = {
      {{"/START"}, false, true, ""},
      {{"/test=\"/home/u/My Shows/A.qvs\""}, false, false, "/home/u/My Shows/A.qvs"},
      {{"/test=\"/home/u/My", "Shows/A.qvs\""}, false, false, "/home/u/My Shows/A.qvs"},
      {{"/TEST=/home/u/Shows/A.qvs"}, false, false, "/home/u/Shows/A.qvs"},
      {{"/test=\"/home/u/A.qvs"}, false, false, ""},
      {{"/test="}, false, false, ""},
      {{"/start", "/test=/a.qvs"}, false, true, ""},
      {{"/test=/home/u/start/a.qvs"}, false, false, "/home/u/start/a.qvs"},
      {{"/home/u/start"}, false, false, ""},
      {{}, true, true, ""},
  };
  for (const auto& c : cases) {
    const auto o = ParseCommandLine(c.args, c.setting);
    // The last row has no arguments, so args[0] must not be read for its failure text.
    EXPECT_EQ(o.auto_start, c.start) << (c.args.empty() ? "" : c.args[0]);
    EXPECT_EQ(o.test_path, c.test) << (c.args.empty() ? "" : c.args[0]);
  }
}

TEST(EngineFlag, MissingIsUsbZeroIsSerial) {
  const fs::path dir = fs::path(::testing::TempDir()) / ("flag_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // The file is not there yet, and its absence means USB.
  EXPECT_TRUE(ReadUsbEngineFlag(dir / "ftdinets.dat"));
  struct Case { uint8_t lo, hi; bool usb; } cases[] = {{0, 0, false}, {1, 0, true}, {0xFF, 0xFF, true}};
  for (const auto& c : cases) {
    const char b[2] = {static_cast<char>(c.lo), static_cast<char>(c.hi)};
    // The temporary stream closes at the end of this statement, so both bytes are in the file
    // before it is read.
    std::ofstream(dir / "ftdinets.dat", std::ios::binary).write(b, 2);
    EXPECT_EQ(ReadUsbEngineFlag(dir / "ftdinets.dat"), c.usb) << int(c.lo);
  }
  fs::remove_all(dir);
}
}  // namespace
}  // namespace velkin::scheduler
