#include "data_model/channels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <utility>
#include <vector>
#include <string>

#include "platform/base/text_codec.h"
#include "tests/data_model/collections/refresh_counter.h"

namespace VelkinData3 {
namespace {

using velkin::test::RefreshCounter;

// Rows 1..n at addresses 1,1,r named "Ch r".
void AddChannels(Channels& ch, int n) {
  for (int r = 1; r <= n; ++r) ASSERT_EQ(ch.Add(1, 1, r, "Ch " + std::to_string(r), r), r);
}

// Gives a row a distinct type, colour and all 256 settings derived from a seed.
void Decorate(Channels& ch, int row, int seed) {
  ch.SetDeviceType(row, seed);
  ch.SetColor(row, 0x010203 * seed);
  for (int s = 0; s < Channels::kSettingCount; ++s) ch.SetSetting(row, s, seed * 1000 + s);
}

void ExpectDecorated(const Channels& ch, int row, int seed) {
  EXPECT_EQ(ch.DeviceType(row), seed);
  EXPECT_EQ(ch.Color(row), 0x010203 * seed);
  for (int s = 0; s < Channels::kSettingCount; ++s) {
    ASSERT_EQ(ch.Setting(row, s), seed * 1000 + s) << "setting " << s;
  }
}

TEST(Channels, NewTableHoldsOnlyTheReservedChannel) {
  Channels ch;
  EXPECT_EQ(ch.GetBounds(), 0);
  EXPECT_EQ(ch.Name(0), "[Reserved Channel]");
  EXPECT_EQ(ch.Find(0, 0, 0), 0);
  EXPECT_EQ(ch.Network(1), 0);
  EXPECT_EQ(ch.Name(-1), "");
}

TEST(Channels, InsertAndRemoveKeepFindInStep) {
  Channels ch;
  AddChannels(ch, 4);
  RefreshCounter refresh(ch.Refresh);
  ASSERT_EQ(ch.Add(2, 0, 0, "New", 2), 2);
  EXPECT_EQ(refresh.Take(), 1);
  EXPECT_EQ(ch.Find(1, 1, 1), 1);
  EXPECT_EQ(ch.Find(2, 0, 0), 2);
  EXPECT_EQ(ch.Find(1, 1, 2), 3);
  EXPECT_EQ(ch.Find(1, 1, 3), 4);
  EXPECT_EQ(ch.Find(1, 1, 4), 5);
  EXPECT_EQ(ch.Name(3), "Ch 2");

  ch.Remove(1);
  EXPECT_EQ(refresh.Take(), 1);
  EXPECT_EQ(ch.Find(1, 1, 1), -1);
  EXPECT_EQ(ch.Find(2, 0, 0), 1);
  EXPECT_EQ(ch.Find(1, 1, 4), 4);
  EXPECT_EQ(ch.GetBounds(), 4);

  for (int bad : {-1, 5}) ch.Remove(bad);
  EXPECT_EQ(ch.GetBounds(), 4);
  EXPECT_EQ(refresh.Take(), 0);
}

TEST(Channels, AddRefusesDuplicatesAndClampsTheIndex) {
  struct Case {
    const char* what;
    int n, d, c;
    std::string name;
    int insert_at;
    int expected;
  };
  const Case cases[] = {
      {"same address", 1, 1, 2, "Other", 1, -1},
      {"same name", 9, 9, 9, "Ch 3", 1, -1},
      {"same name padded with blanks", 9, 9, 9, "  Ch 3 ", 1, -1},
      {"same first 100 characters", 9, 9, 9, std::string(100, 'L') + "tail", 1, -1},
      {"name differing in case", 9, 9, 9, "CH 3", 1, 1},
      {"index past the end appends", 9, 9, 9, "New", 1000, 6},
      {"negative index", 9, 9, 9, "New", -1, -1},
      {"address key too long for its column", -2000000000, -2000000000, -1, "New", 1, -1},
  };
  for (const auto& t : cases) {
    Channels ch;
    AddChannels(ch, 4);
    ASSERT_EQ(ch.Add(7, 7, 7, std::string(100, 'L'), 5), 5);
    const int bounds = ch.GetBounds();
    RefreshCounter refresh(ch.Refresh);
    EXPECT_EQ(ch.Add(t.n, t.d, t.c, t.name, t.insert_at), t.expected) << t.what;
    EXPECT_EQ(refresh.Take(), t.expected >= 0 ? 1 : 0) << t.what;
    EXPECT_EQ(ch.GetBounds(), bounds + (t.expected >= 0 ? 1 : 0)) << t.what;
  }
}

TEST(Channels, NamesAreTrimmedCutAndComparedExactly) {
  Channels ch;
  ASSERT_EQ(ch.Add(1, 1, 1, " Lead", 1), 1);
  EXPECT_EQ(ch.Name(1), "Lead");
  EXPECT_EQ(ch.FindName(" Lead"), -1);
  EXPECT_EQ(ch.FindName("Lead"), 1);
  EXPECT_EQ(ch.FindName("lead"), -1);

  ch.SetName(1, std::string(150, 'x'));
  EXPECT_EQ(ch.Name(1), std::string(100, 'x'));
  EXPECT_EQ(ch.FindName(std::string(130, 'x')), 1);
  ch.SetName(1, "Bäume ✓");
  EXPECT_EQ(ch.FindName("Bäume ✓"), 1);
}

// Names are stored as their first 100 UTF-16 units, blanks at both ends cut; FindName and
// HasName compare the first 100 units as given. Plain ASCII names take a shorter path than the
// others, so each kind of name is checked against that rule.
TEST(Channels, NameChecksFollowTheStoredTextForEveryKindOfName) {
  const std::string emoji = "\xF0\x9F\x98\x80";  // two UTF-16 units
  const std::string names[] = {
      "Lead",
      "  Pad  ",
      std::string(100, 'a') + "\xC3\xA9",  // ASCII up to the cut, then not
      std::string(99, 'b') + emoji,         // a pair across the cut
      std::string(98, 'c') + emoji + "tail",
      "B\xC3\xA4ume",
      "\xFF\xFE bad",
      std::string(120, 'd'),
      std::string(99, ' ') + "ef",
      "   ",
  };
  auto prefix = [](const std::string& name) {
    std::u16string u = velkin::text::Utf8ToUtf16(name);
    if (u.size() > 100) u.resize(u[99] >= 0xD800 && u[99] <= 0xDBFF ? 99 : 100);
    return u;
  };
  Channels ch;
  int32_t channel = 1;
  for (const std::string& name : names) {
    const std::u16string given = prefix(name);
    const size_t b = given.find_first_not_of(u' ');
    const std::u16string stored =
        b == std::u16string::npos ? u"" : given.substr(b, given.find_last_not_of(u' ') - b + 1);
    const int32_t row = ch.Add(1, 1, channel, name, ch.GetBounds() + 1);
    ASSERT_GE(row, 1) << name;
    EXPECT_EQ(ch.Name(row), velkin::text::Utf16ToUtf8(stored)) << name;
    EXPECT_EQ(ch.HasName(name), given == stored) << name;
    EXPECT_EQ(ch.FindName(name), given == stored ? row : -1) << name;
    EXPECT_EQ(ch.Add(1, 2, channel, name, ch.GetBounds() + 1), -1) << "a second " << name;
    ++channel;
  }
}

// A plain model of the name rules: a row holds the first 100 UTF-16 units of the name it was
// given (99 where the hundredth begins a pair), blanks at both ends cut; a name is looked for by
// those units as given, exactly.
namespace name_model {
std::u16string Given(const std::string& name) {
  std::u16string u = velkin::text::Utf8ToUtf16(name);
  if (u.size() > 100) u.resize(u[99] >= 0xD800 && u[99] <= 0xDBFF ? 99 : 100);
  return u;
}
std::u16string Stored(const std::string& name) {
  const std::u16string u = Given(name);
  const size_t b = u.find_first_not_of(u' ');
  return b == std::u16string::npos ? u"" : u.substr(b, u.find_last_not_of(u' ') - b + 1);
}
int32_t FirstRow(const std::vector<std::u16string>& rows, const std::u16string& name) {
  const auto it = std::find(rows.begin(), rows.end(), name);
  return it == rows.end() ? -1 : static_cast<int32_t>(it - rows.begin());
}
}  // namespace name_model

// Duplicate refusal, HasName and FindName against the model through renames that make names
// shared and then give them up, removals, undo, a clone, case, blanks, cut and non-ASCII names.
TEST(Channels, NameAnswersMatchAPlainModelThroughATableOfChanges) {
  using name_model::FirstRow;
  using name_model::Given;
  using name_model::Stored;
  enum Op { kAppend, kInsertFirst, kRename, kRemove, kSnapshot, kRestore, kClone };
  struct Step {
    Op op;
    int32_t row;
    std::string name;
  };
  const std::string emoji = "\xF0\x9F\x98\x80", emoji2 = "\xF0\x9F\x98\x81";
  const std::string baeume = "B\xC3\xA4ume \xE2\x9C\x93";
  const Step steps[] = {
      {kAppend, 0, "Lead"},
      {kAppend, 0, "lead"},    // another name: case counts
      {kAppend, 0, "Lead  "},  // refused: stored without its blanks
      {kAppend, 0, "  Pad  "},
      {kAppend, 0, std::string(100, 'a') + "tail"},
      {kAppend, 0, std::string(100, 'a') + "other"},  // refused: the same first 100
      {kAppend, 0, baeume},
      {kAppend, 0, std::string(99, 'b') + emoji},   // the pair across the cut is left out
      {kAppend, 0, std::string(99, 'b') + emoji2},  // refused: the same cut
      {kInsertFirst, 0, "First"},
      {kSnapshot, 0, ""},
      {kRename, 2, "Pad"},  // rows 2 and 4 share a name
      {kRemove, 2, ""},     // one goes, the other still holds it
      {kRename, 3, "Gone"},
      {kRename, 1, "  spaced  "},
      {kRename, 2, std::string(150, 'x')},
      {kRename, 4, baeume},  // shared, not ASCII
      {kClone, 0, ""},
      {kRename, 5, "Lead"},
      {kRemove, 4, ""},
      {kRename, 1, "spaced"},  // the same stored name again
      {kRestore, 0, ""},
      {kAppend, 0, "Pad"},  // refused: held again after the undo
      {kAppend, 0, "Gone"},
      {kRename, 1, "Same"},
      {kRename, 2, "Same"},
      {kRename, 3, "Same"},
      {kRemove, 1, ""},
      {kRemove, 1, ""},
      {kRemove, 1, ""},
      {kAppend, 0, "Same"},
  };
  std::vector<std::string> probes = {"LEAD", " Pad", "Pad ", "spaced", std::string(100, 'x'),
                                     std::string(99, 'b') + "\xED\xA0\xBD", "[Reserved Channel]"};
  for (const Step& s : steps) probes.push_back(s.name);

  auto ch = std::make_shared<Channels>();
  std::vector<std::u16string> model = {u"[Reserved Channel]"};
  std::shared_ptr<Channels> original;
  std::vector<std::u16string> original_model;
  std::pair<std::string, std::string> snapshot;
  std::vector<std::u16string> snapshot_model;
  int32_t next_channel = 1;

  auto expect_model = [&](const Channels& c, const std::vector<std::u16string>& m,
                          const std::string& where) {
    ASSERT_EQ(c.GetBounds() + 1, static_cast<int32_t>(m.size())) << where;
    for (size_t r = 0; r < m.size(); ++r) {
      ASSERT_EQ(c.Name(static_cast<int32_t>(r)), velkin::text::Utf16ToUtf8(m[r])) << where;
    }
    for (const std::string& probe : probes) {
      const int32_t row = FirstRow(m, Given(probe));
      EXPECT_EQ(c.HasName(probe), row >= 0) << where << ", " << probe;
      EXPECT_EQ(c.FindName(probe), row) << where << ", " << probe;
    }
  };

  for (size_t i = 0; i < std::size(steps); ++i) {
    const Step& s = steps[i];
    const std::string where = "step " + std::to_string(i) + " " + s.name;
    switch (s.op) {
      case kAppend:
      case kInsertFirst: {
        const bool taken = FirstRow(model, Stored(s.name)) >= 0;
        const int32_t at = s.op == kAppend ? ch->GetBounds() + 1 : 1;
        ASSERT_EQ(ch->Add(2, 0, next_channel++, s.name, at), taken ? -1 : at) << where;
        if (!taken) model.insert(model.begin() + at, Stored(s.name));
        break;
      }
      case kRename:
        ch->SetName(s.row, s.name);
        model[static_cast<size_t>(s.row)] = Stored(s.name);
        break;
      case kRemove:
        ch->Remove(s.row);
        model.erase(model.begin() + s.row);
        break;
      case kSnapshot:
        snapshot.first = ch->UndoData(snapshot.second);
        snapshot_model = model;
        break;
      case kRestore:
        ch->SetUndoData(snapshot.first, snapshot.second);
        model = snapshot_model;
        break;
      case kClone:
        original = ch;
        original_model = model;
        ch = ch->Clone();
        break;
    }
    expect_model(*ch, model, where);
  }
  ASSERT_TRUE(original);
  expect_model(*original, original_model, "the clone's original");
}

// A load or import adds thousands of channels at the end, into reserved room: every address
// is found, none that was not added, and the tables are those of adding without room reserved.
TEST(Channels, ManyAppendsFindEveryAddressAndGiveTheSameTables) {
  Channels reserved, plain;
  reserved.Reserve(3001);
  std::mt19937 rng(41);
  std::vector<std::array<int32_t, 3>> added;
  for (int i = 0; added.size() < 3000; ++i) {
    // Clustered and extreme addresses, some repeated (refused both times).
    const std::array<int32_t, 3> a = {static_cast<int32_t>(rng() % 3) - 1,
                                      i % 7 == 0 ? -2147483647 - 1 : static_cast<int32_t>(rng() % 64),
                                      static_cast<int32_t>(rng() % 64)};
    const std::string name = "P" + std::to_string(i);
    const int32_t row = reserved.Add(a[0], a[1], a[2], name, reserved.GetBounds() + 1);
    ASSERT_EQ(plain.Add(a[0], a[1], a[2], name, plain.GetBounds() + 1), row);
    if (row >= 0) added.push_back(a);
  }
  for (size_t r = 0; r < added.size(); ++r) {
    const auto& a = added[r];
    ASSERT_EQ(reserved.Find(a[0], a[1], a[2]), static_cast<int32_t>(r) + 1);
    ASSERT_EQ(reserved.Find(a[0], a[1], a[2] + 64), -1);
  }
  std::string lookup, plain_lookup;
  EXPECT_EQ(reserved.UndoData(lookup), plain.UndoData(plain_lookup));
  EXPECT_EQ(lookup, plain_lookup);
  for (size_t r = 0; r < added.size(); r += 97) {  // found the same way once merged
    EXPECT_EQ(reserved.Find(added[r][0], added[r][1], added[r][2]), static_cast<int32_t>(r) + 1);
  }
}

TEST(Channels, SettingNumbersOutsideTheRangeTouchNothing) {
  Channels ch;
  AddChannels(ch, 1);
  Decorate(ch, 1, 3);
  ch.SetSetting(1, -1, 77);
  ch.SetSetting(1, 256, 77);
  ExpectDecorated(ch, 1, 3);
  EXPECT_EQ(ch.Setting(1, -1), 0);
  EXPECT_EQ(ch.Setting(1, 256), 0);
  EXPECT_EQ(ch.Network(2), 0);
}

TEST(Channels, MoveLandsWhereTheListExpectsAndKeepsEverything) {
  struct Case {
    int src, dest, landed;
  };
  for (const Case t : {Case{2, 5, 4}, Case{5, 2, 2}, Case{1, 1, 1}, Case{3, 0, 0}}) {
    Channels ch;
    AddChannels(ch, 5);
    for (int r = 1; r <= 5; ++r) Decorate(ch, r, r);
    RefreshCounter refresh(ch.Refresh);
    ASSERT_EQ(ch.Move(t.src, t.dest), t.landed) << t.src << "->" << t.dest;
    EXPECT_EQ(refresh.Take(), 3);
    EXPECT_EQ(ch.Name(t.landed), "Ch " + std::to_string(t.src));
    EXPECT_EQ(ch.Find(1, 1, t.src), t.landed);
    ExpectDecorated(ch, t.landed, t.src);
    // Every other channel is still found at its row.
    for (int r = 0; r <= ch.GetBounds(); ++r) {
      EXPECT_EQ(ch.Find(ch.Network(r), ch.Device(r), ch.Channel(r)), r);
    }
  }
}

TEST(Channels, MoveOutsideTheTableChangesNothing) {
  Channels ch;
  AddChannels(ch, 5);
  RefreshCounter refresh(ch.Refresh);
  for (auto [src, dest] : {std::pair{2, 6}, {-1, 2}, {6, 1}, {2, -1}}) {
    EXPECT_EQ(ch.Move(src, dest), -1);
  }
  EXPECT_EQ(refresh.Take(), 0);
  for (int r = 1; r <= 5; ++r) EXPECT_EQ(ch.Find(1, 1, r), r);
}

TEST(Channels, MoveGroupReaddressesInPlaceButNeverOntoAnotherChannel) {
  Channels ch;
  AddChannels(ch, 3);
  Decorate(ch, 2, 8);
  RefreshCounter refresh(ch.Refresh);

  ch.MoveGroup(1, 1, 2, 4, 5, 6);
  EXPECT_GT(refresh.Take(), 0);
  EXPECT_EQ(ch.Find(1, 1, 2), -1);
  EXPECT_EQ(ch.Find(4, 5, 6), 2);
  EXPECT_EQ(ch.Name(2), "Ch 2");
  ExpectDecorated(ch, 2, 8);

  // Onto the address of channel 3: refused, both channels stay.
  ch.MoveGroup(4, 5, 6, 1, 1, 3);
  EXPECT_EQ(refresh.Take(), 0);
  EXPECT_EQ(ch.Find(4, 5, 6), 2);
  EXPECT_EQ(ch.Find(1, 1, 3), 3);
  EXPECT_EQ(ch.GetBounds(), 3);
  ExpectDecorated(ch, 2, 8);

  ch.MoveGroup(9, 9, 9, 8, 8, 8);  // no such channel
  EXPECT_EQ(refresh.Take(), 0);
}

TEST(Channels, UndoSnapshotRestoresRowsLookupAndEveryByteValue) {
  Channels ch;
  AddChannels(ch, 3);
  // Names whose UTF-16 units cover every byte value 0x00..0xFF in both bytes of a unit.
  std::u16string all;
  for (char16_t u = 1; u < 0x100; ++u) all += static_cast<char16_t>(u == u' ' ? 0x100 : u);
  ch.SetName(1, velkin::text::Utf16ToUtf8(all.substr(0, 100)));
  ch.SetName(2, velkin::text::Utf16ToUtf8(all.substr(100, 100)));
  ch.SetName(3, velkin::text::Utf16ToUtf8(all.substr(200) + u"\u01fe\u7f80"));
  Decorate(ch, 3, 255);

  std::string lookup;
  const std::string data = ch.UndoData(lookup);
  std::array<bool, 256> seen{};
  for (unsigned char b : data) seen[b] = true;
  for (int b = 0; b < 256; ++b) ASSERT_TRUE(seen[b]) << "byte " << b;
  const std::string name1 = ch.Name(1);

  ch.Move(1, 3);
  ch.Remove(1);
  ch.Add(7, 7, 7, "Later", 1);
  ch.SetName(2, "changed");

  RefreshCounter refresh(ch.Refresh);
  ch.SetUndoData(data, lookup);
  EXPECT_EQ(refresh.Take(), 1);
  std::string lookup_after;
  EXPECT_EQ(ch.UndoData(lookup_after), data);
  EXPECT_EQ(lookup_after, lookup);
  EXPECT_EQ(ch.Name(1), name1);
  EXPECT_EQ(ch.Find(0, 0, 0), 0);
  for (int r = 1; r <= 3; ++r) EXPECT_EQ(ch.Find(1, 1, r), r);
  EXPECT_EQ(ch.Find(7, 7, 7), -1);
  ExpectDecorated(ch, 3, 255);
}

TEST(Channels, UndoWithAForeignSnapshotKeepsTheTablesButStillRefreshes) {
  Channels ch;
  AddChannels(ch, 2);
  std::string lookup;
  const std::string data = ch.UndoData(lookup);
  RefreshCounter refresh(ch.Refresh);
  ch.SetUndoData(data.substr(1), lookup);  // not whole rows
  EXPECT_EQ(refresh.Take(), 1);
  EXPECT_EQ(ch.GetBounds(), 2);
  EXPECT_EQ(ch.Find(1, 1, 2), 2);

  ch.SetUndoData("", "");  // an empty snapshot empties both tables
  EXPECT_EQ(ch.GetBounds(), -1);
  EXPECT_EQ(ch.Add(5, 5, 5, "First", 3), 0);
  EXPECT_EQ(ch.Find(5, 5, 5), 0);
}

TEST(Channels, CloneIsIndependent) {
  Channels ch;
  AddChannels(ch, 2);
  Decorate(ch, 2, 4);
  auto copy = ch.Clone();
  ch.Remove(1);
  EXPECT_EQ(copy->GetBounds(), 2);
  EXPECT_EQ(copy->Find(1, 1, 2), 2);
  ExpectDecorated(*copy, 2, 4);
  EXPECT_EQ(ch.Find(1, 1, 2), 1);
}


namespace velkin_channels_model {
struct Row {
  int32_t n, d, c;
  std::string name;
};
}  // namespace velkin_channels_model

// Channels added at the end join the address lookup later, in one merge; whatever mix of
// appends, inserts, removals, moves, renames and undos comes, Find and FindName must answer
// from the rows as they stand, and the lookup must end up with the same bytes as one built by
// inserts alone.
TEST(Channels, LookupAndNamesStayInStepThroughAnyMixOfChanges) {
  using velkin_channels_model::Row;
  std::mt19937 rng(37);
  Channels ch;
  std::vector<Row> model = {{0, 0, 0, "[Reserved Channel]"}};
  std::vector<std::pair<std::string, std::string>> snapshots;
  std::vector<std::vector<Row>> snapshot_models;
  int next = 1;
  for (int step = 0; step < 1500; ++step) {
    const int op = static_cast<int>(rng() % 20);
    const int32_t last = ch.GetBounds();
    if (op < 10) {  // append, the load and import path
      const Row r{1 + static_cast<int32_t>(rng() % 3), static_cast<int32_t>(rng() % 40),
                  static_cast<int32_t>(rng() % 16), "N" + std::to_string(next++)};
      const bool free = ch.Find(r.n, r.d, r.c) < 0;
      ASSERT_EQ(ch.Add(r.n, r.d, r.c, r.name, last + 1) >= 0, free);
      if (free) model.push_back(r);
    } else if (op < 12) {  // insert in the middle
      const int32_t at = 1 + static_cast<int32_t>(rng() % static_cast<uint32_t>(last + 1));
      const Row r{4, static_cast<int32_t>(rng() % 40), static_cast<int32_t>(rng() % 16),
                  "M" + std::to_string(next++)};
      if (ch.Add(r.n, r.d, r.c, r.name, at) >= 0) model.insert(model.begin() + at, r);
    } else if (op < 14 && last > 0) {
      const int32_t at = 1 + static_cast<int32_t>(rng() % static_cast<uint32_t>(last));
      ch.Remove(at);
      model.erase(model.begin() + at);
    } else if (op < 15 && last > 1) {
      const int32_t from = 1 + static_cast<int32_t>(rng() % static_cast<uint32_t>(last));
      int32_t to = 1 + static_cast<int32_t>(rng() % static_cast<uint32_t>(last));
      const int32_t landed = ch.Move(from, to);
      ASSERT_GE(landed, 0);
      const Row moved = model[static_cast<size_t>(from)];
      model.erase(model.begin() + from);
      model.insert(model.begin() + landed, moved);
    } else if (op < 16 && last > 0) {
      const Row& r = model[1 + rng() % static_cast<uint32_t>(last)];
      const int32_t d = static_cast<int32_t>(rng() % 40), c = static_cast<int32_t>(rng() % 16);
      const int32_t row = ch.Find(r.n, r.d, r.c);
      ch.MoveGroup(r.n, r.d, r.c, 5, d, c);
      if (ch.Find(5, d, c) == row) model[static_cast<size_t>(row)] = {5, d, c, r.name};
    } else if (op < 17 && last > 0) {
      const int32_t at = 1 + static_cast<int32_t>(rng() % static_cast<uint32_t>(last));
      const std::string name = "R" + std::to_string(next++);
      ch.SetName(at, name);
      model[static_cast<size_t>(at)].name = name;
    } else if (op < 18) {
      std::string lookup;
      std::string data = ch.UndoData(lookup);
      snapshots.emplace_back(std::move(data), std::move(lookup));
      snapshot_models.push_back(model);
    } else if (!snapshots.empty() && op == 19) {
      const size_t k = rng() % snapshots.size();
      ch.SetUndoData(snapshots[k].first, snapshots[k].second);
      model = snapshot_models[k];
    }
    ASSERT_EQ(ch.GetBounds() + 1, static_cast<int32_t>(model.size())) << "step " << step;
    const size_t probe = rng() % model.size();
    const Row& r = model[probe];
    ASSERT_EQ(ch.Find(r.n, r.d, r.c), static_cast<int32_t>(probe)) << "step " << step;
    ASSERT_EQ(ch.FindName(r.name), static_cast<int32_t>(probe)) << "step " << step;
    ASSERT_TRUE(ch.HasName(r.name));
    ASSERT_FALSE(ch.HasName("N" + std::to_string(next)));
  }
  for (size_t r = 0; r < model.size(); ++r) {
    EXPECT_EQ(ch.Find(model[r].n, model[r].d, model[r].c), static_cast<int32_t>(r));
    EXPECT_EQ(ch.FindName(model[r].name), static_cast<int32_t>(r));
  }

  // The same rows added by inserts before row 1 from the last to the first: every lookup entry
  // goes in at once, in place, so this is the lookup as it has always been built.
  Channels inserted;
  for (size_t r = model.size() - 1; r >= 1; --r) {
    ASSERT_EQ(inserted.Add(model[r].n, model[r].d, model[r].c, model[r].name, 1), 1);
  }
  std::string lookup, inserted_lookup;
  ch.UndoData(lookup);
  inserted.UndoData(inserted_lookup);
  EXPECT_EQ(lookup, inserted_lookup);
}

// Reordering in one pass gives the table that moving the rows one by one gives, byte for byte;
// an order that is not every row once changes nothing.
TEST(Channels, ReorderMatchesMovingRowByRow) {
  std::mt19937 rng(11);
  Channels moved;
  AddChannels(moved, 40);
  for (int r = 1; r <= 40; ++r) Decorate(moved, r, r);
  std::vector<int32_t> order(40);
  for (int32_t i = 0; i < 40; ++i) order[static_cast<size_t>(i)] = i + 1;
  std::shuffle(order.begin(), order.end(), rng);

  auto reordered = moved.Clone();
  RefreshCounter refresh(reordered->Refresh);
  ASSERT_TRUE(reordered->Reorder(order));
  EXPECT_EQ(refresh.Take(), 1);
  std::vector<int32_t> current(41);
  for (int32_t r = 0; r <= 40; ++r) current[static_cast<size_t>(r)] = r;
  for (int32_t p = 1; p <= 40; ++p) {
    const auto at = std::find(current.begin() + p, current.end(), order[static_cast<size_t>(p - 1)]);
    const auto from = static_cast<int32_t>(at - current.begin());
    ASSERT_EQ(moved.Move(from, p), p);
    current.erase(at);
    current.insert(current.begin() + p, order[static_cast<size_t>(p - 1)]);
  }
  std::string lookup_a, lookup_b;
  EXPECT_EQ(reordered->UndoData(lookup_a), moved.UndoData(lookup_b));
  EXPECT_EQ(lookup_a, lookup_b);
  for (int32_t p = 1; p <= 40; ++p) ExpectDecorated(*reordered, p, order[static_cast<size_t>(p - 1)]);

  const std::string before = reordered->UndoData(lookup_a);
  std::vector<int32_t> repeated = order;
  repeated[3] = repeated[4];
  std::vector<int32_t> with_reserved = order;
  with_reserved[0] = 0;
  std::vector<int32_t> past_the_end = order;
  past_the_end[7] = 41;
  const std::vector<int32_t> short_order(order.begin(), order.end() - 1);
  for (const auto& bad : {repeated, with_reserved, past_the_end, short_order}) {
    EXPECT_FALSE(reordered->Reorder(bad));
    EXPECT_EQ(reordered->UndoData(lookup_b), before);
  }
  EXPECT_EQ(refresh.Take(), 0);
}

// Rows appended since the lookup was last needed whole wait apart from it; a reorder renumbers
// them where they wait. Every address is found at its new row, and the tables are those of
// reordering once everything had joined the lookup.
TEST(Channels, ReorderFindsEveryRowWhereverItsAddressWaits) {
  const struct {
    const char* what;
    int joined;  // rows that join the lookup before the rest are appended
  } cases[] = {{"all appended", 0}, {"some joined", 17}, {"all joined", 30}};
  std::mt19937 rng(23);
  for (const auto& c : cases) {
    Channels ch, reference;
    for (int r = 1; r <= 30; ++r) {
      // Addresses out of row order, as a file lists its channels.
      const int32_t device = (r * 7) % 31, channel = r % 4;
      ASSERT_EQ(ch.Add(2, device, channel, "R" + std::to_string(r), r), r);
      ASSERT_EQ(reference.Add(2, device, channel, "R" + std::to_string(r), r), r);
      if (r == c.joined) {
        std::string lookup;
        ch.UndoData(lookup);  // needs the lookup whole
      }
    }
    std::string lookup;
    reference.UndoData(lookup);
    std::vector<int32_t> order(30);
    for (int32_t i = 0; i < 30; ++i) order[static_cast<size_t>(i)] = i + 1;
    std::shuffle(order.begin(), order.end(), rng);
    ASSERT_TRUE(ch.Reorder(order));
    ASSERT_TRUE(reference.Reorder(order));
    for (int32_t p = 1; p <= 30; ++p) {
      const int32_t r = order[static_cast<size_t>(p - 1)];
      EXPECT_EQ(ch.Find(2, (r * 7) % 31, r % 4), p) << c.what << ", row " << r;
      EXPECT_EQ(ch.FindName("R" + std::to_string(r)), p) << c.what;
    }
    EXPECT_EQ(ch.Find(0, 0, 0), 0) << c.what;
    std::string lookup_a, lookup_b;
    EXPECT_EQ(ch.UndoData(lookup_a), reference.UndoData(lookup_b)) << c.what;
    EXPECT_EQ(lookup_a, lookup_b) << c.what;
  }
}

}  // namespace
}  // namespace VelkinData3
