/*
 * Runs the show reader and its lookup tables on XML from string literals or loops. Text goes
 * through OstrelShow::Parse, which gives null when it refuses it; a parsed show is then read by
 * ReadAudio, CountChannels and ReadControllers. These raise numbered errors for missing elements
 * and bad numbers, so a show may parse and still fail when it is read. Parsed and FailureNumber
 * wrap these two stages for the tests. ParseNumber and the table lookups take plain text and need
 * no show.
 */
#include "importers/ostrel/ostrel_show.h"

#include <gtest/gtest.h>

#include "importers/ostrel/ostrel_tables.h"
#include "platform/base/velkin_error.h"

namespace {

using namespace OstrelIntake;

// The odd values here each feed a check below: blanks around the title, a channel number that is
// no number under controller 0, fractional positions and intensities, and an escaped ampersand
// beside a character reference. Changing one means changing its expectation too.
constexpr char kShow[] = R"(<?xml version="1.0" encoding="utf-8"?>
<OstrelShow>
  <AudioFile>
    <Title> Carol of the Bells </Title><Artist>TSO</Artist>
    <FilePath>C:\Music\carol.mp3</FilePath>
  </AudioFile>
  <Controllers>
    <Controller>
      <ControllerID>0</ControllerID><ControllerName>Spare</ControllerName>
      <Channel><ChannelNumber>oops</ChannelNumber></Channel>
    </Controller>
    <Controller>
      <ControllerID>2</ControllerID><ControllerName>PL16 porch</ControllerName>
      <Channel>
        <ChannelNumber>3</ChannelNumber><Name>Arch</Name><TrackColorName>Red</TrackColorName>
        <TimeInterval><PositionInSamples>10.9</PositionInSamples><Effect>3</Effect>
          <IntensityIn>2.5</IntensityIn><IntensityOut>3.5</IntensityOut></TimeInterval>
        <TimeInterval><PositionInSamples>-0.5</PositionInSamples><Effect>7</Effect>
          <IntensityIn>1</IntensityIn><IntensityOut>1</IntensityOut></TimeInterval>
      </Channel>
      <Channel>
        <ChannelNumber>4</ChannelNumber><Name>&amp;Tree &#233;</Name>
        <TrackColorName>Nope</TrackColorName>
      </Channel>
    </Controller>
  </Controllers>
</OstrelShow>)";

// The check inside is EXPECT because ASSERT needs a function that returns void. A refused text is
// therefore recorded as a failure and null is still returned to the caller.
std::unique_ptr<OstrelShow> Parsed(std::string_view xml) {
  auto show = OstrelShow::Parse(xml);
  EXPECT_TRUE(show) << xml;
  return show;
}

// The number of the failure that `read` raises.
template <typename F>
int32_t FailureNumber(F read) {
  // Only VelkinError is turned into a number; an exception of another type leaves this function
  // and fails the test by itself.
  try {
    read();
  } catch (const velkin::VelkinError& e) {
    EXPECT_EQ(e.source(), "OstrelIntake");
    return e.number();
  }
  // Marks the test as failed even where the caller would accept the 0 returned next.
  ADD_FAILURE() << "read without failure";
  return 0;
}

TEST(OstrelShow, ReadsAudioControllersChannelsAndIntervals) {
  const auto show = Parsed(kShow);
  const OstrelAudio audio = show->ReadAudio();
  EXPECT_EQ(audio.title, "Carol of the Bells");  // element text with its blanks dropped
  EXPECT_EQ(audio.artist, "TSO");
  EXPECT_EQ(audio.file_path, "C:\\Music\\carol.mp3");
  EXPECT_EQ(show->CountChannels(), 2);  // the controller with id 0 is not counted

  const auto controllers = show->ReadControllers();
  ASSERT_EQ(controllers.size(), 2u);
  EXPECT_EQ(controllers[0].id, 0);
  EXPECT_TRUE(controllers[0].channels.empty());  // not read, so its bad number does not fail
  EXPECT_EQ(controllers[1].name, "PL16 porch");
  ASSERT_EQ(controllers[1].channels.size(), 2u);
  const OstrelChannel& arch = controllers[1].channels[0];
  EXPECT_EQ(arch.number, 3);
  EXPECT_EQ(arch.color_name, "Red");
  ASSERT_EQ(arch.intervals.size(), 2u);
  // Positions are rounded down; the other integers round halves to even.
  EXPECT_EQ(arch.intervals[0].position, 10);
  // Both halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. Rounding halves up would
  // give 3 for the first, and cutting off the fraction would give 3 for the second.
  EXPECT_EQ(arch.intervals[0].intensity_in, 2);
  EXPECT_EQ(arch.intervals[0].intensity_out, 4);
  // The position -0.5 tells rounding down from the other ways: it gives -1, while cutting off the
  // fraction or rounding halves to even would give 0.
  EXPECT_EQ(arch.intervals[1].position, -1);
  EXPECT_EQ(arch.intervals[1].effect, 7);
  // The reference &#233; is U+00E9, which UTF-8 writes as the two bytes C3 A9, so names come out
  // as UTF-8 with their entities resolved.
  EXPECT_EQ(controllers[1].channels[1].name, "&Tree \xC3\xA9");
  EXPECT_TRUE(controllers[1].channels[1].intervals.empty());
}

