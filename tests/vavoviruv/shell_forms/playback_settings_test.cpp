/*
 * Checks the conversions between stored playback settings and the texts of the dialog's lists,
 * without opening a dialog. ListTextsFromSettings() turns settings into texts to look up,
 * SelectListEntry() finds the entry for such a text, and StoreListTexts() turns the selected
 * entries back into settings. The two directions have to agree, or opening the dialog and pressing
 * Done would alter settings that are in the lists.
 */
#include "vavoviruv/shell_forms/playback_settings.h"

#include <gtest/gtest.h>

namespace vavoviruv {
namespace {

TEST(SelectListEntry, MatchesWholeTextOrValueAndBlankElseTheLastEntry) {
  const auto offsets = FrameOffsetEntries();
  const auto resolutions = ResolutionEntries();
  const auto fps = FpsEntries();
  const auto sizes = FrameSizeEntries();
  struct Case {
    // A reference, so the lists are kept in local variables that outlive the cases.
    const std::vector<std::string>& list;
    const char* value;
    const char* selected;
  } cases[] = {
      {offsets, "-1", "-1"},  // not "-15", which starts with "-1" but goes on with a digit
      {offsets, "1", "1"},    // not "15"
      {offsets, "-15", "-15"},
      {resolutions, "640x480", "640x480 (4:3)"},
      {resolutions, "1280x720", "1280x720 (16:9)"},
      {resolutions, "640x48", "1920x1200 (16:10)"},  // a prefix without the blank is no match
      {fps, "29", "60"},
      {sizes, "1000", "3072"},
      {sizes, "", "3072"},
  };
  for (const Case& c : cases) {
    const int32_t i = SelectListEntry(c.list, c.value);
    // Stops before a negative index could be used on the list.
    ASSERT_GE(i, 0) << c.value;
    EXPECT_EQ(c.list[i], c.selected) << c.value;
  }
  // An empty list has no last entry to fall back on.
  EXPECT_EQ(SelectListEntry({}, "1"), -1);
}

TEST(PlaybackSettingsLists, TheStoredSettingsGiveTheTextsLookedUp) {
  AppParameters p;
  p.LightsFrameSize = 1280;
  p.LightsFrameComp = -3;
  p.MonitorPlaybackWidth = 640;
  p.MonitorPlaybackHeight = 480;
  p.MonitorFrameSize = 3000;  // 29 frames per second
  ListTexts t = ListTextsFromSettings(p);
  EXPECT_EQ(t.frame_size, "1280");
  EXPECT_EQ(t.frame_offset, "-3");
  EXPECT_EQ(t.resolution, "640x480");
  EXPECT_EQ(t.fps, "29");

  p.MonitorFrameSize = 0;  // read as 30 frames per second, not a division by zero
  EXPECT_EQ(ListTextsFromSettings(p).fps, "30");
}

// Done reads every entry of every list back into the settings.
TEST(PlaybackSettingsLists, EveryEntryParsesBackOnDone) {
  // Every field starts with a valid entry, so each loop varies just one of them.
  const ListTexts base{"1280", "0", "640x480 (4:3)", "30"};
  for (const std::string& e : FrameSizeEntries()) {
    AppParameters p;
    ListTexts t = base;
    t.frame_size = e;
    StoreListTexts(t, p);
    EXPECT_EQ(std::to_string(p.LightsFrameSize), e);
  }
  for (const std::string& e : FrameOffsetEntries()) {
    AppParameters p;
    ListTexts t = base;
    t.frame_offset = e;
    StoreListTexts(t, p);
    EXPECT_EQ(std::to_string(p.LightsFrameComp), e);
  }
  // In the order of FpsEntries(): each value times its rate is 88200, from the slowest rate down
  // to 60 x 1470.
  const int32_t frames[] = {5880, 4410, 3528, 2940, 2205, 1764, 1470};
  const auto fps = FpsEntries();
  // The loop indexes both lists together, so it must not start with unequal lengths.
  ASSERT_EQ(fps.size(), std::size(frames));
  for (size_t i = 0; i < fps.size(); ++i) {
    AppParameters p;
    ListTexts t = base;
    t.fps = fps[i];
    StoreListTexts(t, p);
    EXPECT_EQ(p.MonitorFrameSize, frames[i]) << fps[i];
  }
  for (const std::string& e : ResolutionEntries()) {
    AppParameters p;
    ListTexts t = base;
    t.resolution = e;
    StoreListTexts(t, p);
    // The pair read back selects the same entry again.
    const std::string stored =
        std::to_string(p.MonitorPlaybackWidth) + "x" + std::to_string(p.MonitorPlaybackHeight);
    EXPECT_EQ(e.substr(0, e.find(' ')), stored);
    // "640x480" is stored without its ratio, and the blank after it in the entry is what lets it
    // match again.
    EXPECT_EQ(ResolutionEntries()[SelectListEntry(ResolutionEntries(), stored)], e);
  }
}

TEST(PlaybackSettingsLists, ATextThatIsNoRateKeepsThePreviewFrameSize) {
  AppParameters p;
  p.MonitorFrameSize = 2205;
  // The empty rate leaves 2205 alone, while the other texts are still stored.
  StoreListTexts({"512", "0", "320x240 (4:3)", ""}, p);
  EXPECT_EQ(p.MonitorFrameSize, 2205);
  EXPECT_EQ(p.MonitorPlaybackWidth, 320);
  EXPECT_EQ(p.MonitorPlaybackHeight, 240);
}

// A leading blank and a sign are accepted, and reading stops at the first character that is not a
// digit: "1920x1200" gives 1920. Without digits the result is 0, and a number too large stops at
// 2147483647.
TEST(LeadingNumber, ReadsTheNumberATextStartsWith) {
  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {{"1470", 1470}, {"-15", -15}, {" 640", 640}, {"1920x1200", 1920},
               {"", 0},        {"x", 0},     {"+7", 7},     {"99999999999", 2147483647}};
  for (const Case& c : cases) EXPECT_EQ(LeadingNumber(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace vavoviruv
