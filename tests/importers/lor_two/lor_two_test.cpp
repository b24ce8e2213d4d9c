#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "data_model/file.h"
#include "importers/lor_two/import.h"
#include "importers/lor_two/lor_two_conversions.h"
#include "importers/lor_two/sequence_conversion.h"
#include "importers/shared/xml_walk.h"
#include "platform/base/velkin_error.h"
#include "tests/importers/import_test_util.h"
#include "tests/support/temp_home.h"

namespace LorTwoIntake {
namespace {

using velkin::test::ChannelRow;
using velkin::test::EventRow;
using velkin::test::RecordingHost;

std::string Fixture(const std::string& name) {
  return std::string(VELKIN_TEST_FIXTURES) + "/" + name;
}

std::shared_ptr<VelkinData3::File> ImportFile(const std::string& path,
                                              std::shared_ptr<RecordingHost> host = nullptr) {
  Import importer;
  if (host) importer.SetHost(host);
  return importer.Process(path);
}

constexpr EventRow Off(int32_t d, int32_t c) { return {1, d, c, -1, 33, 240, 240}; }

TEST(LorTwoConversions, CentisecondsToSamplesFloorsTheDoubleProduct) {
  const struct {
    int32_t cs, samples;
  } cases[] = {{0, 0},        {35, 30869},     {57, 50273},          {100, 88200},
               {150, 132300}, {6000, 5292000}, {2434788, 2147483016}, {-1, -882},
               {-7, -6175},   {-35, -30870}};
  for (const auto& c : cases) EXPECT_EQ(CentisecondsToSamples(c.cs), c.samples) << c.cs;
  EXPECT_THROW(CentisecondsToSamples(2434789), velkin::VelkinError);

  int32_t one_less = 0;
  for (int32_t cs = 0; cs < 1000; ++cs) one_less += CentisecondsToSamples(cs) == cs * 882 - 1;
  EXPECT_EQ(one_less, 70);
}

TEST(LorTwoConversions, CommandForEffectType) {
  EXPECT_EQ(CommandForEffectType("intensity", true), 34);
  EXPECT_EQ(CommandForEffectType("Intensity", false), 33);
  EXPECT_EQ(CommandForEffectType("SHIMMER", false), 37);
  EXPECT_EQ(CommandForEffectType("twinkle", true), 36);
  EXPECT_EQ(CommandForEffectType("strobe", false), 0);
  EXPECT_EQ(CommandForEffectType("", false), 0);
}

// The one walk that finds the definitions and counts the channel elements gives what a
// search of the list (not entering nested lists) and a count over the document give, however
// lists nest and wherever other channel elements sit.
TEST(LorTwoChannelElements, OneWalkFindsWhatTheSearchesFind) {
  const char* const documents[] = {
      "<sequence><channels><channel n='1'><effect/></channel><channel n='2'/></channels>"
      "<tracks><track><channels><channel n='t'/></channels></track></tracks></sequence>",
      // An RGB channel lists its parts by reference; the next definition follows that list.
      "<sequence><channels><channel n='1'/><rgbChannel><channels><channel n='r'/>"
      "<channel n='g'/></channels></rgbChannel><channel n='2'/></channels></sequence>",
      // Lists nested in lists, and a channel element right inside a channel.
      "<sequence><channels><channel n='1'><channel n='1a'/><channels><channel n='x'/>"
      "<channels><channel n='y'/></channels><channel n='z'/></channels><channel n='1b'/>"
      "</channel><channel n='2'/></channels></sequence>",
      // The list below other elements, channel elements before it, and a second list after it.
      "<sequence><tracks><channel n='t'/></tracks><wrap><channels><channel n='1'/></channels>"
      "</wrap><channels><channel n='later'/></channels><channel n='loose'/></sequence>",
      "<sequence><channels/></sequence>",
      // Effects at every depth: right below a definition, deeper, inside a definition inside
      // another, in a nested list, in an effect, and outside the list; runs of them broken by
      // text and by an effect with children.
      "<sequence><effect n='out'/><channels><channel n='1'><effect n='a'/><wrap><effect n='b'>"
      "<effect n='c'/></effect></wrap><channel n='1a'><effect n='d'/></channel><effect n='e'/>"
      "<channels><channel n='x'><effect n='f'/></channel></channels></channel>"
      "<channel n='2'/><channel n='3'><effect n='g'/><effect n='j'/>text<effect n='k'/>"
      "<effect n='l'><x/><effect n='l1'/></effect><effect n='m'/><effect n='m2'/></channel>"
      "<effect n='h'/></channels>"
      "<channel n='loose'><effect n='i'/></channel></sequence>",
  };
  for (const char* text : documents) {
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(text)) << text;
    const pugi::xml_node sequence = document.child("sequence");
    const pugi::xml_node channels =
        velkin::importers::FirstChildElseDescendant(sequence, "channels");
    std::vector<pugi::xml_node> expected;
    velkin::importers::ForEachDescendant(
        channels, "channel", [&](pugi::xml_node n) { expected.push_back(n); }, "channels");
    const auto found = SequenceConversion::FindChannelElements(document, channels);
    EXPECT_EQ(found.definitions, expected) << text;
    // Each definition's effects are those a search below it finds, in the same order.
    ASSERT_EQ(found.effect_ranges.size(), found.definitions.size()) << text;
    for (size_t p = 0; p < found.definitions.size(); ++p) {
      std::vector<pugi::xml_node> effects;
      velkin::importers::ForEachDescendant(found.definitions[p], "effect",
                                           [&](pugi::xml_node n) { effects.push_back(n); });
      const auto [first, last] = found.effect_ranges[p];
      ASSERT_LE(first, last);
      ASSERT_LE(last, found.effect_runs.size());
      std::vector<pugi::xml_node> listed;
      found.ForEachEffect(p, [&](pugi::xml_node n) { listed.push_back(n); });
      EXPECT_EQ(listed, effects) << text << " definition " << p;
    }
    EXPECT_EQ(found.count, velkin::importers::CountDescendants(document, "channel")) << text;
  }
}

TEST(LorTwoImport, EachEffectKindBecomesItsEvents) {
  auto host = std::make_shared<RecordingHost>();
  const auto file = ImportFile(Fixture("effects.xml"), host);
  EXPECT_TRUE(host->Texts("ImportError").empty());
  EXPECT_TRUE(file->AutoRefresh);
  EXPECT_EQ(file->AVFile, "C:\\Music\\Carol.mp3");
  EXPECT_EQ(file->Title, "Carol - Winter");
  EXPECT_EQ(velkin::test::ChannelRows(*file),
            (std::vector<ChannelRow>{{1, 1, 1, "Fade", 255, 1}, {1, 1, 2, "Set", 65535, 1}}));

  // Two equal fades are both kept; the second replaces the first one's closing off-event.
  EXPECT_EQ(velkin::test::EventRowsOf(*file, 1, 1),
            (std::vector<EventRow>{Off(1, 1),
                                   {1, 1, 1, 0, 34, 240, 1},
                                   {1, 1, 1, 88200, 34, 240, 1},
                                   {1, 1, 1, 176400, 34, 240, 240},
                                   {1, 1, 1, 5292000, 33, 240, 240}}));
  // A repeated level is dropped, also the off level after an ended effect; an unknown type
  // makes nothing.
  EXPECT_EQ(velkin::test::EventRowsOf(*file, 1, 2),
            (std::vector<EventRow>{Off(1, 2),
                                   {1, 1, 2, 0, 33, 120, 120},
                                   {1, 1, 2, 88200, 33, 1, 1},
                                   {1, 1, 2, 132300, 34, 240, 240},
                                   {1, 1, 2, 264600, 36, 1, 1},
                                   {1, 1, 2, 352800, 37, 1, 1},
                                   {1, 1, 2, 396900, 34, 240, 240}}));
  EXPECT_EQ(velkin::test::SnapPoints(*file),
            (std::vector<int32_t>{0, 88200, 132300, 176400, 264600, 352800, 396900, 5292000}));
  EXPECT_EQ(file->Length, 5292000);
  EXPECT_TRUE(velkin::test::NonZeroSettings(*file).empty());
}

TEST(LorTwoImport, NamesColoursAndAddressesOfDefinitions) {
  const auto file = ImportFile(Fixture("channels.xml"));
  EXPECT_EQ(file->Title, "Only Title");
  EXPECT_EQ(file->AVFile, "song.wav");
  // The first Flood gave its address to Late and moved to the first free one, events and all.
  EXPECT_EQ(velkin::test::ChannelRows(*file),
            (std::vector<ChannelRow>{{1, 1, 4, "Flood", 65280, 1},
                                     {1, 1, 1, "Unknown", 16711680, 1},
                                     {1, 1, 2, "Unknown (2)", 0xFFFFFF, 1},
                                     {1, 1, 3, "Flood (2)", 0xFFFFFF, 1},
                                     {1, 2, 1, "Late", 12345, 1},
                                     {1, 1, 5, "Bad unit", 0xFFFFFF, 1},
                                     {1, 1, 6, "Padded", 0xFFFFFF, 1}}));
  EXPECT_EQ(velkin::test::EventRowsOf(*file, 1, 4),
            (std::vector<EventRow>{Off(1, 4), {1, 1, 4, 0, 36, 1, 1}}));
  EXPECT_EQ(velkin::test::EventRowsOf(*file, 2, 1),
            (std::vector<EventRow>{Off(2, 1), {1, 2, 1, 88200, 37, 1, 1}}));
  EXPECT_EQ(velkin::test::EventRowsOf(*file, 1, 1), (std::vector<EventRow>{Off(1, 1)}));
  EXPECT_EQ(velkin::test::EventRows(*file).size(), 9u);  // one opening event per channel + 2
  EXPECT_EQ(file->Length, 88200);
}

TEST(LorTwoImport, TrackListOrdersTheChannels) {
  const auto file = ImportFile(Fixture("order.xml"));
  // C, A, B as the track list names them; D, which it does not name, after them.
  std::vector<std::string> names;
  for (const auto& r : velkin::test::ChannelRows(*file)) names.push_back(r.name);
  EXPECT_EQ(names, (std::vector<std::string>{"C", "A", "B", "D"}));
  EXPECT_EQ(file->Channels()->Name(0), "[Reserved Channel]");
  EXPECT_EQ(file->Channels()->Find(1, 1, 3), 1);
  EXPECT_TRUE(velkin::test::NonZeroSettings(*file).empty());
  EXPECT_EQ(file->Length, 0);  // no snap point
}

TEST(LorTwoImport, RgbChannelsImportTheirComponentsOnce) {
  const auto file = ImportFile(Fixture("rgb.xml"));
  // The RGB channel's own list only refers to the components; the track list names them by
  // their saved index.
  EXPECT_EQ(velkin::test::ChannelRows(*file),
            (std::vector<ChannelRow>{{1, 3, 3, "Arch B", 16711680, 1},
                                     {1, 3, 2, "Arch G", 65280, 1},
                                     {1, 3, 1, "Arch R", 255, 1}}));
  EXPECT_EQ(
      velkin::test::EventRowsOf(*file, 3, 1),
      (std::vector<EventRow>{Off(3, 1), {1, 3, 1, 0, 33, 1, 1}, {1, 3, 1, 44100, 34, 240, 240}}));
}

TEST(LorTwoImport, FailedStepsKeepEarlierValues) {
  const auto file = ImportFile(Fixture("skips.xml"));
  // No type: the previous one; no start: the previous start (the twinkle replaces the event
  // there); no end level: the previous one; levels out of range clamped; a time beyond 32 bits
  // of samples, a negative time and a hexadecimal level make no event.
  EXPECT_EQ(velkin::test::EventRowsOf(*file, 1, 1),
            (std::vector<EventRow>{Off(1, 1),
                                   {1, 1, 1, 88200, 34, 240, 120},
                                   {1, 1, 1, 176400, 36, 1, 1},
                                   {1, 1, 1, 264600, 33, 1, 1},
                                   {1, 1, 1, 352800, 34, 1, 240}}));
  EXPECT_EQ(velkin::test::SnapPoints(*file), (std::vector<int32_t>{88200, 176400, 264600, 352800}));
  EXPECT_EQ(file->Length, 352800);
}

TEST(LorTwoImport, NoHostOrAFailingHostImportsTheSame) {
  auto host = std::make_shared<RecordingHost>();
  const auto heard = ImportFile(Fixture("effects.xml"), host);
  const auto silent = ImportFile(Fixture("effects.xml"));
  Import failing;
  failing.SetHost(std::make_shared<velkin::test::ThrowingHost>());
  const auto despite = failing.Process(Fixture("effects.xml"));
  for (const auto& f : {silent, despite}) {
    EXPECT_EQ(velkin::test::ChannelRows(*f), velkin::test::ChannelRows(*heard));
    EXPECT_EQ(velkin::test::EventRows(*f), velkin::test::EventRows(*heard));
    EXPECT_EQ(velkin::test::SnapPoints(*f), velkin::test::SnapPoints(*heard));
    EXPECT_EQ(f->Title, heard->Title);
  }

  EXPECT_EQ(host->Texts("Status"), (std::vector<std::string>{"Reading File Information",
                                                             "Sorting Channels", "Bookmarking"}));
  // 4 channel elements: two definitions (25, 50), two track entries (50, 75), the sort (100).
  EXPECT_EQ(host->Progress(), (std::vector<double>{0, 25, 50, 50, 75, 0, 100, 0}));
}

TEST(LorTwoImport, BadFilesEndWithOneImportErrorAndAnEmptyFile) {
  const struct {
    const char* fixture;
    const char* problem;
  } cases[] = {
      {"truncated.xml", "not well-formed"},
      {"not_xml.txt", "not well-formed"},
      {"control_char.xml", "not well-formed"},  // U+0001 in a channel name
      {"bad_utf8.xml", "not well-formed"},      // a Latin-1 byte in a UTF-8 document
      {"empty.xml", "empty"},
      {"no_sequence.xml", "no sequence element"},
      {"no_channels.xml", "no channels element"},
      {"missing.xml", "cannot be found"},
  };
  for (const auto& c : cases) {
    auto host = std::make_shared<RecordingHost>();
    const auto file = ImportFile(Fixture(c.fixture), host);
    const auto errors = host->Texts("ImportError");
    ASSERT_EQ(errors.size(), 1u) << c.fixture;
    EXPECT_NE(errors[0].find(Fixture(c.fixture)), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("not a valid Light-O-Rama version 2 file"), std::string::npos);
    EXPECT_NE(errors[0].find(c.problem), std::string::npos) << errors[0];
    ASSERT_TRUE(file) << c.fixture;
    EXPECT_TRUE(file->AutoRefresh);
    EXPECT_EQ(file->Channels()->GetBounds(), 0) << c.fixture;
    EXPECT_EQ(file->Events()->GetBounds(), -1) << c.fixture;
    EXPECT_TRUE(file->Title.empty());
  }
}

TEST(LorTwoImport, DeclaredEntitiesAreNotExpanded) {
  auto host = std::make_shared<RecordingHost>();
  const auto file = ImportFile(Fixture("entities.xml"), host);
  EXPECT_TRUE(host->Texts("ImportError").empty());
  EXPECT_EQ(file->AVFile, "&secret;");
  EXPECT_EQ(file->Title, "&lol2;");
  EXPECT_EQ(file->Channels()->GetBounds(), 1);
}

TEST(LorTwoImport, ReadsAWindows1252File) {
  const auto file = ImportFile(Fixture("cp1252.xml"));
  EXPECT_EQ(file->Title, "No\xc3\xabl");
  EXPECT_EQ(file->Channels()->Name(1), "Caf\xc3\xa9 \xe2\x82\xac");
}

std::string WriteFile(const std::string& name, const std::string& bytes) {
  const auto path = velkin::test::FreshDir(name) / (name + ".xml");
  std::ofstream(path, std::ios::binary) << bytes;
  return path.string();
}

// A saved index two definitions share (written out, or one written and one taken from the
// position) names the first of them.
TEST(LorTwoImport, TheTrackListNamesTheFirstDefinitionOfASavedIndex) {
  const auto file = ImportFile(WriteFile("saved_index", R"(<sequence><channels>
    <channel name="A" unit="1" circuit="1"/>
    <channel name="B" unit="1" circuit="2" savedIndex="0"/>
    <channel name="C" unit="1" circuit="3" savedIndex="7"/>
    <channel name="D" unit="1" circuit="4" savedIndex="7"/>
    <channel name="E" unit="1" circuit="5" savedIndex="-3"/>
  </channels><tracks><track><channels>
    <channel savedIndex="7"/><channel savedIndex="-3"/><channel savedIndex="0"/>
    <channel savedIndex="4"/>
  </channels></track></tracks></sequence>)"));
  std::vector<std::string> names;
  for (const auto& r : velkin::test::ChannelRows(*file)) names.push_back(r.name);
  EXPECT_EQ(names, (std::vector<std::string>{"C", "E", "A", "B", "D"}));
}

TEST(LorTwoImport, HugeAndDeepFilesEndWithoutExhaustingMemoryOrStack) {
  {
    // 200 MB of nested elements: refused before a tree is built.
    const auto path = velkin::test::FreshDir("nested") / "nested.xml";
    std::ofstream out(path, std::ios::binary);
    out << "<sequence><channels><channel name='x'>";
    const std::string block(1 << 20, '\0');
    std::string chunk;
    for (size_t i = 0; i < block.size() / 3; ++i) chunk += "<a>";
    for (int i = 0; i < 200; ++i) out << chunk;
    out.close();
    auto host = std::make_shared<RecordingHost>();
    const auto file = ImportFile(path.string(), host);
    ASSERT_EQ(host->Texts("ImportError").size(), 1u);
    EXPECT_NE(host->Texts("ImportError")[0].find("too many elements"), std::string::npos);
    EXPECT_EQ(file->Channels()->GetBounds(), 0);
  }
  {
    // A million effects nested in each other inside one channel imports (each lacks a type).
    std::string deep = "<sequence><channels><channel name='deep' unit='1' circuit='1'>";
    for (int i = 0; i < 1'000'000; ++i) deep += "<effect>";
    for (int i = 0; i < 1'000'000; ++i) deep += "</effect>";
    deep += "</channel></channels></sequence>";
    auto host = std::make_shared<RecordingHost>();
    const auto file = ImportFile(WriteFile("deep", deep), host);
    EXPECT_TRUE(host->Texts("ImportError").empty());
    EXPECT_EQ(velkin::test::EventRows(*file), (std::vector<EventRow>{Off(1, 1)}));
  }
  {
    // More channel definitions than the import reads.
    std::string many = "<sequence><channels>";
    for (int i = 0; i <= Import::kMaxChannelDefinitions; ++i) many += "<channel/>";
    many += "</channels></sequence>";
    auto host = std::make_shared<RecordingHost>();
    const auto file = ImportFile(WriteFile("many", many), host);
    ASSERT_EQ(host->Texts("ImportError").size(), 1u);
    EXPECT_EQ(file->Channels()->GetBounds(), 0);
  }
}

TEST(LorTwoImport, ManyUnnamedChannelsFillNetworkOneAndTheRestAreLeftOut) {
  std::string many = "<sequence><channels>";
  for (int i = 0; i < 3845; ++i)
    many += "<channel><effect type='twinkle' startCentisecond='1'/></channel>";
  many += "</channels></sequence>";
  const auto file = ImportFile(WriteFile("full", many));
  const auto& ch = *file->Channels();
  ASSERT_EQ(ch.GetBounds(), 3840);
  EXPECT_EQ(ch.Name(3840), "Unknown (3840)");
  EXPECT_EQ(ch.Device(3840), 240);
  EXPECT_EQ(ch.Channel(3840), 16);
  // Two events per channel, none for the five left out (they would have no channel to show).
  EXPECT_EQ(file->Events()->GetBounds() + 1, 2 * 3840);
}

}  // namespace
}  // namespace LorTwoIntake
