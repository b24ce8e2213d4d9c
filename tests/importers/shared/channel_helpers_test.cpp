#include <gtest/gtest.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "data_model/channels.h"
#include "importers/shared/channel_addresses.h"
#include "importers/shared/channel_names.h"

namespace velkin::importers {
namespace {

using VelkinData3::Channels;

void AddNamed(Channels& ch, const std::vector<std::string>& names) {
  int32_t c = 1;
  for (const auto& n : names) ASSERT_GE(ch.Add(5, 1, c++, n, ch.GetBounds() + 1), 0) << n;
}

TEST(UniqueChannelName, GivesTheFirstFreeName) {
  struct Case {
    std::vector<std::string> existing;
    std::string name;
    std::string expected;
  };
  const Case cases[] = {
      {{"Flood", "Flood (2)"}, "Flood", "Flood (3)"},
      {{}, "", "Unknown"},
      {{}, "   ", "Unknown"},
      {{"Unknown"}, "   ", "Unknown (2)"},
      {{}, " Arch ", " Arch "},            // free: kept as given, blanks included
      {{"Arch"}, " Arch ", " Arch  (2)"},  // the table would store it as "Arch"
      {{"Flood (2)"}, "Flood", "Flood"},
      {{"Tree", "Tree (2)", "Tree (3)", "Tree (5)"}, "Tree", "Tree (4)"},
  };
  for (const auto& c : cases) {
    Channels ch;
    AddNamed(ch, c.existing);
    EXPECT_EQ(UniqueChannelName(ch, c.name), c.expected) << "'" << c.name << "'";
  }
}

// Remembering where each name's search ended gives the names a fresh search gives, through
// repeats, names that are another's suffixed form, blanks and names taken in between.
TEST(UniqueChannelName, RememberedSearchesGiveTheSameNames) {
  const std::vector<std::string> names = {"Arch", "Arch", "Arch (2)", "Arch", "", "Unknown", "",
                                          "Tree (2)", "Tree", "Tree", "Tree", "Arch (4)", "Arch"};
  Channels remembered, fresh;
  std::unordered_map<std::string, int32_t> next;
  int32_t c = 1;
  for (const auto& n : names) {
    const std::string with_memo = UniqueChannelName(remembered, n, &next);
    EXPECT_EQ(with_memo, UniqueChannelName(fresh, n)) << "'" << n << "'";
    ASSERT_GE(remembered.Add(1, 1, c, with_memo, remembered.GetBounds() + 1), 0);
    ASSERT_GE(fresh.Add(1, 1, c++, with_memo, fresh.GetBounds() + 1), 0);
  }
}

TEST(UniqueChannelName, LongNamesEndAndAreAccepted) {
  // Beyond the stored length every plain " (k)" suffix would be cut off again.
  const std::string long_name(150, 'x');
  Channels ch;
  std::vector<std::string> given;
  for (int32_t i = 0; i < 12; ++i) {
    const std::string name = UniqueChannelName(ch, long_name);
    given.push_back(name);
    ASSERT_GE(ch.Add(1, 1, i + 1, name, ch.GetBounds() + 1), 0) << name;
  }
  EXPECT_EQ(given[0], long_name);
  EXPECT_EQ(given[1], std::string(96, 'x') + " (2)");
  EXPECT_EQ(given[11], std::string(95, 'x') + " (12)");
  // A character outside the basic plane at the cut is dropped whole, never split.
  const std::string faces = std::string(95, 'a') + "\xf0\x9f\x98\x80\xf0\x9f\x98\x80";
  ASSERT_GE(ch.Add(1, 2, 1, faces, ch.GetBounds() + 1), 0);
  EXPECT_EQ(UniqueChannelName(ch, faces), std::string(95, 'a') + " (2)");
}

TEST(UniqueChannelName, RememberedSuffixesGiveTheSameNames) {
  Channels plain, cached;
  std::unordered_map<std::string, int32_t> memory;
  const char* names[] = {"A", "", "A", "B", "", "A", "A (2)", "A", " "};
  int32_t c = 1;
  for (const char* n : names) {
    const std::string p = UniqueChannelName(plain, n);
    const std::string q = UniqueChannelName(cached, n, &memory);
    EXPECT_EQ(p, q) << n;
    plain.Add(1, 1, c, p, plain.GetBounds() + 1);
    cached.Add(1, 1, c++, q, cached.GetBounds() + 1);
  }
}

TEST(NextFreeAddress, FindsTheFirstFreeAddressDeviceByDevice) {
  Channels ch;
  int32_t d = 0, c = 0;
  ASSERT_TRUE(NextFreeAddress(ch, d, c));
  EXPECT_EQ(d, 1);
  EXPECT_EQ(c, 1);

  for (int32_t k = 1; k <= 16; ++k) ch.Add(1, 1, k, "d1c" + std::to_string(k), k);
  ch.Add(1, 2, 1, "d2c1", 17);
  ch.Add(2, 2, 2, "other network", 18);  // only network 1 counts
  ASSERT_TRUE(NextFreeAddress(ch, d, c));
  EXPECT_EQ(d, 2);
  EXPECT_EQ(c, 2);

  // A scan start skips what is known to be held and moves to the result.
  int32_t scan = 0;
  ASSERT_TRUE(NextFreeAddress(ch, d, c, &scan));
  EXPECT_EQ(scan, 17);
}

TEST(NextFreeAddress, LeavesTheArgumentsWhenNetworkOneIsFull) {
  Channels ch;
  for (int32_t dev = 1; dev <= 240; ++dev) {
    for (int32_t k = 1; k <= 16; ++k) {
      ch.Add(1, dev, k, std::to_string(dev) + "." + std::to_string(k), ch.GetBounds() + 1);
    }
  }
  int32_t d = 77, c = 99;
  EXPECT_FALSE(NextFreeAddress(ch, d, c));
  EXPECT_EQ(d, 77);
  EXPECT_EQ(c, 99);
}

}  // namespace
}  // namespace velkin::importers
