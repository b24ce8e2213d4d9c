/*
 * Exercises how a File is saved, loaded, backed up and compiled, and checks that a refused or
 * failed save or load leaves the document, the target file and the caches as they were. Many tests
 * start from BuildShow, in memory or through SavedShow, which puts it on disk; CopySequence then
 * alters single fields of the stored record to make older, newer or damaged files. Saves, loads
 * and compiles share cache files found through sf::CachePath, so a test that depends on a cache
 * writes it, removes it or snapshots its bytes first. Event logs and handlers are connected before
 * the call they observe. GetBounds gives the last row, not a count, so -1 means an empty table.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "data_model/bookmark.h"
#include "data_model/file.h"
#include "data_model/mod_compose.h"
#include "data_model/mod_ramp_calc.h"
#include "data_model/recordset.h"
#include "data_model/sequence_format.h"
#include "data_model/timeline.h"
#include "document_fixture.h"
#include "platform/app/file_io.h"
#include "platform/base/velkin_error.h"
#include "tests/data_model/document/stored_file.h"
#include "tests/support/comma_locale.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_home.h"

namespace {
using namespace VelkinData3;
namespace fs = std::filesystem;
namespace sf = VelkinData3::modSequenceFile;
using velkin::test::AddChannel;
using velkin::test::AddEvents;
using velkin::test::Ev;
using velkin::test::EventLog;
using velkin::test::EventsOf;
using velkin::test::FileBytes;

// A show with three channels (the first an RGB channel driving the other two), snap points,
// drawings, and events of every kind.
void BuildShow(File& f) {
  f.Title = "Winter Lights";
  f.Author = "Zoë";  // stored as Windows-1252
  f.AVFile = "/music/song.mp3";
  f.Picture = "/pictures/house.jpg";
  f.AlternateMediaFile = "/music/other.mp3";
  f.Width = 441000;
  f.Height = 20;
  f.Top = 2;
  f.Left = 8820;
  f.EditCount = 17;
  f.Length = 2646000;
  f.ImageBrightness = 80;
  f.Version = 1.1;
  // The row AddChannel returns is the key for the settings that follow. The round trip compares
  // all 256 settings of each row, so the four set here and the one on the third channel must come
  // back in place.
  const int32_t rgb = AddChannel(f, 1, 1, 1, "Tree RGB", 12);
  auto ch = f.Channels();
  ch->SetSetting(rgb, 16, 1);
  ch->SetSetting(rgb, 17, 1);
  ch->SetSetting(rgb, 18, 2);
  ch->SetSetting(rgb, 19, 3);
  ch->SetColor(rgb, 0x00FF00);
  AddChannel(f, 1, 1, 2, "Tree green", 1);
  const int32_t star = AddChannel(f, 2, 5, 16, "Star", 3);
  // Index 255 is the last of the 256 settings compared, and -7 shows that a negative value
  // survives storage.
  ch->SetSetting(star, 255, -7);
  // Four snap points, so the loaded timeline must have bound 3; the last one sits exactly at
  // Length.
  for (int32_t s : {0, 44100, 88200, 2646000}) f.Timeline()->Add(s);
  auto dr = f.DrawObjects();
  // Added ahead of the 1,1,1 drawing although its address is higher: after a load the round trip
  // expects it at row 1, behind that drawing.
  int32_t d = dr->Add(2, 5, 16);
  dr->SetStyle(d, 4);
  dr->SetX1(d, 100);
  dr->SetY1(d, 200);
  dr->SetX2(d, 300);
  dr->SetY2(d, 400);
  dr->SetRadius(d, 55);
  // 1.5, 0.25 and 3.125 are exact binary fractions and whole thousandths, so they compare without
  // rounding; ScaledDrawingFieldsKeepEveryThousandth covers values that are not exact.
  dr->SetAspect(d, 1.5);
  dr->SetArcStart(d, 0.25);
  dr->SetArcEnd(d, 3.125);
  dr->Add(1, 1, 1);
  dr->Add(9, 9, 9);  // no channel there: not saved
  // Each entry is an address of three numbers, then the sample, the command, the start and end
  // levels and sometimes a setting. The first lies at sample -1, before the show begins. On 1,1,2
  // the event at 0 is followed by one at 10000, a length of 10000 samples that the backup test
  // relies on.
  AddEvents(f, {{1, 1, 1, -1, 38, 0, 0},
                {1, 1, 1, 44100, 38, 0xFF00FF, 0x00FF00, 1},
                {1, 1, 1, 88200, 38, 0x123456, 0x123456, 2},
                {1, 1, 2, 0, 34, 1, 240},
                {1, 1, 2, 10000, 36, 240, 1, 5},
                {1, 1, 2, 400000, 33, 240, 240},
                {2, 5, 16, 0, 37, 10, 10, 3},
                {2, 5, 16, 30000, 34, 240, 1}});
}

// A tool table as the editor writes it before saving.
void WriteToolCache(const char* name,
                    std::vector<std::tuple<int32_t, int32_t, int32_t, int32_t>> rows) {
  // A Save stores whatever tool and history tables lie in the caches, so a test that wants known
  // rows in its file must call this before saving.
  Recordset rs = sf::NewToolRecordset();
  for (auto [cmd, start, end, setting] : rows) {
    rs.AddNew();
    rs.SetValue("Command", cmd);
    rs.SetValue("StartIntensity", start);
    rs.SetValue("EndIntensity", end);
    rs.SetValue("Caption", "tool");
    rs.SetValue("Setting0", setting);
  }
  sf::WriteCache(name, sf::TableToBytes(rs));
}

// Copies a saved sequence file, leaving out some fields and replacing or adding others.
void CopySequence(const fs::path& from, const fs::path& to, const std::set<std::string>& drop,
                  const std::map<std::string, RecordValue>& set) {
  // Only row 0 is read and one row is written, as a sequence file is treated here as a single
  // record with one field for each part of the show.
  Recordset in;
  in.Open(from);
  std::vector<FieldInfo> fields;
  std::vector<RecordValue> row;
  std::set<std::string> done;
  // Widens a field to hold a longer replacement string and never narrows it: a field of size 4
  // given 39 bytes becomes 39, one of size 100 stays 100. Integers leave the size alone.
  auto fit = [](FieldInfo& f, const RecordValue& v) {
    if (const auto* s = std::get_if<std::string>(&v)) {
      f.defined_size = std::max<int32_t>(f.defined_size, static_cast<int32_t>(s->size()));
    }
  };
  for (size_t c = 0; c < in.Fields().size(); ++c) {
    FieldInfo f = in.Fields()[c];
    // A name in both drop and set is skipped here without being marked done, so the last loop adds
    // it again at the end with a newly chosen type.
    if (drop.count(f.name)) continue;
    RecordValue v = in.Cell(0, c);
    if (auto it = set.find(f.name); it != set.end()) {
      v = it->second;
      done.insert(f.name);
    }
    fit(f, v);
    fields.push_back(f);
    row.push_back(v);
  }
  // Names the source did not have become new fields at the end. Their type comes from the value:
  // text becomes adVarChar, anything else a 4-byte adInteger, so set should carry just strings and
  // 32-bit integers.
  for (const auto& [name, v] : set) {
    if (done.count(name)) continue;
    FieldInfo f{name, std::holds_alternative<std::string>(v) ? adVarChar : adInteger, 4};
    fit(f, v);
    fields.push_back(f);
    row.push_back(v);
  }
  Recordset out;
  out.Assign(fields, {row});
  out.Save(to);
}

// Writes the BuildShow document and returns its path. The File is gone by then, so callers work
// from the disk alone, but the save has also filled the shared caches. Tests that list the parent
// directory count on the show being its only file.
fs::path SavedShow(const std::string& name = "show.qvs") {
  const fs::path path = velkin::test::FreshDir("shows") / name;
  File f;
  BuildShow(f);
  f.Save(path.string(), FileTypeQVS);
  return path;
}

// The bookmark a load or a refresh built is kept while the File hears of no change; a change
// while AutoRefresh is off, another table or another bookmark makes the next update rebuild it.
TEST(SequenceFileTest, UpdateBookmarkRebuildsOnlyAfterAChange) {
  const fs::path path = SavedShow("bookmark.qvs");
  auto add_event = [](File& f) { f.Events()->Add(1, 1, 1, 12345); };
  // auto_refresh is applied before the load and change runs after it; rebuilt tells whether
  // UpdateBookmark must then fill the index again.
  const struct {
    const char* what;
    bool auto_refresh;
    std::function<void(File&)> change;
    bool rebuilt;
  } cases[] = {
      {"nothing after a load", true, [](File&) {}, false},
      {"a load without AutoRefresh", false, [](File&) {}, true},
      {"an event added with AutoRefresh", true, add_event, false},
      {"an event added without AutoRefresh", true,
       [&](File& f) {
         // AutoRefresh goes off before the event is added: with it on, the index would follow the
         // change at once and the update would have nothing left to do, as the case above shows.
         f.AutoRefresh = false;
         add_event(f);
       },
       true},
      {"a channel removed without AutoRefresh", true,
       [](File& f) {
         f.AutoRefresh = false;
         f.Channels()->Remove(2);
       },
       true},
      {"other events", true, [](File& f) { f.SetEvents(f.Events()->Clone()); }, true},
      {"other channels", true, [](File& f) { f.SetChannels(f.Channels()->Clone()); }, true},
      {"another bookmark", true, [](File& f) { f.SetBookmark(std::make_shared<Bookmark>()); },
       true},
      {"a compile after a change", true,
       [&](File& f) {
         f.AutoRefresh = false;
         add_event(f);
         // Compiling brings the index up to date itself, so although the change was made with
         // AutoRefresh off, the later update must not rebuild.
         f.Compose();
       },
       false},
  };
  // Made by refreshing from empty tables, the same way the document's own bookmark is emptied
  // below, so that the two compare equal when no rebuild happens.
  Bookmark empty;
  empty.Refresh(Channels(), Events());
  for (const auto& c : cases) {
    File f;
    f.AutoRefresh = c.auto_refresh;
    f.Load(path.string(), FileTypeQVS);
    c.change(f);
    // Built from the tables as they are after the change, this is what a rebuilt index has to
    // equal.
    Bookmark fresh;
    fresh.Refresh(*f.Channels(), *f.Events());
    // If the two references were equal, the final comparison would pass whether or not a rebuild
    // took place.
    ASSERT_FALSE(fresh == empty) << c.what;
    // Emptied behind the File's back: only a rebuild fills it again.
    f.Bookmark()->Refresh(Channels(), Events());
    f.UpdateBookmark();
    EXPECT_TRUE(*f.Bookmark() == (c.rebuilt ? fresh : empty)) << c.what;
  }
}

// Saves the full show with tool and history rows, loads it into a second File, and compares
// fields, tables and the order in which the load reports its steps.
TEST(SequenceFileTest, SequenceRoundTripKeepsTheShow) {
  const fs::path path = velkin::test::FreshDir("round") / "show.qvs";
  File f;
  BuildShow(f);
  // Both caches must be in place before the Save. Their rows come back in the load's log as the
  // "tool:" and "history:" lines expected below.
  WriteToolCache(sf::kToolCache, {{33, 1, 1, 0}, {36, 1, 240, 4}});
  WriteToolCache(sf::kHistoryCache, {{34, 240, 1, 1}});
  f.Save(path.string(), FileTypeQVS);

  File g;
  // Attached before the Load, so the log holds its reports from the first status on and nothing
  // else.
  EventLog log(g);
  g.Load(path.string(), FileTypeQVS);

  EXPECT_EQ(g.Name, path.string());
  // Walks the text fields through pointers to members, so one comparison serves them all; the next
  // loop does the same for the integers.
  for (auto field :
       {&File::Title, &File::Author, &File::AVFile, &File::Picture, &File::AlternateMediaFile}) {
    EXPECT_EQ(g.*field, f.*field);
  }
  for (auto field : {&File::Width, &File::Height, &File::Top, &File::Left, &File::EditCount,
                     &File::Length, &File::ImageBrightness}) {
    EXPECT_EQ(g.*field, f.*field);
  }
  EXPECT_DOUBLE_EQ(g.Version, 1.1);
  EXPECT_EQ(EventsOf(g), EventsOf(f));

  // Three channels with bound 3, because row 0 is reserved. The loop still compares row 0, which
  // has to match as well. A wrong bound stops the test before rows are read.
  ASSERT_EQ(g.Channels()->GetBounds(), 3);
  for (int32_t r = 0; r <= 3; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(g.Channels()->Name(r), f.Channels()->Name(r));
    EXPECT_EQ(g.Channels()->Network(r), f.Channels()->Network(r));
    EXPECT_EQ(g.Channels()->Device(r), f.Channels()->Device(r));
    EXPECT_EQ(g.Channels()->Channel(r), f.Channels()->Channel(r));
    EXPECT_EQ(g.Channels()->DeviceType(r), f.Channels()->DeviceType(r));
    EXPECT_EQ(g.Channels()->Color(r), f.Channels()->Color(r));
    for (int32_t k = 0; k < 256; ++k) {
      ASSERT_EQ(g.Channels()->Setting(r, k), f.Channels()->Setting(r, k)) << "setting " << k;
    }
  }
  ASSERT_EQ(g.Timeline()->GetBounds(), 3);
  EXPECT_EQ(g.Timeline()->SampleNumber(1), 44100);
  EXPECT_EQ(g.Timeline()->SampleNumber(3), 2646000);

  auto dr = g.DrawObjects();
  // Three drawings were added and two had a channel, hence bound 1.
  ASSERT_EQ(dr->GetBounds(), 1) << "the drawing without a channel is not kept";
  EXPECT_EQ(dr->Network(0), 1);
  EXPECT_EQ(dr->Network(1), 2);
  EXPECT_EQ(dr->Style(1), 4);
  EXPECT_EQ(dr->X1(1), 100);
  EXPECT_EQ(dr->Y2(1), 400);
  EXPECT_EQ(dr->Radius(1), 55);
  EXPECT_DOUBLE_EQ(dr->Aspect(1), 1.5);
  EXPECT_DOUBLE_EQ(dr->ArcStart(1), 0.25);
  EXPECT_DOUBLE_EQ(dr->ArcEnd(1), 3.125);

  const std::vector<std::string> expected_start = {"status:Opening File: " + path.string(),
                                                   "status:Opening Table: Timeline",
                                                   "status:Opening Table: Channels",
                                                   "status:Opening Table: Vector Graphics",
                                                   "status:Opening Table: Tool Settings",
                                                   "tool:33,1,1,0",
                                                   "tool:36,1,240,4",
                                                   "status:Opening Table: History",
                                                   "history:34,240,1,1",
                                                   "status:Opening Table: Events",
                                                   "compose",
                                                   "status:Decompiling Data For Editing"};
  // Must stop the test when the log is short, as the next statement forms begin() +
  // expected_start.size(), which is invalid past the end of the vector.
  ASSERT_GE(log.lines.size(), expected_start.size());
  EXPECT_EQ(std::vector<std::string>(log.lines.begin(), log.lines.begin() + expected_start.size()),
            expected_start);
  // Whatever follows the fixed part may be progress only. rfind with position 0 can match just at
  // the start of the string, so a result of 0 means the line begins with "progress:".
  for (size_t i = expected_start.size(); i < log.lines.size(); ++i) {
    EXPECT_EQ(log.lines[i].rfind("progress:", 0), 0u) << log.lines[i];
  }
  // After an editing load both caches hold the same compiled bytes.
  EXPECT_EQ(FileBytes(sf::CachePath(sf::kComposedFile)), FileBytes(sf::CachePath(sf::kDataCache)));
}

// A sequence save reports its path first and last with the compile in between, and raises the
// compile event once. Saving the unchanged document again in the fast form must give identical
// bytes.
TEST(SequenceFileTest, SaveReportsItsStepsAndFastFormIsTheSameFile) {
  const fs::path dir = velkin::test::FreshDir("save");
  File f;
  BuildShow(f);
  EventLog log(f);
  f.Save((dir / "a.qvs").string(), FileTypeQVS);
  const auto statuses = log.Statuses();
  // Guards the indexing and the calls to front and back that follow.
  ASSERT_GE(statuses.size(), 3u);
  EXPECT_EQ(statuses.front(), "Saving File " + (dir / "a.qvs").string());
  EXPECT_EQ(statuses[1], "Compiling Data For Playback");
  EXPECT_EQ(statuses.back(), "Saving File " + (dir / "a.qvs").string());
  EXPECT_EQ(log.Count("compose"), 1);

  const std::string first = FileBytes(dir / "a.qvs");
  f.Save((dir / "a.qvs").string(), FileTypeFastQVS);  // replaces the file in place
  EXPECT_EQ(FileBytes(dir / "a.qvs"), first);
}

// A backup stores the editing events as they stand and the path of the sequence they belong to,
// without compiling on either the save or the load.
TEST(SequenceFileTest, BackupKeepsEditingEventsAndTheSequencePath) {
  const fs::path backup = velkin::test::FreshDir("bak") / "workspace.bak";
  File f;
  BuildShow(f);
  // Differs from the backup's own path on purpose: after the load, Name must be this path and not
  // the one that was opened.
  f.Name = "/shows/winter.qvs";
  f.Events()->Add(1, 1, 2, 500000);  // a raw event as the editor may hold it
  f.Events()->SetCommand(f.Events()->FindLeft(1, 1, 2, 500000), -33);
  EventLog save_log(f);
  f.Save(backup.string(), FileTypeBAK);
  // The same status is told twice, with no compile status between the two as there is in a
  // sequence save.
  EXPECT_EQ(save_log.Statuses(),
            (std::vector<std::string>{"Backing Up Workspace", "Backing Up Workspace"}));
  EXPECT_EQ(save_log.Count("compose"), 0);

  File g;
  // Turned off so that the later check can show the restore itself turned it back on.
  g.AutoRefresh = false;
  EventLog log(g);
  g.Load(backup.string(), FileTypeBAK);
  EXPECT_EQ(g.Name, "/shows/winter.qvs");
  EXPECT_EQ(EventsOf(g), EventsOf(f));
  // Only fades carry rate bytes in a backup.
  const int32_t fade = g.Events()->FindLeft(1, 1, 2, 0);
  int32_t short_interval = 0, long_interval = 0;
  // The expected rate is worked out apart from the file: the fade starts at 0 and the next event
  // on its channel is at 10000, so its length is 10000 samples.
  modRampCalc::LengthToIntervals(10000, short_interval, long_interval);
  EXPECT_EQ(g.Events()->ShortInterval(fade), short_interval);
  EXPECT_EQ(g.Events()->LongInterval(fade), long_interval);
  // The event at 10000 is the contrast: it changes level too, from 240 to 1, but its command is 36
  // and not 34, and it must come back with a zero interval.
  EXPECT_EQ(g.Events()->ShortInterval(g.Events()->FindLeft(1, 1, 2, 10000)), 0);
  EXPECT_TRUE(g.AutoRefresh) << "a backup restore ends with AutoRefresh on";
  EXPECT_GE(g.Bookmark()->FindLeft(2, 10 * 88200), 0) << "the index was not rebuilt";
  EXPECT_EQ(log.Count("compose"), 0);
}

// A load in the fast form brings back timeline and channels and compiles the data, but leaves the
// events empty, creates no drawings and does not touch the tool and history caches.
TEST(SequenceFileTest, PlaybackLoadRestoresOnlyWhatPlaybackNeeds) {
  const fs::path path = SavedShow();
  // Saving the show may have left these files. With all three removed, what exists after the load
  // was put there by the load.
  fs::remove(sf::CachePath(sf::kToolCache));
  fs::remove(sf::CachePath(sf::kHistoryCache));
  fs::remove(sf::CachePath(sf::kComposedFile));
  File g;
  EventLog log(g);
  g.Load(path.string(), FileTypeFastQVS);
  EXPECT_EQ(g.Timeline()->GetBounds(), 3);
  EXPECT_EQ(g.Channels()->GetBounds(), 3);
  EXPECT_EQ(g.Channels()->Name(3), "Star");
  // The file holds eight events, yet a playback document has none of them to edit; the compiled
  // records checked below are where they went.
  EXPECT_EQ(g.Events()->GetBounds(), -1);
  // Null here, not an empty table, so code handed a playback document must test the pointer before
  // using it. Loading its saved copy in the editing form gives an empty table instead, as the end
  // of the test shows.
  EXPECT_EQ(g.DrawObjects(), nullptr);
  EXPECT_EQ(log.Count("compose"), 1);
  for (const auto& l : log.lines) {
    EXPECT_NE(l.rfind("tool:", 0), 0u);
    EXPECT_NE(l.rfind("history:", 0), 0u);
  }
  EXPECT_FALSE(fs::exists(sf::CachePath(sf::kToolCache)));
  EXPECT_FALSE(fs::exists(sf::CachePath(sf::kHistoryCache)));
  EXPECT_FALSE(velkin::test::ComposedRecords().empty());

  // A playback document saves without drawings and clones without crashing.
  const fs::path again = path.parent_path() / "again.qvs";
  // Clone and Save both have to cope with the null drawings.
  g.Clone()->Save(again.string(), FileTypeQVS);
  File h;
  h.Load(again.string(), FileTypeQVS);
  EXPECT_EQ(h.DrawObjects()->GetBounds(), -1);
}

TEST(SequenceFileTest, OptionalFieldsTakeTheirDefaults) {
  const fs::path path = SavedShow();
  const fs::path old = path.parent_path() / "old.qvs";
  // Makes a file with the optional fields gone and the version held as text in the one older
  // field.
  CopySequence(path, old,
               {"picture", "alternatemediafile", "imagebrightness", "vectorgraphics",
                "filemajorversion", "fileminorversion"},
               {{"version", std::string("1.05")}});
  File g;
  g.Load(old.string(), FileTypeQVS);
  EXPECT_EQ(g.Picture, "");
  EXPECT_EQ(g.AlternateMediaFile, "");
  // An absent brightness reads as 100, not 0 and not the 80 the source file held.
  EXPECT_EQ(g.ImageBrightness, 100);
  // 1.05 can be read from the text field although SplitVersion refuses it, since the text keeps
  // its leading zero.
  EXPECT_DOUBLE_EQ(g.Version, 1.05);
  EXPECT_EQ(g.DrawObjects()->GetBounds(), -1);
  EXPECT_EQ(g.Title, "Winter Lights");

  // The split fields win over the older one; without either the version stays.
  const fs::path both = path.parent_path() / "both.qvs";
  // The major field still holds 1 from version 1.1, so with minor 12 the result is 1.12, and the
  // 3.5 in the text field is ignored.
  CopySequence(path, both, {}, {{"version", std::string("3.5")}, {"fileminorversion", 12}});
  g.Load(both.string(), FileTypeQVS);
  EXPECT_DOUBLE_EQ(g.Version, 1.12);
  const fs::path none = path.parent_path() / "none.qvs";
  CopySequence(path, none, {"filemajorversion", "fileminorversion"}, {});
  // Has to load into the same g: the 1.12 expected next is what the previous load left there, as
  // this file gives no version.
  g.Load(none.string(), FileTypeQVS);
  EXPECT_DOUBLE_EQ(g.Version, 1.12);
}

// The fraction digits are stored as a whole number: 1.12 gives 1 and 12, 1.999 gives 1 and 999, 2
// gives 2 and 0. JoinVersion must undo each split.
TEST(SequenceFileTest, VersionsSplitIntoWholeAndFractionDigits) {
  struct Case {
    double version;
    int32_t major, minor;
  } cases[] = {{1.1, 1, 1}, {1.12, 1, 12}, {2, 2, 0}, {0, 0, 0}, {1.999, 1, 999}};
  for (const Case& c : cases) {
    // Starting from -1, which no case expects, shows that both outputs were really written.
    int32_t major = -1, minor = -1;
    sf::SplitVersion(c.version, major, minor);
    EXPECT_EQ(major, c.major) << c.version;
    EXPECT_EQ(minor, c.minor) << c.version;
    EXPECT_DOUBLE_EQ(sf::JoinVersion(major, minor), c.version);
  }
  // A zero right after the point would be lost in a whole number: 1.05 would give 1 and 5, which
  // joins to 1.5. A negative version and one far beyond 32 bits are refused as well.
  for (double bad : {1.05, 1.0001, -1.5, 1e300}) {
    int32_t major, minor;
    EXPECT_THROW(sf::SplitVersion(bad, major, minor), velkin::VelkinError) << bad;
  }
}

// Two saves fail for different reasons, and each time the file already at that path must keep its
// bytes.
TEST(SequenceFileTest, ASaveThatCannotCompleteKeepsTheOldFile) {
  const fs::path path = SavedShow();
  const std::string good = FileBytes(path);
  File f;
  BuildShow(f);
  f.Title = std::string(2000, 'x');  // longer than its field
  EXPECT_THROW(f.Save(path.string(), FileTypeQVS), velkin::VelkinError);
  EXPECT_EQ(FileBytes(path), good);
  // Puts the title right again, so that the second failure can only come from the version.
  f.Title = "ok";
  f.Version = 1.05;  // would read back as 1.5
  EXPECT_THROW(f.Save(path.string(), FileTypeQVS), velkin::VelkinError);
  EXPECT_EQ(FileBytes(path), good);
  // Compares whole names and not a temporary suffix, so any extra file beside the show fails the
  // test, whatever it is called.
  for (const auto& entry : fs::directory_iterator(path.parent_path())) {
    EXPECT_EQ(entry.path().filename(), path.filename()) << "temporary file left behind";
  }
}

// Both forms must accept a document with a channel but no events, and loading it must give an
// empty event table.
TEST(SequenceFileTest, EmptySequencesSaveAndLoad) {
  const fs::path dir = velkin::test::FreshDir("empty");
  for (FileType type : {FileTypeQVS, FileTypeBAK}) {
    SCOPED_TRACE(type);
    File f;
    AddChannel(f, 1, 1, 1, "lonely");
    f.Version = 1.1;
    const fs::path path = dir / ("empty" + std::to_string(type));
    f.Save(path.string(), type);
    File g;
    // The event put in beforehand makes the check meaningful: the table is empty afterwards only
    // if the load replaced it.
    AddEvents(g, {{3, 3, 3, 0, 33, 1, 1}});
    g.Load(path.string(), type);
    EXPECT_EQ(g.Events()->GetBounds(), -1);
    EXPECT_EQ(g.Channels()->Name(1), "lonely");
  }
}

// Tries twelve paths that cannot be loaded, one after another, on the same document. Each must
// throw an error that names the file and leave the document, the caches and the cache folder
// unchanged.
TEST(SequenceFileTest, BadFilesLeaveTheDocumentUntouched) {
  const fs::path path = SavedShow();
  const fs::path dir = path.parent_path();
  const std::string good = FileBytes(path);
  velkin::app::WriteFileAtomic(dir / "truncated.qvs", good.substr(0, good.size() / 2));
  std::string garbled = good;
  // Overwrites at most bytes 40 to 199, keeping the file's length and its first 40 bytes, so the
  // damage lies inside and not at the very start.
  for (size_t i = 40; i < 200 && i < garbled.size(); ++i) garbled[i] = static_cast<char>(0xEE);
  velkin::app::WriteFileAtomic(dir / "garbled.qvs", garbled);
  velkin::app::WriteFileAtomic(dir / "empty.qvs", std::string());
  // The show was saved as 1.1; a major version of 2 must be refused even though the rest of the
  // record is unchanged.
  CopySequence(path, dir / "newer.qvs", {}, {{"filemajorversion", 2}});
  CopySequence(path, dir / "cut-data.qvs", {}, {{"data", std::string(39, '\1')}});
  // Snap points take 4 bytes each, so 6 bytes are one and a half of them.
  CopySequence(path, dir / "cut-marks.qvs", {}, {{"events", std::string(6, '\1')}});
  CopySequence(path, dir / "no-data.qvs", {"data"}, {});
  CopySequence(path, dir / "bad-channels.qvs", {}, {{"channels", std::string("not a table")}});
  CopySequence(path, dir / "layout.qvs", {}, {{"extensions", 0}});
  {
    // An address whose key cannot be stored, found only once the events are built.
    std::string record(EventRecord::kSize, '\0');
    EventRecord{0, INT32_MIN, INT32_MIN, 0x8000, 33, 1, 1, 0, 0, 0}.WriteTo(
        reinterpret_cast<uint8_t*>(record.data()));
    CopySequence(path, dir / "long-address.qvs", {}, {{"data", record}});
  }
  // The path exists but is a folder, while "missing.qvs" in the list below is never created, so
  // both ways of having no file to read are tried.
  fs::create_directories(dir / "folder.qvs");

  File doc;
  AddChannel(doc, 4, 4, 4, "mine");
  AddEvents(doc, {{4, 4, 4, 0, 33, 1, 1}});
  doc.Title = "Current";
  // The cache bytes are recorded after this compile, so a failed load that rewrote either cache
  // would show up as a difference.
  doc.Compose();
  const std::string composed = FileBytes(sf::CachePath(sf::kComposedFile));
  const std::string data_cache = FileBytes(sf::CachePath(sf::kDataCache));
  // Keeps the table object itself. The check in the loop compares pointers, so a load that swapped
  // in another table and then failed would be caught even if the contents were equal.
  auto events = doc.Events();
  for (const char* name :
       {"truncated.qvs", "garbled.qvs", "empty.qvs", "newer.qvs", "cut-data.qvs", "cut-marks.qvs",
        "no-data.qvs", "bad-channels.qvs", "layout.qvs", "long-address.qvs", "folder.qvs",
        "missing.qvs"}) {
    SCOPED_TRACE(name);
    EventLog log(doc);
    // Written out instead of EXPECT_THROW because the error's description is needed, and it has to
    // contain the name of the file.
    try {
      doc.Load((dir / name).string(), FileTypeQVS);
      // Records the failure without leaving the loop, so the state checks below still run for this
      // file.
      ADD_FAILURE() << "loaded";
    } catch (const velkin::VelkinError& e) {
      EXPECT_NE(e.description().find(name), std::string::npos) << e.description();
    }
    EXPECT_EQ(doc.Title, "Current");
    EXPECT_EQ(doc.Events(), events);
    EXPECT_EQ(EventsOf(doc), (std::vector<Ev>{{4, 4, 4, 0, 33, 1, 1}}));
    EXPECT_EQ(doc.Channels()->Name(1), "mine");
    EXPECT_EQ(FileBytes(sf::CachePath(sf::kComposedFile)), composed);
    EXPECT_EQ(FileBytes(sf::CachePath(sf::kDataCache)), data_cache);
    for (const auto& entry : fs::directory_iterator(sf::CachePath(sf::kDataCache).parent_path())) {
      EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos)
          << entry.path() << " left behind";
    }
    // Each file has its own log, so this shows that no handler was told of new compiled data
    // during a failed load.
    EXPECT_EQ(log.Count("compose"), 0);
  }
}

// A caller that refuses the file's version (an editor older than the file) gets false, and
// the document, every cache file and "composed.tmp" stay as they were: another program may be
// playing what it compiled into the folder.
TEST(SequenceFileTest, AVersionTheCallerRefusesLeavesEverythingAsItWas) {
  const fs::path path = SavedShow();
  const fs::path newer = path.parent_path() / "newer.qvs";
  // The show's version is 1.1, so changing the minor field to 2 makes it 1.2, the number the
  // callback must receive.
  CopySequence(path, newer, {}, {{"fileminorversion", 2}});

  File doc;
  AddChannel(doc, 4, 4, 4, "mine");
  AddEvents(doc, {{4, 4, 4, 0, 33, 1, 1}});
  doc.Title = "Current";
  const std::string mine = (path.parent_path() / "mine.qvs").string();
  // Saved and loaded again so that the caches belong to this document; a refused load that wrote
  // the other show into them would then change their bytes.
  doc.Save(mine, FileTypeQVS);
  doc.Load(mine, FileTypeQVS);  // writes every cache
  const std::vector<Ev> events = EventsOf(doc);
  ASSERT_FALSE(events.empty());
  std::map<std::string, std::string> caches;
  for (const char* name : {sf::kComposedFile, sf::kDataCache, sf::kEventCache, sf::kChannelCache,
                           sf::kToolCache, sf::kHistoryCache}) {
    caches[name] = FileBytes(sf::CachePath(name));
  }
  // Created after the document's own load, whose compile would otherwise be counted.
  EventLog log(doc);
  for (const FileType type : {FileTypeQVS, FileTypeFastQVS}) {
    SCOPED_TRACE(type);
    // Starts at 0, so finding 1.2 afterwards proves that the callback was asked.
    double asked = 0;
    EXPECT_FALSE(doc.Load(newer.string(), type, nullptr, [&](double version) {
      asked = version;
      return false;
    }));
    EXPECT_DOUBLE_EQ(asked, 1.2);
    EXPECT_EQ(doc.Title, "Current");
    EXPECT_EQ(EventsOf(doc), events);
    for (const auto& [name, bytes] : caches) {
      EXPECT_EQ(FileBytes(sf::CachePath(name)), bytes) << name;
    }
    for (const auto& entry : fs::directory_iterator(sf::CachePath(sf::kDataCache).parent_path())) {
      EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos)
          << entry.path() << " left behind";
    }
  }
  // Checked before the accepted load below, so the count covers just the two refused ones.
  EXPECT_EQ(log.Count("compose"), 0);
  // The same file loads once the callback agrees, which shows that the refusals above came from
  // its answer and not from the file.
  EXPECT_TRUE(doc.Load(newer.string(), FileTypeQVS, nullptr, [](double) { return true; }));
  EXPECT_EQ(doc.Title, "Winter Lights");
}

// ComposeComplete's handlers get the compiled data that compile, save or load made, the bytes
// it put in "composed.tmp", without reading the file back; at any other time there is none.
TEST(SequenceFileTest, ComposeCompleteHandsItsHandlersTheCompiledData) {
  const fs::path dir = velkin::test::FreshDir("handed");
  File show;
  BuildShow(show);
  show.Save((dir / "show.qvs").string(), FileTypeQVS);
  // The reference for all four ways: each of them works on the same show, so each must hand out
  // these bytes.
  const std::string saved = FileBytes(sf::CachePath(sf::kComposedFile));
  ASSERT_FALSE(saved.empty());

  const std::pair<const char*, std::function<void(File&)>> ways[] = {
      {"compose", [](File& f) { f.Compose(); }},
      {"save", [&](File& f) { f.Save((dir / "again.qvs").string(), FileTypeQVS); }},
      {"load", [&](File& f) { f.Load((dir / "show.qvs").string(), FileTypeQVS); }},
      {"playback load", [&](File& f) { f.Load((dir / "show.qvs").string(), FileTypeFastQVS); }},
  };
  for (const auto& [way, run] : ways) {
    SCOPED_TRACE(way);
    File f;
    BuildShow(f);
    std::string handed, on_disk;
    int raised = 0;
    f.ComposeComplete.Connect([&] {
      ++raised;
      // Copied inside the handler, because ComposedData is empty again once the event is over.
      // Reading the file here also shows that it was complete before the handlers ran.
      handed = std::string(f.ComposedData());
      on_disk = FileBytes(sf::CachePath(sf::kComposedFile));
    });
    // Empty before the run as well: building a document compiles nothing.
    EXPECT_TRUE(f.ComposedData().empty());
    run(f);
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(handed, saved);
    EXPECT_EQ(handed, on_disk);
    EXPECT_TRUE(f.ComposedData().empty()) << "only while the event is raised";
  }
}

// The compiled data reaches its cache files piece by piece, or as one block linked under two
// names: either way each file holds exactly the block of records, and a later write to one
// name leaves the other as it was.
TEST(SequenceFileTest, CacheWritersGiveTheRecordBlockExactly) {
  // No records, a few, and enough to need many 4096-byte pieces in the loop below.
  for (const size_t count : {size_t{0}, size_t{3}, size_t{40000}}) {
    SCOPED_TRACE(count);
    std::vector<EventRecord> records(count);
    for (size_t i = 0; i < count; ++i) {
      const auto v = static_cast<int32_t>(i);
      // Mixes rising, negative, small, constant and scattered values, so bytes that were swapped
      // or shifted between fields would show. The largest product, 39999 * 7, stays well inside 32
      // bits.
      records[i] = {v, v + 1, -v, v % 16, 34, v * 7, -3, v % 255, 1000000 + v, v ^ 0x5A5A5A5A};
    }
    const std::string block = sf::RecordsToBytes(records);
    sf::WriteRecordsCache(sf::kComposedFile, records);
    EXPECT_EQ(FileBytes(sf::CachePath(sf::kComposedFile)), block);
    sf::WriteCaches({sf::kComposedFile, sf::kDataCache}, block);
    EXPECT_EQ(FileBytes(sf::CachePath(sf::kComposedFile)), block);
    EXPECT_EQ(FileBytes(sf::CachePath(sf::kDataCache)), block);
    // Replaces one of two names that may share the same block on disk; writing through it in place
    // would change the other name too.
    sf::WriteCache(sf::kComposedFile, "other");
    EXPECT_EQ(FileBytes(sf::CachePath(sf::kDataCache)), block);

    // Handed over as it grows, the block moving once part way (the maker drains first); with a
    // file that takes the same bytes at an offset, written from a thread of its own.
    for (const bool also : {false, true}) {
      SCOPED_TRACE(also);
      const fs::path also_path = sf::CachePath(sf::kComposedFile).parent_path() / "also.qvs";
      velkin::app::FileReplacer also_file(also_path, velkin::app::Durability::kCache);
      also_file.Write("head:");
      {
        // The 5 is the length of "head:", the offset at which the block starts in the file beside.
        // With a null pointer that file receives nothing from the writer and keeps only its head.
        sf::CacheWriter writer({sf::kComposedFile, sf::kDataCache}, also ? &also_file : nullptr, 5);
        std::string growing;
        // Room for about a third of the block, so that longer blocks outgrow it and the buffer
        // moves while the writer is at work.
        growing.reserve(block.size() / 3 + 1);
        for (size_t at = 0; at < block.size(); at += 4096) {
          const std::string_view piece = std::string_view(block).substr(at, 4096);
          // Ready passes a bare pointer that the writer may still be reading. An append beyond the
          // capacity frees that memory, so the writer has to finish with it first.
          if (growing.size() + piece.size() > growing.capacity()) writer.Drain();
          growing.append(piece);
          writer.Ready(growing.data(), growing.size());
        }
        // With no records the loop above does not run at all, and this call alone must still
        // produce empty cache files.
        writer.Commit(growing);
      }
      // The writer does not commit the file beside; its owner does, and only after the writer's
      // scope has ended, so nothing is still writing to it.
      also_file.Commit();
      EXPECT_EQ(FileBytes(sf::CachePath(sf::kComposedFile)), block);
      EXPECT_EQ(FileBytes(sf::CachePath(sf::kDataCache)), block);
      EXPECT_EQ(FileBytes(also_path), also ? "head:" + block : "head:");
      fs::remove(also_path);
    }
    // Dropped without a Commit: the caches stay as they were.
    {
      // Declared first because locals are destroyed in reverse order: the writer goes before the
      // bytes it was given.
      const std::string other(100000, 'x');  // outlives the writer, which may be writing it
      sf::CacheWriter writer({sf::kComposedFile, sf::kDataCache});
      writer.Ready(other.data(), other.size());
    }
    EXPECT_EQ(FileBytes(sf::CachePath(sf::kComposedFile)), block);
    EXPECT_EQ(FileBytes(sf::CachePath(sf::kDataCache)), block);
  }
  // Looked at once, after all sizes, so it covers committed and dropped writers alike.
  for (const auto& entry : fs::directory_iterator(sf::CachePath(sf::kComposedFile).parent_path())) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos)
        << "temporary file left behind: " << entry.path();
  }
}

// A target that cannot be replaced (a folder) fails the Save cleanly: nothing left beside it.
TEST(SequenceFileTest, ASaveOverAFolderFailsWithoutLeftovers) {
  const fs::path dir = velkin::test::FreshDir("save_over_folder");
  const fs::path target = dir / "show.qvs";
  // The inner folder makes the target non-empty, and finding it afterwards shows that nothing was
  // deleted to make room for the file.
  fs::create_directories(target / "inside");
  File f;
  BuildShow(f);
  EXPECT_THROW(f.Save(target.string(), FileTypeQVS), velkin::VelkinError);
  EXPECT_TRUE(fs::is_directory(target / "inside"));
  for (const auto& entry : fs::directory_iterator(dir)) {
    EXPECT_EQ(entry.path().filename(), target.filename()) << "temporary file left behind";
  }
}

// Stored drawings refer to channel rows by number. When a repeated address is left out, later rows
// move up, and each drawing must follow its channel's address, not the old number.
TEST(SequenceFileTest, DrawingsFollowTheirChannelWhenAStoredChannelIsDropped) {
  const fs::path path = SavedShow();
  // Rows: reserved, A at 1,1,1, a repeat of A's address, B at 1,1,2.
  Recordset ch = sf::NewChannelsRecordset();
  const int32_t rows[][3] = {{0, 0, 0}, {1, 1, 1}, {1, 1, 1}, {1, 1, 2}};
  const char* names[] = {"", "A", "A again", "B"};
  for (int i = 0; i < 4; ++i) {
    ch.AddNew();
    ch.SetValue("name", names[i]);
    ch.SetValue("com", rows[i][0]);
    ch.SetValue("deviceid", rows[i][1]);
    ch.SetValue("channel", rows[i][2]);
    ch.SetValue("devicetype", 0);
    ch.SetValue("color", 0);
    ch.SetValue("startindex", -1);
    ch.SetValue("endindex", -1);
    // The settings are fields named "0" to "255". Only the repeated row carries 99, so finding
    // that value on another row would give the mix-up away.
    for (int k = 0; k < 256; ++k) ch.SetValue(std::to_string(k), i == 2 ? 99 : 0);
  }
  Recordset vg = sf::NewVectorRecordset();
  // Row 2 is the repeat of A, row 3 is B, and 99 and -1 lie outside the four stored rows.
  for (int32_t stored_row : {2, 3, 99, -1}) {
    vg.AddNew();
    for (const char* f :
         {"Style", "X1", "Y1", "X2", "Y2", "ArcStart", "ArcEnd", "Radius", "Aspect"}) {
      vg.SetValue(f, 0);
    }
    vg.SetValue("Channel", stored_row);
    // X1 doubles as a tag: it records which stored row the drawing came from, so it can be
    // recognised after the load.
    vg.SetValue("X1", stored_row);
  }
  const fs::path edited = path.parent_path() / "dup.qvs";
  CopySequence(path, edited, {},
               {{"channels", sf::TableToBytes(ch)}, {"vectorgraphics", sf::TableToBytes(vg)}});
  File g;
  g.Load(edited.string(), FileTypeQVS);
  // Four rows were stored and one dropped, leaving 0 to 2, so B has moved from row 3 to row 2.
  ASSERT_EQ(g.Channels()->GetBounds(), 2);
  EXPECT_EQ(g.Channels()->Name(2), "B");
  EXPECT_EQ(g.Channels()->Setting(1, 5), 0) << "the dropped row's settings must not land anywhere";
  auto dr = g.DrawObjects();
  ASSERT_EQ(dr->GetBounds(), 1) << "rows outside the stored table are dropped";
  // The drawing from row 2 now belongs to A, which has the same address as the dropped repeat; the
  // one from row 3 went with B to channel 2.
  EXPECT_EQ(std::make_tuple(dr->Channel(0), dr->X1(0)), std::make_tuple(1, 2));
  EXPECT_EQ(std::make_tuple(dr->Channel(1), dr->X1(1)), std::make_tuple(2, 3));
}

}  // namespace

namespace {
TEST(SequenceFileTest, NumbersReadBackExactlyUnderACommaDecimalLocale) {
  velkin::test::CommaDecimalLocale comma;
  // Without such a locale in force the test would pass and prove nothing, so it stops here.
  ASSERT_TRUE(comma.active());
  const fs::path path = velkin::test::FreshDir("comma") / "show.qvs";
  File f;
  BuildShow(f);
  f.Version = 1.5;
  auto dr = f.DrawObjects();
  // BuildShow puts no drawing on 1,1,2, so the search after the load can only find this one.
  const int32_t d = dr->Add(1, 1, 2);
  dr->SetArcStart(d, 2.042);
  dr->SetArcEnd(d, 359.999);
  dr->SetAspect(d, 0.001);
  f.Save(path.string(), FileTypeQVS);

  File g;
  g.Load(path.string(), FileTypeQVS);
  // Compared exactly, not within a tolerance as in the other tests, since 1.5 has an exact binary
  // form.
  EXPECT_EQ(g.Version, 1.5);
  auto back = g.DrawObjects();
  const int32_t e = back->FindBegin(1, 1, 2);
  ASSERT_GE(e, 0);
  // Parsing that followed the locale would stop at the point: "2.042" would be read as 2 and come
  // back as 2000 instead of 2042.
  EXPECT_EQ(back->ArcStartThousandths(e), 2042);
  EXPECT_EQ(back->ArcEndThousandths(e), 359999);
  EXPECT_EQ(back->AspectThousandths(e), 1);
}

// Every stored thousandth comes back from a save and load unchanged, not only the binary
// fractions: a product of the value and 1000 lands just below the stored integer for about one
// value in 140.
TEST(SequenceFileTest, ScaledDrawingFieldsKeepEveryThousandth) {
  const fs::path path = velkin::test::FreshDir("thousandths") / "show.qvs";
  File f;
  AddChannel(f, 1, 1, 1, "Arc", 1);
  auto dr = f.DrawObjects();
  std::vector<int32_t> values;
  // Each thousandth from -2 to 10, 12001 values in all, and then five large ones near or at the
  // 32-bit limits.
  for (int32_t v = -2000; v <= 10000; ++v) values.push_back(v);
  for (int32_t v : {360000, 359999, 1000001, std::numeric_limits<int32_t>::max(),
                    std::numeric_limits<int32_t>::min() + 1}) {
    values.push_back(v);
  }
  for (int32_t v : values) {
    // All drawings share one channel and are matched by position later, so their order must
    // survive the save and load too.
    const int32_t d = dr->Add(1, 1, 1);
    dr->SetArcStart(d, v / 1000.0);  // the way an editor sets it
    // Set as an integer, while the other two go through a double: both ways in must store the same
    // number.
    dr->SetArcEndThousandths(d, v);
    dr->SetAspect(d, v / 1000.0);
  }
  f.Save(path.string(), FileTypeQVS);
  File g;
  g.Load(path.string(), FileTypeQVS);
  auto back = g.DrawObjects();
  // Stops on a wrong count, because the loop below uses each row number as an index into values.
  ASSERT_EQ(back->GetBounds() + 1, static_cast<int32_t>(values.size()));
  int wrong = 0;
  for (int32_t i = 0; i <= back->GetBounds(); ++i) {
    const int32_t v = values[static_cast<size_t>(i)];
    if (back->ArcStartThousandths(i) != v || back->ArcEndThousandths(i) != v ||
        back->AspectThousandths(i) != v) {
      // Counts all mismatches but describes only the first five, so a general failure does not
      // flood the log with thousands of lines.
      if (++wrong <= 5) ADD_FAILURE() << "thousandths " << v << " came back as "
                                      << back->ArcStartThousandths(i) << ", "
                                      << back->ArcEndThousandths(i) << ", "
                                      << back->AspectThousandths(i);
    }
  }
  EXPECT_EQ(wrong, 0);
}
}  // namespace

namespace {
// A save or backup writes its data cell into the file while the data is made, at the place the
// rest of the file gives it beforehand, and the rest around it afterwards. Whatever the data's
// size and whatever the host's handlers change meanwhile, the file must be the one its table
// writes whole, its data cell the data cache's bytes.
TEST(SequenceFileTest, ASaveWritesTheFileItsTableWritesWhole) {
  const struct {
    const char* what;
    int events;
    std::function<void(File&)> change;  // made by a handler once the data is complete
  } cases[] = {
      {"long data", 6000, nullptr},
      {"short data", 60, nullptr},
      {"a few events, written whole", 5, nullptr},
      {"no events", 0, nullptr},
      {"the header grows meanwhile", 6000,
       [](File& f) {
         // Three thousand more snap points add 12000 bytes to the stored marks, so the part of the
         // file ahead of the data outgrows the place worked out beforehand.
         for (int32_t i = 0; i < 3000; ++i) f.Timeline()->Add(7 + i * 13);
       }},
      {"the header shrinks meanwhile", 6000, [](File& f) { f.Title = "t"; }},
      {"short data after the header grows", 60, [](File& f) { f.Title += "!"; }},
  };
  for (const FileType type : {FileTypeQVS, FileTypeBAK}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (type == FileTypeBAK ? " (backup)" : ""));
      const fs::path dir = velkin::test::FreshDir("streamed");
      const fs::path path = dir / "show.qvs";
      File f;
      // Long at the start so that the case that cuts it to "t" shortens the header by 199 bytes.
      f.Title = std::string(200, 'w');
      f.Version = 1.1;
      f.Length = 44100 * 600;
      AddChannel(f, 1, 1, 1, "One", 1);
      AddChannel(f, 1, 1, 2, "Two", 1);
      std::vector<Ev> events;
      for (int i = 0; i < c.events; ++i) {
        // Runs from 1 to 240 and repeats; the end level, 241 - level, runs the other way and stays
        // within 1 to 240 as well.
        const int32_t level = 1 + i % 240;
        events.push_back({1, 1, 1 + i % 2, i * 2205, i % 3 == 0 ? 34 : 33, level, 241 - level});
      }
      AddEvents(f, events);
      // A save tells its status again once its data is complete, before the rest is made.
      const std::string saving =
          type == FileTypeBAK ? "Backing Up Workspace" : "Saving File " + path.string();
      int told = 0;
      f.StatusChange.Connect([&](std::string& s) {
        // The count goes up at each telling, but the change is made at the second only, when the
        // data is complete. Testing c.change keeps an empty function from being called.
        if (s == saving && ++told == 2 && c.change) c.change(f);
      });
      f.Save(path.string(), type);
      // Confirms that the second telling came; without it no change would have been made and the
      // case would test an ordinary save.
      EXPECT_EQ(told, 2);

      Recordset rs;
      rs.Open(path);
      rs.MoveFirst();
      const std::string data = rs.GetString("data");
      EXPECT_EQ(data, FileBytes(sf::CachePath(sf::kDataCache)));
      // Left out for backups, which do not compile: the composed file would still hold data from
      // an earlier save.
      if (type == FileTypeQVS) {
        EXPECT_EQ(data, FileBytes(sf::CachePath(sf::kComposedFile)));
      }
      // Compared with the title after the handler ran, so the file must carry the change made
      // during the save.
      EXPECT_EQ(rs.GetString("title"), f.Title);
      EXPECT_EQ(rs.GetString("events").size(),
                4u * static_cast<size_t>(f.Timeline()->GetBounds() + 1));
      // Reads the finished file as a table and writes it again in one go; equal bytes show that
      // the piecewise save put each part where a plain write would.
      rs.Save(dir / "whole.qvs");
      EXPECT_TRUE(FileBytes(dir / "whole.qvs") == FileBytes(path)) << "not the file written whole";
      for (const auto& entry : fs::directory_iterator(dir)) {
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos)
            << entry.path() << " left behind";
      }
    }
  }
}
}  // namespace

namespace {
// A save, a cache write or a recordset save stopped part-way (a file-size limit standing in for a
// full disk) leaves every old file byte for byte and no temporary behind.
TEST(SequenceFileTest, WritesThatFailPartWayKeepTheOldFiles) {
  const fs::path path = SavedShow("limited.qvs");
  const std::string good = FileBytes(path);
  const std::string cache = FileBytes(sf::CachePath(sf::kDataCache));
  // Enough records to pass the 2048-byte limit several times over.
  std::vector<EventRecord> records(5000);
  const struct {
    const char* what;
    std::function<void()> write;
  } writers[] = {
      {"File::Save",
       [&] {
         File f;
         BuildShow(f);
         f.Title = std::string(1000, 't');
         f.Save(path.string(), FileTypeQVS);
       }},
      {"WriteCache", [&] { sf::WriteCache(sf::kDataCache, std::string(100000, 'c')); }},
      {"WriteRecordsCache", [&] { sf::WriteRecordsCache(sf::kDataCache, records); }},
      {"WriteCaches", [&] { sf::WriteCaches({sf::kDataCache, sf::kComposedFile},
                                            std::string(100000, 'c')); }},
      {"CacheWriter",
       [&] {
         const std::string bytes(100000, 'w');
         sf::CacheWriter writer({sf::kDataCache, sf::kComposedFile});
         // Half of the bytes are announced first, so the limit may already be hit on the writer's
         // side; the error still has to reach the caller.
         writer.Ready(bytes.data(), bytes.size() / 2);
         writer.Commit(bytes);
       }},
      {"CacheWriter whose file beside fails",
       [&] {
         const std::string bytes(1000, 'w');  // fits the caches; the far offset does not
         velkin::app::FileReplacer beside(path.parent_path() / "beside.qvs",
                                          velkin::app::Durability::kCache);
         // An offset of 1 << 20 is 1048576, far above the limit, while the 1000 bytes fit into
         // each cache. The failure beside must keep the caches from being replaced too.
         sf::CacheWriter writer({sf::kDataCache, sf::kComposedFile}, &beside, 1 << 20);
         writer.Ready(bytes.data(), bytes.size() / 2);
         writer.Commit(bytes);
       }},
      {"File::Save of a backup",
       [&] {
         File f;
         BuildShow(f);
         f.Save(path.string(), FileTypeBAK);
       }},
      {"Recordset::Save",
       [&] {
         // Writes to a name that did not exist before, so here keeping the old state means that no
         // "new.adtg" appears.
         Recordset rs;
         rs.AppendField("t", adLongVarChar, 100000);
         rs.Open();
         rs.AddNew();
         rs.SetValue("t", std::string(100000, 'r'));
         rs.Save(path.parent_path() / "new.adtg");
       }},
  };
  for (const auto& w : writers) {
    SCOPED_TRACE(w.what);
    {
      // The limit ends with this inner block, before the files are read back and compared.
      velkin::test::FileSizeLimit limit(2048);
      EXPECT_THROW(w.write(), velkin::VelkinError);
    }
    EXPECT_EQ(FileBytes(path), good);
    EXPECT_EQ(FileBytes(sf::CachePath(sf::kDataCache)), cache);
    // Both folders are searched, as the writers put their temporaries next to the file they are to
    // replace.
    for (const fs::path& dir : {path.parent_path(), sf::CachePath(sf::kDataCache).parent_path()}) {
      for (const auto& entry : fs::directory_iterator(dir)) {
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos)
            << entry.path() << " left behind";
        EXPECT_NE(entry.path().filename(), "new.adtg");
      }
    }
  }
}
}  // namespace

namespace {
// The file cannot hold events on circuits above 16: Save tells its host how many before it
// writes, so the editor can warn; the rest is saved.
TEST(SequenceFileTest, SaveTellsTheHostAboutEventsItCannotStore) {
  const fs::path path = velkin::test::FreshDir("unplayable") / "show.qvs";
  File f;
  AddChannel(f, 1, 1, 1, "Low", 1);
  AddChannel(f, 1, 1, 17, "High", 1);
  AddChannel(f, 1, 2, 40, "Higher", 1);
  // Three events lie above circuit 16, two on circuit 17 and one on circuit 40, so the host must
  // be told 3 events on 2 channels.
  AddEvents(f, {{1, 1, 1, 0, 33, 240, 240},
                {1, 1, 17, 0, 33, 240, 240},
                {1, 1, 17, 100, 33, 1, 1},
                {1, 2, 40, 0, 33, 240, 240}});
  std::vector<std::pair<int32_t, int32_t>> told;
  // Starts as true, so the later check also fails if the handler was not called at all.
  bool written_before = true;
  f.UnplayableEventsFound.Connect([&](int32_t events, int32_t channels) {
    told.emplace_back(events, channels);
    // The directory held no show before, so finding none here means that the host is told ahead of
    // the write.
    written_before = fs::exists(path);
  });
  f.Save(path.string(), FileTypeQVS);
  // A list of one pair also shows that the report is made a single time with totals, not once for
  // each channel.
  EXPECT_EQ(told, (std::vector<std::pair<int32_t, int32_t>>{{3, 2}}));
  EXPECT_FALSE(written_before);
  // The wording follows each count by itself: "channel" is singular for one channel, "uses" goes
  // with one event, and thousands get a comma.
  EXPECT_EQ(modCompose::UnplayableWarning({3, 2}),
            "3 events on 2 channels use circuits above 16: they cannot be played or saved");
  EXPECT_EQ(modCompose::UnplayableWarning({1173, 423}),
            "1,173 events on 423 channels use circuits above 16: they cannot be played or saved");
  EXPECT_EQ(modCompose::UnplayableWarning({1, 1}),
            "1 event on 1 channel uses circuits above 16: they cannot be played or saved");
  EXPECT_EQ(modCompose::UnplayableWarning({2, 1}),
            "2 events on 1 channel use circuits above 16: they cannot be played or saved");
  // Bound 3 is all four events: the save leaves out what it cannot store but removes nothing from
  // the document.
  EXPECT_EQ(f.Events()->GetBounds(), 3) << "the document keeps them";
}
}  // namespace
