// Texts of a sequence file in any language: every header text and channel name comes back from
// a save exactly, a file with two channels of one name loads both, and a text its field cannot
// hold refuses the save before anything is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "data_model/file.h"
#include "data_model/recordset.h"
#include "data_model/sequence_format.h"
#include "document_fixture.h"
#include "platform/base/velkin_error.h"
#include "tests/data_model/document/stored_file.h"
#include "tests/support/temp_home.h"

namespace {
using namespace VelkinData3;
namespace fs = std::filesystem;
namespace sf = VelkinData3::modSequenceFile;
using velkin::test::AddChannel;
using velkin::test::AddEvents;
using velkin::test::Ev;
using velkin::test::EventsOf;
using velkin::test::FileBytes;
using velkin::test::WithStoredNames;

// The header row of a saved file, as stored.
Recordset HeaderOf(const fs::path& path) {
  Recordset rs;
  rs.Open(path);
  rs.MoveFirst();
  return rs;
}

struct Field {
  const char* name;
  std::function<std::string&(File&)> text;
};

const Field kFields[] = {
    {"title", [](File& f) -> std::string& { return f.Title; }},
    {"author", [](File& f) -> std::string& { return f.Author; }},
    {"media path", [](File& f) -> std::string& { return f.AVFile; }},
    {"picture path", [](File& f) -> std::string& { return f.Picture; }},
    {"alternate media path", [](File& f) -> std::string& { return f.AlternateMediaFile; }},
};

const char* const kTexts[] = {
    "Ель ★",                      // Cyrillic and a symbol
    "/home/ana/Музыка/Снег.wav",  // a path in Cyrillic
    "雪の夜 圣诞",                // CJK
    "Święta Bożego Narodzenia",   // Polish
    "🎄 Tree 🎅",                   // outside the 16-bit plane
    "Noël à Zürich, 5 €",         // Latin-1 accents and the euro: Windows-1252 text
    "Ã©tÃ©",                      // 1252 text whose 1252 bytes would read as UTF-8 "été"
    "\xC2\x81 control",           // a character 1252 keeps as its undefined byte
};

TEST(StoredTextTest, EveryFieldKeepsTextInAnyLanguage) {
  const fs::path dir = velkin::test::FreshDir("any_language");
  for (const char* text : kTexts) {
    for (const Field& field : kFields) {
      SCOPED_TRACE(std::string(field.name) + ": " + text);
      File f;
      AddChannel(f, 1, 1, 1, "Plain", 1);
      field.text(f) = text;
      const fs::path path = dir / "show.qvs";
      f.Save(path.string(), FileTypeQVS);
      File g;
      g.Load(path.string(), FileTypeQVS);
      EXPECT_EQ(field.text(g), text);
    }
    SCOPED_TRACE(std::string("channel name: ") + text);
    File f;
    AddChannel(f, 1, 1, 1, text, 1);
    AddChannel(f, 1, 1, 2, std::string(text) + " 2", 1);
    const fs::path path = dir / "channels.qvs";
    f.Save(path.string(), FileTypeQVS);
    for (const FileType type : {FileTypeQVS, FileTypeBAK}) {
      if (type == FileTypeBAK) f.Save((dir / "work.bak").string(), FileTypeBAK);
      File g;
      g.Load((type == FileTypeBAK ? dir / "work.bak" : path).string(), type);
      ASSERT_EQ(g.Channels()->GetBounds(), 2);
      EXPECT_EQ(g.Channels()->Name(1), text);
      EXPECT_EQ(g.Channels()->Name(2), std::string(text) + " 2");
      EXPECT_EQ(g.RenamedChannels(), 0);
    }
  }
}

// Text Windows-1252 holds is stored in it, as the original program stores it; other text as
// its UTF-8 bytes. The readers outside File read either the same way.
TEST(StoredTextTest, FieldsHoldWindows1252WhereItCanHoldTheText) {
  const fs::path path = velkin::test::FreshDir("stored_bytes") / "show.qvs";
  File f;
  AddChannel(f, 1, 1, 1, "Noël arch", 1);
  AddChannel(f, 1, 1, 2, "Łuk", 1);
  f.Title = "Zoë";
  f.AVFile = "/music/Noël.wav";
  f.Picture = "/home/ana/Музыка/house.jpg";
  f.Save(path.string(), FileTypeQVS);
  const Recordset header = HeaderOf(path);
  EXPECT_EQ(header.GetString("title"), "Zo\xEB");
  EXPECT_EQ(header.GetString("avfile"), "/music/No\xEBl.wav");
  EXPECT_EQ(header.GetString("picture"), "/home/ana/Музыка/house.jpg");
  EXPECT_EQ(sf::GetText(header, "AVFile"), "/music/Noël.wav");
  EXPECT_EQ(sf::GetText(header, "Picture"), "/home/ana/Музыка/house.jpg");
  Recordset channels = sf::BytesToTable(header.GetString("channels"));
  channels.MoveFirst();
  channels.MoveNext();
  EXPECT_EQ(channels.GetString("name"), "No\xEBl arch");
  channels.MoveNext();
  EXPECT_EQ(channels.GetString("name"), "Łuk");
}

// An older save wrote "?" for what Windows-1252 lacks, so two names could become one. Both
// channels load, with their events; the later one gets a name of its own.
TEST(StoredTextTest, ChannelsOfOneStoredNameAllLoad) {
  const fs::path dir = velkin::test::FreshDir("same_names");
  File f;
  for (int32_t c = 1; c <= 4; ++c) AddChannel(f, 1, 1, c, "Channel " + std::to_string(c), 1);
  AddEvents(f, {{1, 1, 1, 0, 33, 10, 10},
                {1, 1, 2, 0, 33, 20, 20},
                {1, 1, 3, 0, 33, 30, 30},
                {1, 1, 4, 0, 33, 40, 40}});
  f.Save((dir / "show.qvs").string(), FileTypeQVS);
  WithStoredNames(dir / "show.qvs", dir / "older.qvs", {"??? ?", "??? ?", "Arch", "??? ?"});

  File g;
  g.Load((dir / "older.qvs").string(), FileTypeQVS);
  ASSERT_EQ(g.Channels()->GetBounds(), 4);
  std::vector<std::string> names;
  for (int32_t r = 1; r <= 4; ++r) names.push_back(g.Channels()->Name(r));
  EXPECT_EQ(names, (std::vector<std::string>{"??? ?", "??? ? (2)", "Arch", "??? ? (3)"}));
  EXPECT_EQ(g.RenamedChannels(), 2);
  std::map<int32_t, int32_t> level_of_circuit;
  for (const Ev& e : EventsOf(g)) {
    if (e.cmd == 33 && e.s == 0) level_of_circuit[e.c] = e.start;
  }
  EXPECT_EQ(level_of_circuit, (std::map<int32_t, int32_t>{{1, 10}, {2, 20}, {3, 30}, {4, 40}}));

  // The renamed file saves and loads as it is now.
  g.Save((dir / "again.qvs").string(), FileTypeQVS);
  File h;
  h.Load((dir / "again.qvs").string(), FileTypeQVS);
  EXPECT_EQ(h.Channels()->Name(4), "??? ? (3)");
  EXPECT_EQ(h.RenamedChannels(), 0);
}

// Every file a save might touch, with its bytes.
std::map<fs::path, std::string> FilesIn(const std::vector<fs::path>& folders) {
  std::map<fs::path, std::string> out;
  for (const fs::path& folder : folders) {
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (entry.is_regular_file()) out[entry.path()] = FileBytes(entry.path());
    }
  }
  return out;
}

