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

}  // namespace
}  // namespace vavoviruv
