/*
 * Checks the schedule store through real files in a scratch folder, and the date, key and
 * label-width helpers that need no files. Most store tests write a store file, by Put or as a raw
 * recordset, load it with ScheduleStore, and then compare the items in memory, the log lines or
 * the files left on disk. A second ScheduleStore on the same folder, or a plain Recordset opened
 * on quintara.dat, shows what was saved and not merely held in memory. Load comes before the items
 * are read or changed, and a test that writes the store file itself must first make the folder.
 */
#include "scheduler/schedule_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>

#include "data_model/adtg/adtg_writer.h"
#include "data_model/recordset.h"
#include "platform/app/file_io.h"
#include "platform/base/velkin_error.h"
#include "tests/scheduler/schedule_fixture.h"
#include "tests/support/temp_home.h"

namespace velkin::scheduler {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono;
using VelkinData3::Recordset;

Day D(int y, unsigned m, unsigned d) { return sys_days{year{y} / month{m} / day{d}}; }

// Derives the show name from the key, so item "A" is "Show A" and a mismatch names the row it came
// from. Start and end are minutes after midnight, and an end below the start means the show runs
// past midnight.
ScheduleItem Item(std::string key, Day from, Day to, int start, int end) {
  return test::EveryDay(key, "Show " + key, from, to, start, end);
}

// Gives each test a folder of its own, named by process id and test name, so that test processes
// running side by side do not share files. SetUp only removes what an earlier run left and does
// not create the folder: some tests rely on Load to make it.
class StoreTest : public ::testing::Test {
 protected:
  fs::path dir = fs::path(::testing::TempDir()) / ("store_" + std::to_string(::getpid()) + "_" +
                                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
  void SetUp() override { fs::remove_all(dir); }
  void TearDown() override { fs::remove_all(dir); }
  // The 17 fields of the store, as the scheduler writes them.
  static Recordset EmptyScheduleLayout() {
    using namespace VelkinData3;
    // Field order matters as well as count: StartDate is at index 2 and seamless at index 16, the
    // positions that MissingStoreIsCreatedEmpty looks up in a store made by Load.
    Recordset rs;
    rs.AppendField("ShowName", adVarChar, 1024);
    rs.AppendField("ScheduleItem", adVarChar, 32);
    rs.AppendField("StartDate", adDate, 8);
    rs.AppendField("EndDate", adDate, 8);
    rs.AppendField("Dows", adVarChar, 7);
    for (auto f : {"Dow1", "Dow2", "Dow3", "Dow4", "Dow5", "Dow6", "Dow7"}) rs.AppendField(f, adInteger, 4);
    rs.AppendField("StartTime", adDate, 8);
    rs.AppendField("EndTime", adDate, 8);
    rs.AppendField("OpenSequence", adVarChar, 1024);
    rs.AppendField("CloseSequence", adVarChar, 1024);
    rs.AppendField("seamless", adInteger, 4);
    rs.Open();
    return rs;
  }
  // An every-day row from 1 November 2026 to 6 January 2027 until 23:00.
  static void AddRow(Recordset& rs, const std::string& key, const std::string& show, double start) {
    // The start is a fraction of a day, so 0.75 is 18:00, and a caller passes NaN to get a row
    // whose only bad value is its start time. The opening and closing sequences are left unset.
    rs.AddNew();
    rs.SetValue("ShowName", show);
    rs.SetValue("ScheduleItem", key);
    rs.SetValue("StartDate", ToOleDate(D(2026, 11, 1)));
    rs.SetValue("EndDate", ToOleDate(D(2027, 1, 6)));
    rs.SetValue("Dows", "1111111");
    for (auto f : {"Dow1", "Dow2", "Dow3", "Dow4", "Dow5", "Dow6", "Dow7"}) rs.SetValue(f, int32_t{1});
    rs.SetValue("StartTime", start);
    rs.SetValue("EndTime", 23.0 / 24);
    rs.SetValue("seamless", int32_t{0});
  }
  // Goes round ScheduleStore, so a test can put on disk layouts and values that Put would not
  // produce. The stream is a temporary that closes at the end of the statement, so the file is
  // complete when the next line measures or loads it. The folder must already exist, since an
  // ofstream does not create one.
  void WriteRecordset(const Recordset& rs, const fs::path& p) {
    const auto bytes = VelkinData3::adtg::AdtgWriter::Write(rs);
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  }
};

TEST(OleDate, DaysAndMinutes) {
  // Serial dates count days from 30 December 1899, with the time of day as the fraction.
  EXPECT_EQ(ToOleDate(D(1899, 12, 30)), 0.0);
  EXPECT_EQ(ToOleDate(D(2015, 2, 1)), 42036.0);
  EXPECT_EQ(OleDateToDay(42036.75), D(2015, 2, 1));
  EXPECT_EQ(OleTimeToMinutes(0.75), 18 * 60);
  // Only the fraction counts for a time: 3/96 of a day is 0.03125, times 1440 is 45 minutes,
  // whatever the day in front of it.
  EXPECT_EQ(OleTimeToMinutes(42036.0 + 1.0 / 96 * 3), 45);
  // A stored time a hair short of midnight rounds to the next day's 00:00, not to 1440.
  EXPECT_EQ(OleTimeToMinutes(0.9999999), 0);
}

TEST(Keys, OnlyUpperCaseLettersAndDigitsNameFiles) {
  // The last key has 33 characters, one more than the 32 that the ScheduleItem field holds.
  struct Case { const char* key; bool ok; } cases[] = {
      {"20151101123000", true}, {"ABC", true}, {"", false}, {"abc", false}, {"../X", false},
      {"A/B", false}, {"A.B", false}, {"123456789012345678901234567890123", false}};
  // The store is never loaded here: ListPath only builds a path from the key, and gives an empty
  // one for a key that may not name a file.
  ScheduleStore store("/tmp/shows");
  for (const auto& c : cases) {
    EXPECT_EQ(IsValidKey(c.key), c.ok) << c.key;
    EXPECT_EQ(store.ListPath(c.key).empty(), !c.ok) << c.key;
  }
}

TEST_F(StoreTest, MissingStoreIsCreatedEmpty) {
  // Neither the scratch folder nor Shows below it exists yet, so Load has to create both before it
  // can write the file opened below.
  ScheduleStore store(dir / "Shows");
  store.Load();
  EXPECT_TRUE(store.Items().empty());
  Recordset rs;
  rs.Open(dir / "Shows" / "quintara.dat");
  ASSERT_EQ(rs.Fields().size(), 17u);
  EXPECT_EQ(rs.Fields()[2].type, VelkinData3::adDate);
  EXPECT_EQ(rs.Fields()[16].name, "seamless");
}

TEST_F(StoreTest, RoundTripKeepsDatesQuarterHoursAndOrder) {
  ScheduleStore store(dir);
  store.Load();
  auto late = Item("B", D(2026, 11, 1), D(2027, 1, 6), 22 * 60, 2 * 60);
  late.seamless = true;
  // Index 0 is Sunday. The alternating pattern makes a shift by one day show up, which seven equal
  // flags would hide.
  late.days = {true, false, true, false, true, false, true};
  late.open_sequence = "/home/ü/Shows/open me.qvs";
  store.Put(late);
  // Put second but expected first, so the order checked below comes from sorting by start and not
  // from the order of the calls.
  store.Put(Item("A", D(2026, 11, 1), D(2026, 11, 1), 18 * 60 + 45, 23 * 60 + 15));
  // Nothing was saved explicitly: the new store sees the items only because Put writes the file
  // itself.
  ScheduleStore again(dir);
  again.Load();
  ASSERT_EQ(again.Items().size(), 2u);
  EXPECT_EQ(again.Items()[0].key, "A");  // same start date, earlier time first
  EXPECT_EQ(again.Items()[1], late);
  EXPECT_EQ(again.Items()[0].start_minute, 18 * 60 + 45);
}

// The layout built here has 16 fields and lacks only seamless. Load must add the field, read it as
// false for old rows, and write the upgraded file back at once.
TEST_F(StoreTest, UpgradeFromStoreWithoutSeamlessKeepsRows) {
  using namespace VelkinData3;
  fs::create_directories(dir);
  Recordset rs;
  rs.AppendField("ShowName", adVarChar, 1024);
  rs.AppendField("ScheduleItem", adVarChar, 32);
  rs.AppendField("StartDate", adDate, 8);
  rs.AppendField("EndDate", adDate, 8);
  rs.AppendField("Dows", adVarChar, 7);
  for (auto f : {"Dow1", "Dow2", "Dow3", "Dow4", "Dow5", "Dow6", "Dow7"}) rs.AppendField(f, adInteger, 4);
  rs.AppendField("StartTime", adDate, 8);
  rs.AppendField("EndTime", adDate, 8);
  rs.AppendField("OpenSequence", adVarChar, 1024);
  rs.AppendField("CloseSequence", adVarChar, 1024);
  rs.Open();
  // K2 goes in before K1 with the same dates and times, so a sort that used the key to break ties,
  // or was not stable, could swap them.
  for (const char* key : {"K2", "K1"}) {
    rs.AddNew();
    rs.SetValue("ShowName", std::string("Old ") + key);
    rs.SetValue("ScheduleItem", key);
    rs.SetValue("StartDate", 42036.0);
    rs.SetValue("EndDate", 42040.0);
    rs.SetValue("Dows", "1111111");
    for (auto f : {"Dow1", "Dow2", "Dow3", "Dow4", "Dow5", "Dow6", "Dow7"}) rs.SetValue(f, int32_t{1});
    rs.SetValue("StartTime", 0.75);
    rs.SetValue("EndTime", 23.0 / 24);
  }
  WriteRecordset(rs, dir / "quintara.dat");
  ScheduleStore store(dir);
  store.Load();
  ASSERT_EQ(store.Items().size(), 2u);
  EXPECT_EQ(store.Items()[0].key, "K2");  // stored order kept for equal dates and times
  EXPECT_FALSE(store.Items()[0].seamless);
  EXPECT_EQ(store.Items()[0].end_minute, 23 * 60);
  // Read without the store: no Put has run, so the new field can only have been written by Load.
  Recordset back;
  back.Open(dir / "quintara.dat");
  EXPECT_TRUE(back.FieldExists("seamless"));
  EXPECT_EQ(back.RecordCount(), 2);
}

TEST_F(StoreTest, StoreWithoutWeekdaysIsKeptAsOldAndReplaced) {
  using namespace VelkinData3;
  fs::create_directories(dir);
  Recordset rs;
  rs.AppendField("ShowName", adVarChar, 1024);
  rs.Open();
  rs.AddNew();
  rs.SetValue("ShowName", "ancient");
  WriteRecordset(rs, dir / "quintara.dat");
  // Taken before Load, which puts a new empty store in this file's place; the copy kept as .old
  // must have this size.
  const auto before = fs::file_size(dir / "quintara.dat");
  ScheduleStore store(dir);
  store.Load();
  EXPECT_TRUE(store.Items().empty());
  ASSERT_TRUE(fs::exists(dir / "quintara.dat.old"));
  EXPECT_EQ(fs::file_size(dir / "quintara.dat.old"), before);
}

TEST_F(StoreTest, DayQuery) {
  ScheduleStore store(dir);
  store.Load();
  auto weekdays_off = Item("OFF", D(2015, 2, 1), D(2015, 2, 28), 60, 120);
  weekdays_off.days.fill(false);
  // Days count from Sunday at 0, so 1 is Monday; 2 February 2015 is one.
  weekdays_off.days[1] = true;  // Mondays only
  store.Put(Item("MULTI", D(2015, 1, 25), D(2015, 2, 10), 20 * 60, 21 * 60));
  store.Put(Item("ONE", D(2015, 2, 3), D(2015, 2, 3), 18 * 60, 19 * 60));
  store.Put(Item("NIGHT", D(2015, 2, 3), D(2015, 2, 3), 22 * 60, 2 * 60));
  store.Put(weekdays_off);
  auto keys = [&](Day day) {
    std::string s;
    for (const auto& it : store.FilterSchedule(day)) s += it.key + " ";
    return s;
  };
  // MULTI has the earliest start date and so comes before ONE in the store's own order; the day
  // query sorts again by start time, 18:00, 20:00, 22:00.
  EXPECT_EQ(keys(D(2015, 2, 3)), "ONE MULTI NIGHT ");  // a Tuesday: by start time
  EXPECT_EQ(keys(D(2015, 2, 2)), "OFF MULTI ");          // a Monday
  // NIGHT runs until 02:00 on this day but belongs to the day it starts, so it is not listed
  // again.
  EXPECT_EQ(keys(D(2015, 2, 4)), "MULTI ");
  EXPECT_EQ(keys(D(2015, 2, 11)), "");
  EXPECT_EQ(keys(D(2015, 1, 25)), "MULTI ");
}

// A row whose date or time is no date (NaN, an infinity, or a serial before 1 January 100 or
// after 31 December 9999) is skipped with one log line; the rows beside it load, the first and
// last dates there are among them, and the file as it was is kept.
TEST_F(StoreTest, RowsWithDatesThatAreNoDatesAreSkippedAndTheRestLoads) {
  const double kNaN = std::numeric_limits<double>::quiet_NaN();
  const double kInf = std::numeric_limits<double>::infinity();
  // 2958466 is the day after 31 December 9999 and -657435 the day before 1 January 100, so both
  // limits are tested one day outside. 9.3e18 is finite but just too large for a signed 64-bit
  // integer.
  const double bad_values[] = {kNaN, kInf, -kInf, 1e300, -1e300, 9.3e18, 2958466.0, -657435.0};
  struct Field {
    const char* name;
    const char* told;
  } fields[] = {{"StartDate", "start date"},
                {"EndDate", "end date"},
                {"StartTime", "start time"},
                {"EndTime", "end time"}};
  {
    // The two good rows are saved through a store that is gone before the test reopens the file
    // and appends the damaged rows to it.
    ScheduleStore store(dir);
    store.Load();
    store.Put(Item("GOOD", D(2026, 11, 1), D(2027, 1, 6), 18 * 60, 23 * 60));
    store.Put(Item("EDGES", D(100, 1, 1), D(9999, 12, 31), 0, 23 * 60 + 45));
  }
  Recordset rs;
  rs.Open(dir / "quintara.dat");
  std::vector<std::string> bad_keys;
  for (const Field& field : fields) {
    for (const double v : bad_values) {
      // Four fields by eight values give 32 rows, BAD0 to BAD31, in an order the log check below
      // relies on.
      bad_keys.push_back("BAD" + std::to_string(bad_keys.size()));
      rs.AddNew();
      rs.SetValue("ShowName", std::string("damaged ") + field.name);
      rs.SetValue("ScheduleItem", bad_keys.back());
      rs.SetValue("StartDate", ToOleDate(D(2026, 11, 1)));
      rs.SetValue("EndDate", ToOleDate(D(2027, 1, 6)));
      rs.SetValue("Dows", "1111111");
      for (auto f : {"Dow1", "Dow2", "Dow3", "Dow4", "Dow5", "Dow6", "Dow7"})
        rs.SetValue(f, int32_t{1});
      rs.SetValue("StartTime", 0.75);
      rs.SetValue("EndTime", 23.0 / 24);
      // Must come last: it overwrites one of the valid values set above, so each row has a single
      // reason to be skipped.
      rs.SetValue(field.name, v);
    }
  }
  WriteRecordset(rs, dir / "quintara.dat");
  const auto written = fs::file_size(dir / "quintara.dat");

  std::vector<std::string> log;
  ScheduleStore store(dir, [&](std::string_view line) { log.emplace_back(line); });
  ASSERT_NO_THROW(store.Load());
  ASSERT_EQ(store.Items().size(), 2u);
  EXPECT_EQ(store.Items()[0].key, "EDGES");
  EXPECT_EQ(store.Items()[0].start_date, D(100, 1, 1));
  EXPECT_EQ(store.Items()[0].end_date, D(9999, 12, 31));
  EXPECT_EQ(store.Items()[1].key, "GOOD");
  EXPECT_EQ(store.Items()[1].end_minute, 23 * 60);
  // One line for each of the 32 skipped rows, then one that names the kept copy.
  ASSERT_EQ(log.size(), bad_keys.size() + 1);
  for (size_t i = 0; i < bad_keys.size(); ++i) {
    // The quotes keep BAD1 from matching the line for BAD10.
    EXPECT_NE(log[i].find("'" + bad_keys[i] + "'"), std::string::npos) << log[i];
    // Dividing by the eight values gives the field: row 7 is still a start date, row 8 the first
    // end date.
    EXPECT_NE(log[i].find(fields[i / std::size(bad_values)].told), std::string::npos) << log[i];
  }
  EXPECT_TRUE(log.back().ends_with(" quintara.dat.damaged")) << log.back();
  ASSERT_TRUE(fs::exists(dir / "quintara.dat.damaged"));
  EXPECT_EQ(fs::file_size(dir / "quintara.dat.damaged"), written);
  // The calendar and the run loop work on what loaded.
  EXPECT_EQ(store.FilterSchedule(D(2026, 12, 1)).size(), 2u);
}

// Every store set aside at a load stays: a later one never takes the name of one kept before,
// it goes to the first free numbered name, and the log says which. The same bytes loaded again
// (nothing edited since) are not kept twice; the log names the copy already kept.
TEST_F(StoreTest, EachStoreSetAsideIsKeptUnderAFreeName) {
  using namespace VelkinData3;
  // One good and one bad row, so part of the store still loads. The show name goes into both,
  // which makes the bytes differ between "first", "second" and "third".
  auto damaged = [&](const std::string& show) {
    Recordset rs = EmptyScheduleLayout();
    AddRow(rs, "GOOD", show, 0.75);
    AddRow(rs, "BAD", show, std::numeric_limits<double>::quiet_NaN());
    return rs;
  };
  auto ancient = [](const std::string& show) {
    Recordset rs;
    rs.AppendField("ShowName", adVarChar, 1024);
    rs.Open();
    rs.AddNew();
    rs.SetValue("ShowName", show);
    return rs;
  };
  struct Case {
    const char* what;
    std::function<Recordset(const std::string&)> make;
    std::string suffix;
  } cases[] = {{"a row with no date", damaged, ".damaged"}, {"the oldest layout", ancient, ".old"}};
  for (const Case& c : cases) {
    // Both cases run inside one test, so the folder has to be emptied by hand or the second would
    // start among the first one's files.
    SetUp();
    fs::create_directories(dir);
    const fs::path store_path = dir / "quintara.dat";
    // Bytes as they stood in the store at each load, in the order the loads set them aside.
    std::vector<std::vector<uint8_t>> set_aside;
    std::vector<std::string> log;
    // Stands for one start of the program on a store with the given content. The bytes are read
    // back before Load, which may replace the file. A failed ASSERT inside leaves only this
    // lambda, not the test.
    auto load = [&](const std::string& show) {
      WriteRecordset(c.make(show), store_path);
      const auto bytes = app::ReadFileBytes(store_path);
      // Equal bytes loaded twice in a row count once, just as the store is expected to keep them
      // once.
      if (set_aside.empty() || set_aside.back() != bytes) set_aside.push_back(bytes);
      ScheduleStore store(dir, [&](std::string_view line) { log.emplace_back(line); });
      ASSERT_NO_THROW(store.Load()) << c.what;
    };
    load("first");
    load("first");  // started again with nothing edited: already kept
    load("second");
    // A name a person made beside the store is no kept copy: it is passed over, untouched.
    fs::create_directory(store_path.string() + c.suffix + ".2");
    load("third");

    // The .2 name is skipped because a directory already holds it, so the third distinct store
    // goes to .3.
    const std::vector<std::string> names = {"quintara.dat" + c.suffix, "quintara.dat" + c.suffix + ".1",
                                            "quintara.dat" + c.suffix + ".3"};
    ASSERT_EQ(set_aside.size(), names.size()) << c.what;
    for (size_t i = 0; i < names.size(); ++i) {
      ASSERT_TRUE(fs::is_regular_file(dir / names[i])) << c.what << ": " << names[i];
      EXPECT_EQ(app::ReadFileBytes(dir / names[i]), set_aside[i]) << c.what << ": " << names[i];
    }
    EXPECT_TRUE(fs::is_directory(store_path.string() + c.suffix + ".2")) << c.what;
    EXPECT_FALSE(fs::exists(store_path.string() + c.suffix + ".4")) << c.what;
    // Each load says where the store it read is kept.
    std::vector<std::string> told;
    for (const std::string& line : log) {
      // The damaged case also logs a line for its skipped row; only the lines about the kept copy
      // are compared.
      if (line.find("kept") != std::string::npos) told.push_back(line);
    }
    // Four loads but three copies: the second load reports the name the first one was given.
    const std::vector<std::string> kept_as = {names[0], names[0], names[1], names[2]};
    ASSERT_EQ(told.size(), kept_as.size()) << c.what;
    for (size_t i = 0; i < told.size(); ++i) {
      EXPECT_TRUE(told[i].ends_with(" " + kept_as[i])) << c.what << ": " << told[i];
    }
  }
}

TEST(OleDate, NoDateForNaNInfinitiesAndSerialsOutsideTheYears100To9999) {
  struct Case {
    double ole;
    bool date;
  } cases[] = {{std::numeric_limits<double>::quiet_NaN(), false},
               {std::numeric_limits<double>::infinity(), false},
               {-std::numeric_limits<double>::infinity(), false},
               {1e19, false},
               {-1e19, false},
               {2958466.0, false},
               {-657435.0, false},
               {2958465.99, true},
               {-657434.99, true},
               {0.5, true}};
  for (const auto& c : cases) {
    EXPECT_EQ(OleDateToDay(c.ole).has_value(), c.date) << c.ole;
    EXPECT_EQ(OleTimeToMinutes(c.ole).has_value(), c.date) << c.ole;
  }
}

TEST_F(StoreTest, ListsRoundTripAndBadKeysNeverNameAFile) {
  ScheduleStore store(dir);
  store.Load();
  // The repeated path must survive: a list is an ordered sequence of plays, not a set.
  store.SaveList("ABC", {"/a/one.qvs", "/b/two.qvs", "/a/one.qvs"});
  EXPECT_EQ(store.LoadList("ABC"), (std::vector<std::string>{"/a/one.qvs", "/b/two.qvs", "/a/one.qvs"}));
  EXPECT_TRUE(store.LoadList("NONE").empty());
  // A bad key makes saving throw, while loading just gives an empty list, the same answer as for a
  // list that was never saved.
  EXPECT_THROW(store.SaveList("../ABC", {"/x.qvs"}), VelkinError);
  EXPECT_TRUE(store.LoadList("../Shows/ABC").empty());
  EXPECT_FALSE(fs::exists(dir.parent_path() / "ABC.dat"));
  // A path longer than its field is refused, and the old list stays whole.
  EXPECT_THROW(store.SaveList("ABC", {std::string(1025, 'x')}), VelkinError);
  EXPECT_EQ(store.LoadList("ABC").size(), 3u);
}

TEST_F(StoreTest, RemoveAndClearLeaveListFiles) {
  ScheduleStore store(dir);
  store.Load();
  store.Put(Item("A", D(2015, 2, 1), D(2015, 2, 1), 0, 60));
  store.Put(Item("B", D(2015, 2, 1), D(2015, 2, 1), 0, 60));
  store.SaveList("A", {"/x.qvs"});
  store.Remove("A");
  EXPECT_FALSE(store.Find("A"));
  // KeyInUse looks at list files as well as items, so a removed item's key stays taken while its
  // list remains.
  EXPECT_TRUE(store.KeyInUse("A"));  // its list file still exists
  store.Clear();
  // Loading afresh shows that Clear emptied the file on disk too, including item B, which was
  // never removed singly.
  ScheduleStore again(dir);
  again.Load();
  EXPECT_TRUE(again.Items().empty());
  EXPECT_TRUE(fs::exists(dir / "A.dat"));
}

TEST(LabelWidths, FirstWidthOfAPassWins) {
  // No Load is needed, as label widths live in memory and not in the store file. The first width
  // added for a key holds until ClearLabelWidths starts a new pass.
  ScheduleStore store("/tmp/none");
  store.AddLabelWidth("A", 50);
  store.AddLabelWidth("A", 70);
  EXPECT_EQ(store.LabelWidth("A"), 50);
  store.ClearLabelWidths();
  EXPECT_FALSE(store.LabelWidth("A"));
}

}  // namespace
}  // namespace velkin::scheduler