TEST(OstrelShow, TextThatIsNoXmlDocumentIsRefused) {
  // The last three texts look like XML but have an unclosed root, a mismatched end tag, and a
  // declaration with no root element after it.
  for (const char* text : {"", "   ", "hello", "<Show>", "<a></b>", "<?xml version=\"1.0\"?>"}) {
    EXPECT_FALSE(OstrelShow::Parse(text)) << text;
  }
}

TEST(OstrelShow, EntitiesOfADoctypeAreNeverExpanded) {
  // The document must still parse, as Parsed expects a show. Title refers to an external file
  // entity and Artist to one defined inline, so both kinds are covered.
  const auto show = Parsed(R"(<?xml version="1.0"?>
<!DOCTYPE s [<!ENTITY xxe SYSTEM "file:///etc/passwd"><!ENTITY big "aaaaaaaaaa">]>
<s><AudioFile><Title>&xxe;</Title><Artist>&big;</Artist><FilePath>x</FilePath></AudioFile></s>)");
  const OstrelAudio audio = show->ReadAudio();
  // Only the absence of the replacement text is checked: "root" would come from the file and the
  // run of letters from the inline entity. What the reader gives in place of a reference is left
  // open.
  EXPECT_EQ(audio.title.find("root"), std::string::npos);
  EXPECT_EQ(audio.artist.find("aaaaaaaaaa"), std::string::npos);
}

TEST(OstrelShow, DeclaredWindows1252TextIsTranscoded) {
  const std::string xml =
      "<?xml version=\"1.0\" encoding=\"windows-1252\"?><s><AudioFile><Title>No\xEBl</Title>"
      "<Artist>\x80</Artist><FilePath>x</FilePath></AudioFile></s>";
  // The temporary show is destroyed at the end of this statement, so the audio must hold its own
  // text.
  const OstrelAudio audio = Parsed(xml)->ReadAudio();
  EXPECT_EQ(audio.title, "No\xC3\xABl");
  // Byte 80 is the euro sign in windows-1252, U+20AC, but a control character in Latin-1, so this
  // check tells the two encodings apart.
  EXPECT_EQ(audio.artist, "\xE2\x82\xAC");
}

// A controller nested in another keeps its own channels: each channel is read once, under the
// controller it sits in, and the walk is linear however deep the nesting goes.
TEST(OstrelShow, NestedControllersOwnOnlyTheirOwnChannels) {
  // The same n becomes channel number, name and position, so a channel filed under the wrong
  // controller shows up in the comparisons.
  auto channel = [](int n) {
    return "<Channel><ChannelNumber>" + std::to_string(n) + "</ChannelNumber><Name>c" +
           std::to_string(n) + "</Name><TrackColorName>Red</TrackColorName><TimeInterval>"
           "<PositionInSamples>" + std::to_string(n) + "</PositionInSamples><Effect>1</Effect>"
           "<IntensityIn>1</IntensityIn><IntensityOut>1</IntensityOut></TimeInterval></Channel>";
  };
  std::string nested;
  // With one channel per level, a walk that read every nested channel again for each outer
  // controller would read 3000 * 3001 / 2, about 4.5 million, instead of 3000.
  constexpr int kDepth = 3000;
  for (int i = 1; i <= kDepth; ++i) {
    // Both the controller and its Channels element stay open here, so controller i + 1 lands
    // inside the Channels of controller i. The next loop closes them all.
    nested += "<Controller><ControllerID>" + std::to_string(i) +
              "</ControllerID><ControllerName>n</ControllerName><Channels>" + channel(i);
  }
  for (int i = 1; i <= kDepth; ++i) nested += "</Channels></Controller>";
  const auto show = Parsed("<s><AudioFile/>" + nested + "</s>");
  ASSERT_TRUE(show);
  EXPECT_EQ(show->CountChannels(), kDepth);
  const auto controllers = show->ReadControllers();
  ASSERT_EQ(controllers.size(), static_cast<size_t>(kDepth));
  for (int i = 0; i < kDepth; ++i) {
    // Controllers are listed in document order, the outermost first, so index i holds id i + 1.
    ASSERT_EQ(controllers[i].id, i + 1);
    ASSERT_EQ(controllers[i].channels.size(), 1u) << "controller " << i + 1;
    EXPECT_EQ(controllers[i].channels[0].number, i + 1);
    ASSERT_EQ(controllers[i].channels[0].intervals.size(), 1u);
    EXPECT_EQ(controllers[i].channels[0].intervals[0].position, i + 1);
  }
}

