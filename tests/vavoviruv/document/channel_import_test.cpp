/*
 * Checks that a channel set-up taken from one sequence into another lands on the right rows and
 * addresses, with the destination keeping its own events. Most tests fill a destination and a
 * source through AddChannels, run ImportChannelSetup with one way of matching, then read the
 * result back through At and Names. Moves onto taken addresses rest on NextFreeAddress, which has
 * a table of its own here. Channel rows count from 1, event and drawing rows from 0. The last test
 * also sends the result through the channel check, a save and a load.
 */
#include "vavoviruv/document/channel_import.h"
#include "vavoviruv/document/channel_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/app/app_paths.h"

namespace {

namespace doc = vavoviruv::document;
using doc::Address;
using doc::ImportMatch;
using VelkinData3::File;

// Type and colour default to 0, so a test spells them out only where they decide the outcome.
struct Ch {
  std::string name;
  Address at;
  int32_t type = 0;
  int32_t colour = 0;
};

// Appends each channel after the last row, so list order becomes row order. A failed ASSERT leaves
// only this helper, not the calling test, which then goes on with fewer channels.
void AddChannels(File& f, const std::vector<Ch>& chans) {
  for (const Ch& c : chans) {
    const int32_t row = f.Channels()->Add(c.at.network, c.at.device, c.at.channel, c.name,
                                          f.Channels()->GetBounds() + 1);
    ASSERT_GE(row, 1) << c.name;
    f.Channels()->SetDeviceType(row, c.type);
    f.Channels()->SetColor(row, c.colour);
  }
}

// A name that is not there gives -1/-1/-1, so a comparison with a real address fails, and a test
// can also expect this value to show that a channel was never added.
Address At(const File& f, const std::string& name) {
  const auto& ch = *f.Channels();
  const int32_t r = ch.FindName(name);
  if (r < 0) return {-1, -1, -1};
  return {ch.Network(r), ch.Device(r), ch.Channel(r)};
}

std::vector<std::string> Names(const File& f) {
  std::vector<std::string> out;
  for (int32_t r = 1; r <= f.Channels()->GetBounds(); ++r) out.push_back(f.Channels()->Name(r));
  return out;
}

// The pair already shares 1/1/1, so nothing moves. Type goes from 0 to 3, the colour is replaced,
// and the drawing, which only the source has, is copied with its values.
TEST(ChannelImportTest, ByNameSameAddressTakesPropertiesAndKeepsEvents) {
  File dest, source;
  AddChannels(dest, {{"A", {1, 1, 1}, 0, 0x0000FF}});
  dest.Events()->Add(1, 1, 1, 500, false);
  AddChannels(source, {{"A", {1, 1, 1}, 3, 0x00FF00}});
  source.Channels()->SetSetting(1, 7, 77);
  const int32_t drawing = source.DrawObjects()->Add(1, 1, 1);
  source.DrawObjects()->SetX1(drawing, 10);
  source.DrawObjects()->SetAspect(drawing, 1.5);

  doc::ImportChannelSetup(dest, source, ImportMatch::kByName);
  EXPECT_EQ(At(dest, "A"), (Address{1, 1, 1}));
  EXPECT_EQ(dest.Channels()->Color(1), 0x00FF00);
  EXPECT_EQ(dest.Channels()->DeviceType(1), 3);
  EXPECT_EQ(dest.Channels()->Setting(1, 7), 77);
  EXPECT_EQ(dest.Events()->FindBegin(1, 1, 1), 0);  // its own event stays
  const int32_t d = dest.DrawObjects()->FindBegin(1, 1, 1);
  ASSERT_GE(d, 0);
  EXPECT_EQ(dest.DrawObjects()->X1(d), 10);
  EXPECT_DOUBLE_EQ(dest.DrawObjects()->Aspect(d), 1.5);
  EXPECT_TRUE(dest.AutoRefresh);
}

// A has to go to 1/1/2, which B holds, and B has no partner in the source. The samples 700 and 900
// mark whose events are whose after the swap. B cannot take 1/1/1, although A has just left it,
// because device 1 then holds type 4.
TEST(ChannelImportTest, ByNameParksTheHolderAndResolvesItToItsOwnDeviceType) {
  File dest, source;
  AddChannels(dest, {{"A", {1, 1, 1}, 4}, {"B", {1, 1, 2}, 2}, {"C", {1, 2, 1}, 2}});
  dest.Events()->Add(1, 1, 1, 700, false);  // A's event
  dest.Events()->Add(1, 1, 2, 900, false);  // B's event
  AddChannels(source, {{"A", {1, 1, 2}, 4}});
  const auto result = doc::ImportChannelSetup(dest, source, ImportMatch::kByName);
  EXPECT_TRUE(result.not_placed.empty());
  EXPECT_EQ(At(dest, "A"), (Address{1, 1, 2}));
  EXPECT_GE(dest.Events()->FindBegin(1, 1, 2), 0);
  EXPECT_EQ(dest.Events()->SampleNumber(dest.Events()->FindBegin(1, 1, 2)), 700);
  // B went to 33/1/2, then to the first free address on network 1 of a device that is empty
  // or holds type 2: device 1 holds type 4 (A), device 2 holds C of type 2.
  EXPECT_EQ(At(dest, "B"), (Address{1, 2, 2}));
  EXPECT_EQ(dest.Events()->SampleNumber(dest.Events()->FindBegin(1, 2, 2)), 900);
}

// The search starts on the device after the given one: from 1/3/0 the empty device 3 is passed
// over, device 4 is full, and the answer is 1/5/1. Hence a start on device 0 is needed to have
// device 1 considered.
TEST(NextFreeAddressTest, Table) {
  File f;
  // Network 1: device 1 full of type 2 (8 circuits), device 2 holds type 0 on circuit 1.
  for (int32_t c = 1; c <= 8; ++c) AddChannels(f, {{"d1c" + std::to_string(c), {1, 1, c}, 2}});
  AddChannels(f, {{"d2c1", {1, 2, 1}, 0}});
  // Eight channels fill device 4 for type 5. If circuits 9 to 16 were allowed for that type, the
  // third case would give 1/4/9.
  for (int32_t c = 1; c <= 8; ++c) AddChannels(f, {{"d4c" + std::to_string(c), {1, 4, c}, 5}});
  struct Case {
    const char* name;
    Address from;
    int32_t type;
    bool found;
    Address expected;
  } cases[] = {
      {"type 2 skips the full device and the other type's device", {1, 0, 0}, 2, true, {1, 3, 1}},
      {"type 0 joins device 2", {1, 0, 0}, 0, true, {1, 2, 2}},
      {"type 5 never uses circuits past 8", {1, 3, 0}, 5, true, {1, 5, 1}},
      {"the last network's last device", {32, 239, 0}, 0, true, {32, 240, 1}},
  };
  for (const Case& c : cases) {
    // The address is both input and result, so each case works on a copy.
    Address a = c.from;
    EXPECT_EQ(doc::NextFreeAddress(f, a, c.type), c.found) << c.name;
    EXPECT_EQ(a, c.expected) << c.name;
  }
  // Nothing past network 32: a full last device leaves the address as it was.
  File full;
  // Type 0 uses 16 circuits, so all of them must be taken before device 240 counts as full.
  for (int32_t c = 1; c <= 16; ++c) AddChannels(full, {{"x" + std::to_string(c), {32, 240, c}, 0}});
  Address a{32, 239, 0};
  EXPECT_FALSE(doc::NextFreeAddress(full, a, 0));
  EXPECT_EQ(a, (Address{32, 239, 0}));
}

// Old has no partner in the source but keeps its address; it is the incoming channel that gives
// way. Both are type 2, so New may share device 1 and gets circuit 2.
TEST(ChannelImportTest, ByNameNewChannelOnATakenAddressGoesToTheNextFreeOne) {
  File dest, source;
  AddChannels(dest, {{"Old", {1, 1, 1}, 2}});
  AddChannels(source, {{"New", {1, 1, 1}, 2}});
  doc::ImportChannelSetup(dest, source, ImportMatch::kByName);
  EXPECT_EQ(At(dest, "New"), (Address{1, 1, 2}));
  EXPECT_EQ(Names(dest), (std::vector<std::string>{"New", "Old"}));  // source order first
}

// Pairs that already agree in name and address still come out with a numbered name. A long name is
// cut first: 45 letters become 40, and the suffix brings it to 44.
TEST(ChannelImportTest, ByAddressRenamesIdenticalSetUps) {
  File dest, source;
  const std::string long_name(45, 'L');
  AddChannels(dest, {{"A", {1, 1, 1}}, {long_name, {1, 1, 2}}});
  AddChannels(source, {{"A", {1, 1, 1}}, {long_name, {1, 1, 2}}});
  doc::ImportChannelSetup(dest, source, ImportMatch::kByAddress);
  EXPECT_EQ(Names(dest), (std::vector<std::string>{"A (2)", long_name.substr(0, 40) + " (2)"}));
}

// Tree pairs by name and moves from circuit 5 to 1. Roof finds no such name, so it takes over the
// row at 1/1/2 and Other's name disappears. Star matches neither way and is added as a new
// channel.
TEST(ChannelImportTest, ByNameThenAddressAppendsTheRestAtTheirAddresses) {
  File dest, source;
  AddChannels(dest, {{"Tree", {1, 1, 5}}, {"Other", {1, 1, 2}}});
  AddChannels(source, {{"Roof", {1, 1, 2}}, {"Tree", {1, 1, 1}}, {"Star", {2, 1, 1}}});
  doc::ImportChannelSetup(dest, source, ImportMatch::kByNameThenAddress);
  EXPECT_EQ(At(dest, "Tree"), (Address{1, 1, 1}));
  EXPECT_EQ(At(dest, "Roof"), (Address{1, 1, 2}));  // paired by address with "Other"
  EXPECT_EQ(At(dest, "Star"), (Address{2, 1, 1}));
  EXPECT_EQ(Names(dest), (std::vector<std::string>{"Roof", "Tree", "Star"}));
}

TEST(ChannelImportTest, SecondSourceChannelOfOneNameIsDropped) {
  File dest, source;
  AddChannels(source, {{"Twin", {1, 1, 1}}});
  // The data model refuses a second channel of one name; a foreign file may still hold one.
  source.Channels()->Add(1, 1, 2, "Twin2", 2);
  // SetName lets the duplicate through where Add would not, which is what this test depends on.
  // The lower row wins, so Twin ends on circuit 1, not 2.
  source.Channels()->SetName(2, "Twin");
  doc::ImportChannelSetup(dest, source, ImportMatch::kByName);
  EXPECT_EQ(Names(dest), (std::vector<std::string>{"Twin"}));
  EXPECT_EQ(At(dest, "Twin"), (Address{1, 1, 1}));
}

// 240 devices of 16 circuits put 3840 channels on network 32. Mover pushes Holder off 32/1/2, and
// parking adds 32 to the network, giving 64. Lower networks have room, yet the search only goes
// forward, so neither Holder nor Extra finds a place.
TEST(ChannelImportTest, NoAddressLeftLeavesAParkedChannelParkedAndNamesIt) {
  File dest, source;
  dest.AutoRefresh = false;  // thousands of channels: no bookmark rebuild after each
  for (int32_t d = 1; d <= 240; ++d) {
    for (int32_t c = 1; c <= 16; ++c) {
      dest.Channels()->Add(32, d, c, "n" + std::to_string(d) + "c" + std::to_string(c),
                           dest.Channels()->GetBounds() + 1);
    }
  }
  dest.Channels()->SetName(dest.Channels()->Find(32, 1, 2), "Holder");
  dest.Channels()->Add(1, 1, 1, "Mover", dest.Channels()->GetBounds() + 1);
  AddChannels(source, {{"Mover", {32, 1, 2}}, {"Extra", {32, 1, 1}}});
  const auto result = doc::ImportChannelSetup(dest, source, ImportMatch::kByName);
  EXPECT_EQ(At(dest, "Mover"), (Address{32, 1, 2}));
  EXPECT_EQ(At(dest, "Holder"), (Address{64, 1, 2}));  // still parked, never on network 0
  EXPECT_EQ(At(dest, "Extra"), (Address{-1, -1, -1}));
  // The list covers two outcomes: Extra was not added at all, while Holder is still in the file at
  // its parked address.
  EXPECT_EQ(result.not_placed, (std::vector<std::string>{"Extra", "Holder"}));
}

TEST(ChannelImportTest, SavedAfterImportReloadsWithTheSetUpAndItsOwnEvents) {
  File dest, source;
  AddChannels(dest, {{"Tree", {1, 1, 1}, 0, 1}});
  dest.Length = 88200;
  const int32_t own = dest.Events()->Add(1, 1, 1, 1234, false);
  // A ramp from 240 to 1 under command 34 cannot be mistaken for the 33/240/240 events that the
  // channel check adds.
  dest.Events()->SetCommand(own, 34);
  dest.Events()->SetStartIntensity(own, 240);
  dest.Events()->SetEndIntensity(own, 1);
  AddChannels(source, {{"Tree", {1, 1, 3}, 0, 0xABCDEF}, {"Roof", {1, 1, 4}}});
  source.Events()->Add(1, 1, 4, 999, false);  // the source's events are not taken
  doc::ImportChannelSetup(dest, source, ImportMatch::kByName);
  // The event was added on circuit 1; finding one on circuit 3 before the channel check runs shows
  // that it moved, since the check would add events there anyway.
  ASSERT_GE(dest.Events()->FindBegin(1, 1, 3), 0);
  doc::CheckFixChannels(dest);
  dest.Version = 1.1;
  const std::string path = (velkin::app::ProgramFolder() / "imported.qvs").string();
  dest.Save(path, VelkinData3::FileTypeQVS);
  File back;
  back.Load(path, VelkinData3::FileTypeQVS);
  EXPECT_EQ(Names(back), (std::vector<std::string>{"Tree", "Roof"}));
  EXPECT_EQ(back.Channels()->Color(1), 0xABCDEF);
  // Tree's own ramp moved with it to the source's address.
  bool ramp = false;
  // The whole table is searched because the channel check adds rows around the ramp, so its index
  // is not fixed. Comparing the circuit is enough, as both channels are on network 1, device 1.
  for (int32_t i = 0; i <= back.Events()->GetBounds(); ++i) {
    ramp = ramp || (back.Events()->Channel(i) == 3 && back.Events()->SampleNumber(i) == 1234 &&
                    back.Events()->Command(i) == 34);
  }
  EXPECT_TRUE(ramp);
  // Roof has only the default events the channel check gave it, not the source's.
  for (int32_t i = 0; i <= back.Events()->GetBounds(); ++i) {
    if (back.Events()->Channel(i) == 4) {
      EXPECT_NE(back.Events()->SampleNumber(i), 999);
    }
  }
}

}  // namespace