// A text too long for its field refuses the save, naming the field, before anything is written:
// the old file, the caches and the document stay as they were.
TEST(StoredTextTest, TextTooLongForItsFieldRefusesTheSave) {
  const fs::path dir = velkin::test::FreshDir("too_long");
  const fs::path path = dir / "show.qvs";
  // Cyrillic takes two bytes a letter: 60 letters fit a channel row's 100 characters, not its
  // 100 bytes.
  std::string long_name;
  for (int i = 0; i < 60; ++i) long_name += "Ж";
  std::string long_path = "/home/ana/";
  for (int i = 0; i < 510; ++i) long_path += "Ж";
  struct Case {
    const char* what;
    std::function<void(File&)> spoil;
    const char* named;
  } cases[] = {
      {"channel name", [&](File& f) { f.Channels()->SetName(2, long_name); }, "name of channel 2"},
      {"title", [&](File& f) { f.Title = long_path; }, "title"},
      {"media path", [&](File& f) { f.AVFile = long_path; }, "AV media file path"},
      {"picture path", [&](File& f) { f.Picture = long_path; }, "picture path"},
      {"invalid path bytes", [&](File& f) { f.AVFile = "/music/No\xEBl.wav"; },
       "AV media file path"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    File f;
    AddChannel(f, 1, 1, 1, "Tree", 1);
    AddChannel(f, 1, 1, 2, "Star", 1);
    AddEvents(f, {{1, 1, 1, 0, 33, 1, 1}, {1, 1, 2, 0, 33, 1, 1}});
    f.Save(path.string(), FileTypeQVS);
    f.Save((dir / "work.bak").string(), FileTypeBAK);
    c.spoil(f);
    const auto before = FilesIn({dir, velkin::test::TempHome()});
    for (const FileType type : {FileTypeQVS, FileTypeBAK}) {
      const fs::path target = type == FileTypeBAK ? dir / "work.bak" : path;
      try {
        f.Save(target.string(), type);
        ADD_FAILURE() << "the save was not refused";
      } catch (const velkin::VelkinError& e) {
        EXPECT_NE(e.description().find(c.named), std::string::npos) << e.description();
      }
    }
    EXPECT_EQ(FilesIn({dir, velkin::test::TempHome()}), before);
    EXPECT_EQ(f.Channels()->GetBounds(), 2);
    EXPECT_EQ(f.Events()->GetBounds(), 1);
  }
}

// A name cut to the channel table's length leaves out a character of two UTF-16 units whole
// instead of keeping half of it; a name of just the field's bytes saves as it is.
TEST(StoredTextTest, CutNamesKeepWholeCharacters) {
  const fs::path path = velkin::test::FreshDir("cut_names") / "show.qvs";
  File f;
  const std::string over = std::string(99, 'b') + "🎄";  // 101 UTF-16 units
  const std::string full = std::string(96, 'c') + "🎄";  // 100 bytes
  AddChannel(f, 1, 1, 1, over, 1);
  AddChannel(f, 1, 1, 2, full, 1);
  EXPECT_EQ(f.Channels()->Name(1), std::string(99, 'b'));
  EXPECT_TRUE(f.Channels()->HasName(over)) << "compared as it is stored";
  f.Save(path.string(), FileTypeQVS);
  File g;
  g.Load(path.string(), FileTypeQVS);
  EXPECT_EQ(g.Channels()->Name(1), std::string(99, 'b'));
  EXPECT_EQ(g.Channels()->Name(2), full);
}

}  // namespace