// Text that is not XML is refused as the version 2 import refuses it.
TEST(OstrelShow, RefusesTextThatIsNotXml) {
  // XML 1.0 allows neither character 1 nor character 2, whether written raw or as a reference. The
  // byte EB is refused because no encoding is declared and it does not form valid UTF-8 with the
  // letter after it.
  for (const char* bad : {"<s><AudioFile><Title>a\x01</Title></AudioFile></s>",
                          "<s><AudioFile><Title>No\xEBl</Title></AudioFile></s>",
                          "<s><AudioFile><Title>&#2;</Title></AudioFile></s>"}) {
    EXPECT_FALSE(OstrelShow::Parse(bad)) << bad;
  }
}

TEST(OstrelShow, MissingElementsAndBadNumbersFail) {
  auto controller = [](std::string body) {
    return "<s><AudioFile/><Controller>" + body + "</Controller></s>";
  };
  // Leaves the Channel element open; each case that uses it must add the closing tag.
  const std::string channel_head =
      "<ControllerID>1</ControllerID><ControllerName>X</ControllerName><Channel>";
  struct Case {
    const char* what;
    std::string xml;
    bool counting;  // fails already while counting channels
    int32_t number;
  };
  // Counting needs the id of a controller, so a bad id fails there already. Names and channel
  // contents matter only to ReadControllers, which wants a name even for the controller with id
  // -1, whose channels are skipped. The id 3000000000 is a proper number above 2147483647, hence
  // overflow and not type mismatch.
  const Case cases[] = {
      {"no ControllerID", controller("<ControllerName>X</ControllerName>"), true, kObjectNotSet},
      {"ControllerID not a number", controller("<ControllerID>one</ControllerID>"), true,
       velkin::err::kTypeMismatch},
      {"ControllerID overflows", controller("<ControllerID>3000000000</ControllerID>"), true,
       velkin::err::kOverflow},
      {"skipped controller without a name", controller("<ControllerID>-1</ControllerID>"), false,
       kObjectNotSet},
      {"no ChannelNumber",
       controller(channel_head + "<Name>a</Name><TrackColorName>Red</TrackColorName></Channel>"),
       false, kObjectNotSet},
      {"no TrackColorName",
       controller(channel_head + "<ChannelNumber>1</ChannelNumber><Name>a</Name></Channel>"), false,
       kObjectNotSet},
      {"interval without IntensityOut",
       controller(channel_head +
                  "<ChannelNumber>1</ChannelNumber><Name>a</Name><TrackColorName>Red"
                  "</TrackColorName><TimeInterval><PositionInSamples>0</PositionInSamples>"
                  "<Effect>9</Effect><IntensityIn>1</IntensityIn></TimeInterval></Channel>"),
       false, kObjectNotSet},
      {"position not a number",
       controller(channel_head +
                  "<ChannelNumber>1</ChannelNumber><Name>a</Name><TrackColorName>Red"
                  "</TrackColorName><TimeInterval><PositionInSamples>inf</PositionInSamples>"
                  "<Effect>1</Effect><IntensityIn>1</IntensityIn><IntensityOut>1</IntensityOut>"
                  "</TimeInterval></Channel>"),
       false, velkin::err::kTypeMismatch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto show = Parsed(c.xml);
    if (c.counting) {
      EXPECT_EQ(FailureNumber([&] { show->CountChannels(); }), c.number);
    } else {
      // Counting first proves that the fault lies in a part that CountChannels does not look at.
      EXPECT_NO_THROW(show->CountChannels());
      EXPECT_EQ(FailureNumber([&] { show->ReadControllers(); }), c.number);
    }
  }
  // A Title outside an AudioFile does not stand in for the missing element.
  EXPECT_EQ(FailureNumber([] { Parsed("<s><Title/></s>")->ReadAudio(); }), kObjectNotSet);
  // Only FilePath is missing here.
  EXPECT_EQ(
      FailureNumber([] { Parsed("<s><AudioFile><Title/><Artist/></AudioFile></s>")->ReadAudio(); }),
      kObjectNotSet);
}

TEST(OstrelShow, NumbersAreDecimalTextOnly) {
  struct Case {
    const char* text;
    std::optional<double> value;
  };
  // Blanks around the number and a leading plus are accepted. Unreadable text gives an empty
  // optional, not an exception, and text left over after the digits, as in "12abc", spoils the
  // whole number.
  const Case cases[] = {{" 12 ", 12},
                        {"+7", 7},
                        {"-0.5", -0.5},
                        {"1e3", 1000},
                        {".5", 0.5},
                        {"", std::nullopt},
                        {"-", std::nullopt},
                        {"nan", std::nullopt},
                        {"inf", std::nullopt},
                        {"1,5", std::nullopt},
                        {"0x10", std::nullopt},
                        {"12abc", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(ParseNumber(c.text), c.value) << c.text;
}

TEST(OstrelTables, ColoursAreExactNamesAsRgbValues) {
  struct Case {
    const char* name;
    int32_t value;
  };
  // Red sits in the lowest byte and blue in the highest: LightCoral, F08080 in web notation, is
  // 0x8080F0. Names must match in letter case, spelling and blanks.
  const Case cases[] = {
      {"Red", 0x0000FF},
      {"red", kUnknownColor},
      {"Lime", 0x00FF00},
      {"Blue", 0xFF0000},
      {"LightCoral", 0x8080F0},
      {"Transparent", 0xFFFFFF},
      {"White", 0xFFFFFF},
      {"DarkSeaGreen", 0x8BBC8F},
      {"DarkGray", 0xA9A9A9},
      {"DarkGrey", kUnknownColor},
      {"SlateGrey", kUnknownColor},
      {"Firebrick", 0x2222B2},
      {"FireBrick", kUnknownColor},
      {"YellowGreen", 0x32CD9A},
      {"AliceBlue", 0xFFF8F0},
      {"", kUnknownColor},
      {"Red ", kUnknownColor},
  };
  for (const Case& c : cases) EXPECT_EQ(ColorFromName(c.name), c.value) << c.name;
}

TEST(OstrelTables, DeviceTypesByNamePrefixAndCommandsByEffect) {
  // "PL8" and "PL16" count as prefixes, so text may follow them. A name that matches no prefix,
  // such as the shorter "PL1", another letter case or the empty name, falls back to 1.
  EXPECT_EQ(DeviceTypeFromControllerName("PL8"), 5);
  EXPECT_EQ(DeviceTypeFromControllerName("PL16 garage"), 6);
  EXPECT_EQ(DeviceTypeFromControllerName("pl16 garage"), 1);
  EXPECT_EQ(DeviceTypeFromControllerName("QB16-1"), 7);
  EXPECT_EQ(DeviceTypeFromControllerName("PL1"), 1);
  EXPECT_EQ(DeviceTypeFromControllerName(""), 1);
  // Indexed by effect code. Codes 0 and 7 give 0, as does the negative code checked after the
  // loop.
  const int32_t commands[] = {0, 34, 34, 33, 33, 36, 37, 0};
  for (int32_t effect = 0; effect < 8; ++effect) {
    EXPECT_EQ(CommandForEffectCode(effect), commands[effect]) << effect;
  }
  EXPECT_EQ(CommandForEffectCode(-1), 0);
}

TEST(OstrelShow, DeeplyNestedElementsNeedNoDeepStack) {
  std::string xml = "<s><AudioFile><Title>";
  // A parser, text reader or destructor that called itself once per level would need 200000 nested
  // calls. The title must still be gathered from the innermost element, and the show is also freed
  // within this test.
  for (int i = 0; i < 200000; ++i) xml += "<b>";
  xml += "deep";
  for (int i = 0; i < 200000; ++i) xml += "</b>";
  xml +=
      "</Title><Artist>A</Artist><FilePath>F</FilePath></AudioFile><Controller>"
      "<ControllerID>1</ControllerID><ControllerName>X</ControllerName></Controller></s>";
  const auto show = OstrelShow::Parse(xml);
  ASSERT_TRUE(show);
  EXPECT_EQ(show->ReadAudio().title, "deep");
  EXPECT_EQ(show->CountChannels(), 0);
}

}  // namespace
