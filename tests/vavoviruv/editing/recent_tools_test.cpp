#include "vavoviruv/editing/recent_tools.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace vavoviruv {
namespace {

class Slots : public HistorySlots {
 public:
  std::array<VelkinData3::EventRecord, 13> records{};
  std::array<bool, 13> visible{};
  std::array<int32_t, 13> colour;
  Slots() { colour.fill(kIdleButtonColour); }
  VelkinData3::EventRecord Record(int32_t i) override { return records.at(size_t(i)); }
  void SetRecord(int32_t i, const VelkinData3::EventRecord& r) override { records.at(size_t(i)) = r; }
  bool Visible(int32_t i) override { return visible.at(size_t(i)); }
  void SetVisible(int32_t i, bool v) override { visible.at(size_t(i)) = v; }
  int32_t Color(int32_t i) override { return colour.at(size_t(i)); }
  void SetColor(int32_t i, int32_t c) override { colour.at(size_t(i)) = c; }

  // The start intensities of the visible buttons, front first.
  std::vector<int32_t> Shown() const {
    std::vector<int32_t> out;
    for (size_t i = 1; i <= 12; ++i)
      if (visible[i]) out.push_back(records[i].StartIntensity);
    return out;
  }
};

VelkinData3::EventRecord Cmd(int32_t level) {
  VelkinData3::EventRecord r;
  r.Command = 33;
  r.StartIntensity = level;
  r.EndIntensity = level;
  return r;
}

TEST(RecentToolsTest, MoveToFront) {
  EditorState s;
  Slots slots;
  for (int32_t level = 12; level >= 1; --level) {
    s.CurrentCommand = Cmd(level);
    AddToHistory(s, slots);
  }
  EXPECT_EQ(slots.Shown(), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));

  // The entry in button 5, painted at another time on another channel, moves to the front.
  s.CurrentCommand = Cmd(5);
  s.CurrentCommand.SampleNumber = 777;
  s.CurrentCommand.Channel = 4;
  AddToHistory(s, slots);
  EXPECT_EQ(slots.Shown(), (std::vector<int32_t>{5, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12}));
  EXPECT_EQ(s.CurrentCommand.SampleNumber, 0);
  EXPECT_EQ(s.CurrentCommand.Channel, 0);

  // A thirteenth entry drops button 12.
  s.CurrentCommand = Cmd(99);
  AddToHistory(s, slots);
  EXPECT_EQ(slots.Shown(), (std::vector<int32_t>{99, 5, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11}));

  // Differing intervals make a different entry.
  s.CurrentCommand = Cmd(99);
  s.CurrentCommand.ShortInterval = 3;
  AddToHistory(s, slots);
  EXPECT_EQ(slots.Shown().size(), 12u);
  EXPECT_EQ(slots.Shown()[1], 99);
}

TEST(RecentToolsTest, ClickMakesTheCommandCurrentAndItsToolsDefault) {
  EditorState s;
  Slots slots;
  s.CurrentCommand = Cmd(40);
  s.CurrentCommand.Command = 34;
  AddToHistory(s, slots);
  s.CurrentCommand = Cmd(80);
  AddToHistory(s, slots);
  s.CurrentTool = 9;
  s.LastTool = 9;
  s.ToolMode = 1;
  HistoryClick(s, slots, 2);
  EXPECT_EQ(s.CurrentTool, 34);
  EXPECT_EQ(s.CommandDefaults[34].StartIntensity, 40);
  EXPECT_EQ(s.ToolMode, 0);
  EXPECT_EQ(s.LastTool, 9);
  EXPECT_EQ(slots.colour[2], kSelectedButtonColour);
  EXPECT_EQ(slots.colour[1], kIdleButtonColour);
}

// The stored table: the hidden template, then the buttons newest first, then hidden buttons.
TEST(RecentToolsTest, ALoadedHistoryComesBackInItsSavedOrderWithoutEmptyRows) {
  EditorState s;
  Slots slots;
  // An entry from before the load stays, behind the loaded ones.
  s.CurrentCommand = Cmd(200);
  AddToHistory(s, slots);
  // Intervals left in the current command never leak into restored entries.
  s.CurrentCommand.ShortInterval = 7;
  s.CurrentCommand.LongInterval = 9;

  HistoryRestore restore;
  const std::vector<int32_t> twinkle_bits{4};
  restore.Add(0, 0, 0, {0});    // the template
  restore.Add(33, 10, 10, {0});  // newest
  restore.Add(36, 20, 20, twinkle_bits);
  restore.Add(34, 30, 240, {});  // oldest; an old table may lack the settings
  for (int i = 0; i < 9; ++i) restore.Add(0, 0, 0, {0});
  restore.Add(-5, 1, 1, {0});    // no tool has that id
  EXPECT_EQ(slots.Shown(), (std::vector<int32_t>{200})) << "nothing before the load ends";

  restore.Replay(s, slots);
  EXPECT_EQ(slots.Shown(), (std::vector<int32_t>{10, 20, 30, 200}));
  EXPECT_EQ(slots.records[2].Command, 36);
  EXPECT_EQ(slots.records[2].Setting, 4);
  for (size_t i = 1; i <= 3; ++i) {
    EXPECT_EQ(slots.records[i].ShortInterval, 0);
    EXPECT_EQ(slots.records[i].LongInterval, 0);
  }
  EXPECT_TRUE(restore.Empty());
  restore.Replay(s, slots);  // a second replay pushes nothing
  EXPECT_EQ(slots.Shown().size(), 4u);
}

TEST(RecentToolsTest, AStoredToolDefaultKeepsItsCommandAndDropsItsIntervals) {
  EditorState s;
  s.CommandDefaults[34].Command = 34;
  s.CommandDefaults[34].ShortInterval = 5;
  RestoreToolDefault(s, 34, 10, 200, {3});
  EXPECT_EQ(s.CommandDefaults[34].Command, 34);
  EXPECT_EQ(s.CommandDefaults[34].StartIntensity, 10);
  EXPECT_EQ(s.CommandDefaults[34].EndIntensity, 200);
  EXPECT_EQ(s.CommandDefaults[34].Setting, 3);
  EXPECT_EQ(s.CommandDefaults[34].ShortInterval, 0);
  const auto before = s.CommandDefaults;
  for (int32_t id : {-1, 256, 100000}) RestoreToolDefault(s, id, 1, 1, {1});
  EXPECT_EQ(s.CommandDefaults, before);
}

}  // namespace
}  // namespace vavoviruv
