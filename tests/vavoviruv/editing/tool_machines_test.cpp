#include "vavoviruv/editing/tool_machines.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "platform/forms/scripted_dialog_service.h"
#include "tests/vavoviruv/editing/editing_fakes.h"
#include "vavoviruv/common/mod_error_handler.h"

namespace vavoviruv {
namespace {

using testing::FakeEditor;

class FakeToolHost : public ToolHost, public HostWindow {
 public:
  explicit FakeToolHost(std::vector<std::string>& log) : log_(log) {}
  int undo_levels = 0;
  int32_t last_shape = -1, last_icon = -1;
  void SetGridPointer(int32_t shape, int32_t icon) override {
    last_shape = shape;
    last_icon = icon;
  }
  void SaveUndo() override { ++undo_levels; }
  void AddToHistory() override { log_.push_back("AddToHistory"); }
  void ShowGridContextMenu() override { log_.push_back("GridContext"); }
  std::function<void()> on_event_options;  // the dialog's answer, given while it is open
  void ShowEventOptions(bool rgb) override {
    log_.push_back(rgb ? "RGBOptions" : "EventOptions");
    if (on_event_options) on_event_options();
  }
  void ShowToolOptions(int32_t t) override { log_.push_back("ToolOptions " + std::to_string(t)); }
  void ShowSelectedTool(int32_t) override {}
  void ArmResetToolMode() override { log_.push_back("ArmResetToolMode"); }
  void EnterLightDrawing() override { log_.push_back("EnterLightDrawing"); }
  bool RunLightDrawingStep() override { return false; }
  void WaitButtonsReleased() override { log_.push_back("WaitButtonsReleased"); }
  int32_t level = 100;
  int32_t progress = 0;
  int32_t AmplitudeAt(int32_t, int32_t, int32_t, int32_t) override { return level; }
  int32_t NoteNumber(std::string_view) override { return 0; }
  std::string_view RenderedNoteName() override { return {}; }
  int32_t WavCopyFPS() override { return 30; }
  int32_t WavCopyRenderStyle() override { return 0; }
  void ShowStatus(std::string_view status, std::string_view) override {
    log_.push_back(std::string("Status ") + std::string(status));
  }
  int32_t Progress() override { return progress; }
  void SetProgress(int32_t p) override { progress = p; }
  void HideStatus() override { log_.push_back("HideStatus"); }
  void DoEvents() override {}
  void ArmRefreshGrid() override { log_.push_back("ArmRefreshGrid"); }
  bool HistoryButtonVisible(int32_t) override { return true; }
  void HistoryClick(int32_t index) override { log_.push_back("History " + std::to_string(index)); }
  void ResetApp() override { log_.push_back("ResetApp"); }
  void SetSubStatus(std::string_view) override {}
  bool SerialPortExists(int32_t) const override { return false; }
  bool SerialPortOpen(int32_t) const override { return false; }
  void SetSerialPortOpen(int32_t, bool) override {}
  void SetDocumentAutoRefresh(bool) override {}
  int32_t UndoCount() const override { return 0; }
  void Undo() override {}

 private:
  std::vector<std::string>& log_;
};

struct Ev {
  int32_t time, command, start, end;
  bool operator==(const Ev&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Ev& e) {
  return o << "{" << e.time << "," << e.command << "," << e.start << "," << e.end << "}";
}

// Four channels, snap points every 1000 samples to 10000, a grid of 1500 twips over 10000
// samples, and the standard tool defaults.
class ToolTest : public ::testing::Test {
 protected:
  ToolTest() {
    testing::AddChannels(*f.file, 4);
    for (int32_t t = 0; t <= 10000; t += 1000) f.file->Timeline()->Add(t);
    f.file->Length = 10000;
    for (int ch = 1; ch <= 4; ++ch) {
      auto& e = *f.file->Events();
      const int32_t i = e.Add(1, 1, ch, -1, true);
      e.SetCommand(i, 33);
      e.SetStartIntensity(i, 240);
      e.SetEndIntensity(i, 240);
    }
    s.ViewStart = 0;
    s.ViewSpan = 10000;
    s.FirstChannel = 1;
    s.ChannelsShown = 4;
    s.LastVisibleSnap = 10;
    for (int t = 0; t < 256; ++t) s.CommandDefaults[static_cast<size_t>(t)].Command = t;
    s.CommandDefaults[33].StartIntensity = s.CommandDefaults[33].EndIntensity = 1;
    s.CommandDefaults[34].StartIntensity = 1;
    s.CommandDefaults[34].EndIntensity = 240;
  }
  // One pass's tool step with the pointer at `sample` on `row` and `button` held.
  bool Step(int32_t sample, int32_t row, int32_t button) {
    s.PointerSample = sample;
    s.PointerRow = row;
    s.MouseButton = button;
    return tools.RunToolStep();
  }
  std::vector<Ev> Row(int ch) const {
    const auto& e = *f.file->Events();
    std::vector<Ev> out;
    for (int32_t i = e.FindBegin(1, 1, ch); i >= 0 && i <= e.FindEnd(1, 1, ch); ++i)
      out.push_back({e.SampleNumber(i), e.Command(i), e.StartIntensity(i), e.EndIntensity(i)});
    return out;
  }

  EditorState s;
  FakeEditor f;
  FakeToolHost host{f.log};
  velkin::forms::ScriptedDialogService dialogs;
  PointerFeedback pointer{s, {f, f, f, f, f, f, f}};
  EventLines lines{{f, f, f, host, dialogs}};
  SelectionFill fill{s, {f, f, lines}};
  GridToolMachines tools{s, {f, f, f, pointer, lines, fill, host}};
};

TEST_F(ToolTest, PaintingClickPaintsThePointersCell) {
  s.CurrentTool = 33;
  EXPECT_TRUE(Step(3500, 2, 1));
  EXPECT_EQ(s.ToolMode, 1);
  EXPECT_TRUE(Step(3500, 2, 0));  // release
  EXPECT_EQ(Row(2), (std::vector<Ev>{{-1, 33, 240, 240}, {3000, 33, 1, 1}, {4000, 33, 240, 240}}));
  EXPECT_EQ(Row(1), (std::vector<Ev>{{-1, 33, 240, 240}}));
  EXPECT_EQ(host.undo_levels, 1);
  EXPECT_EQ(s.EditCounter, 1);
  EXPECT_EQ(f.Count("AddToHistory"), 1);
  EXPECT_EQ(s.CurrentCommand.Command, 33);
  EXPECT_EQ(s.CurrentCommand.SampleNumber, 3000);
  EXPECT_FALSE(s.GridSelection.Active);
  EXPECT_EQ(modErrorHandler::ErrorMode(), 0);
}

TEST_F(ToolTest, DragKeepsTheAnchorCellAndRedrawsOnlyOnChange) {
  s.CurrentTool = 9;
  Step(5500, 2, 1);  // anchor: cell 5000, row 2
  f.log.clear();
  Step(7200, 3, 1);
  Step(7900, 3, 1);  // same cell: no redraw
  EXPECT_EQ(f.Count("RefreshGrid -1"), 1);
  EXPECT_EQ(s.GridSelection, (GridSelectionRecord{5000, 2, 7000, 3, true, 5000, 2}));
  Step(2100, 1, 1);  // across the anchor: the edges swap, the anchor cell stays inside
  EXPECT_EQ(s.GridSelection.StartSample, 2000);
  EXPECT_EQ(s.GridSelection.EndSample, 5000);
  EXPECT_EQ(s.GridSelection.FirstRow, 1);
  EXPECT_EQ(s.GridSelection.LastRow, 2);
  Step(6100, 2, 1);  // back right: the start returns to the anchor
  EXPECT_EQ(s.GridSelection.StartSample, 5000);
  EXPECT_EQ(s.GridSelection.EndSample, 6000);
  Step(6100, 2, 0);
  EXPECT_EQ(s.ToolMode, 0);
  EXPECT_TRUE(s.GridSelection.Active) << "the selection stays after the release";
}

// Every tool that writes a block: a click or a drag that stays on the empty rows below the last
// channel changes nothing (no snapshot, no counted edit, no history) and leaves no selection; a
// block that starts there but reaches up onto channels is one whole edit.
TEST_F(ToolTest, BlockBelowTheLastChannelChangesNothing) {
  struct Case {
    const char* name;
    int32_t tool;
  };
  const Case cases[] = {{"set intensity", 33}, {"ramp", 34},         {"twinkle", 36},
                        {"shimmer", 37},       {"rgb", 38},          {"remove event", 32},
                        {"waveform copy", 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s.CurrentTool = c.tool;
    s.ToolMode = 0;
    s.EditCounter = 0;
    s.GridSelection = {};
    host.undo_levels = 0;
    f.log.clear();
    std::vector<std::vector<Ev>> before;
    for (int ch = 1; ch <= 4; ++ch) before.push_back(Row(ch));

    // A click, held and instant, and a drag that stays below.
    Step(3500, 6, 1);
    Step(3500, 6, 0);
    Step(3500, 5, 1);
    Step(5500, 7, 1);
    Step(5500, 7, 0);
    for (int ch = 1; ch <= 4; ++ch) EXPECT_EQ(Row(ch), before[static_cast<size_t>(ch - 1)]);
    EXPECT_EQ(host.undo_levels, 0);
    EXPECT_EQ(s.EditCounter, 0);
    EXPECT_FALSE(f.Logged("AddToHistory"));
    EXPECT_FALSE(s.GridSelection.Active) << "no selection bar stays on the empty rows";
    EXPECT_EQ(s.ToolMode, 0);
    EXPECT_EQ(modErrorHandler::ErrorMode(), 0);

    // Pressed below, dragged up onto channel 4: the release writes, counted once.
    Step(3500, 6, 1);
    Step(3500, 4, 1);
    Step(3500, 4, 0);
    EXPECT_EQ(host.undo_levels, 1);
    EXPECT_EQ(s.EditCounter, 1);
    if (c.tool != 38) {  // colour paints only colour channels
      EXPECT_NE(Row(4), before[3]);
    }
    EXPECT_FALSE(s.GridSelection.Active);
    // Undone for the next tool.
    auto& e = *f.file->Events();
    for (int32_t i = e.GetBounds(); i >= 0; --i) {
      if (e.SampleNumber(i) >= 0) e.Remove(i);
    }
  }
}

// The Selection tool selects channel rows only: a press on the empty rows below the last
// channel, held or instant, left or right, leaves no selection there, and one dragged between
// the channels and those rows keeps the channel rows alone. None of it is an edit.
TEST_F(ToolTest, SelectionBelowTheLastChannelSelectsNothing) {
  struct Case {
    const char* name;
    bool active;
    int32_t first_row, last_row;  // of an active selection
    bool context_menu;
    std::vector<std::array<int32_t, 3>> steps;  // sample, row, button
  };
  const Case cases[] = {
      {"instant click below", false, 0, 0, false, {{3500, 6, 1}, {3500, 6, 0}}},
      {"held click below", false, 0, 0, false,
       {{3500, 6, 1}, {3500, 6, 1}, {3500, 6, 1}, {3500, 6, 0}}},
      {"drag that stays below", false, 0, 0, false, {{3500, 5, 1}, {5500, 7, 1}, {5500, 7, 0}}},
      {"right click below", false, 0, 0, true, {{3500, 6, 2}, {3500, 6, 0}}},
      {"pressed below, dragged up onto channel 3", true, 3, 4, false,
       {{3500, 6, 1}, {3500, 3, 1}, {3500, 3, 0}}},
      {"pressed on channel 2, dragged below", true, 2, 4, false,
       {{3500, 2, 1}, {5500, 8, 1}, {5500, 8, 0}}},
      {"right click on channel 4", true, 4, 4, true, {{3500, 4, 2}, {3500, 4, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s.CurrentTool = 9;
    s.ToolMode = 0;
    s.EditCounter = 0;
    // A selection elsewhere: a press below must not leave it standing either.
    s.GridSelection = {8000, 1, 8000, 1, true, 8000, 1};
    f.log.clear();
    for (const auto& [sample, row, button] : c.steps) Step(sample, row, button);
    EXPECT_EQ(s.GridSelection.Active, c.active);
    if (c.active) {
      EXPECT_EQ(s.GridSelection.FirstRow, c.first_row);
      EXPECT_EQ(s.GridSelection.LastRow, c.last_row);
    }
    EXPECT_EQ(f.Logged("GridContext"), c.context_menu);
    EXPECT_EQ(s.ToolMode, 0);
    EXPECT_EQ(s.EditCounter, 0);
    EXPECT_EQ(host.undo_levels, 0);
  }
}

TEST_F(ToolTest, RowsPastTheLastChannelAreCutOff) {
  s.CurrentTool = 33;
  Step(3500, 3, 1);
  Step(3500, 9, 1);
  Step(3500, 9, 0);
  EXPECT_EQ(Row(4).size(), 3u);
  EXPECT_EQ(s.GridSelection.LastRow, 4);
  EXPECT_EQ(host.undo_levels, 1);
  EXPECT_EQ(s.EditCounter, 1);
}

TEST_F(ToolTest, SelectionRightAndMiddleClicks) {
  s.CurrentTool = 9;
  s.GridSelection = {2000, 1, 4000, 3, true, 2000, 1};
  Step(3500, 2, 2);  // inside: kept
  EXPECT_EQ(s.GridSelection.StartSample, 2000);
  EXPECT_TRUE(f.Logged("GridContext"));
  Step(8500, 4, 2);  // outside: the clicked cell
  EXPECT_EQ(s.GridSelection, (GridSelectionRecord{8000, 4, 8000, 4, true, 8000, 4}));
  Step(8500, 4, 4);
  EXPECT_FALSE(s.GridSelection.Active);
}

TEST_F(ToolTest, EventMarkersAddRemoveAndDrag) {
  s.CurrentTool = 2;
  // 1500 twips over 10000 samples: 35 twips is 233 samples.
  EXPECT_TRUE(Step(4500, 1, 1));  // no snap point near: add one
  EXPECT_TRUE(lines.EventLineExists(4500));
  EXPECT_EQ(s.ToolMode, 2);
  Step(4500, 1, 0);
  EXPECT_EQ(s.ToolMode, 0);

  // Remove 3000 where channel 1 has an event: it moves to 4000; channel 2's event at 4000 stays.
  auto& e = *f.file->Events();
  auto put = [&](int ch, int32_t t, int32_t level) {
    const int32_t i = e.Add(1, 1, ch, t, true);
    e.SetCommand(i, 33);
    e.SetStartIntensity(i, level);
    e.SetEndIntensity(i, level);
  };
  put(1, 3000, 5);
  put(2, 3000, 6);
  put(2, 4000, 7);
  s.LastVisibleSnap = f.file->Timeline()->GetBounds();
  Step(3010, 1, 2);
  EXPECT_FALSE(lines.EventLineExists(3000));
  EXPECT_EQ(Row(1), (std::vector<Ev>{{-1, 33, 240, 240}, {4000, 33, 5, 5}}));
  EXPECT_EQ(Row(2), (std::vector<Ev>{{-1, 33, 240, 240}, {4000, 33, 7, 7}}));
  Step(3010, 1, 0);

  // The ends cannot be touched.
  const int32_t points = f.file->Timeline()->GetBounds();
  Step(10, 1, 2);
  Step(9990, 1, 2);
  EXPECT_EQ(f.file->Timeline()->GetBounds(), points);

  // Drag 5000 towards 4500: it stops 33 twips (220 samples) short of the neighbour.
  Step(5000, 1, 1);
  ASSERT_EQ(s.ToolMode, 1);
  Step(4400, 1, 1);
  const int32_t i = f.file->Timeline()->FindLeft(4800);
  EXPECT_EQ(f.file->Timeline()->SampleNumber(i), 4720);
  Step(4400, 1, 0);
  EXPECT_EQ(s.ToolMode, 0);
}

TEST_F(ToolTest, GrabberPicksUpARampWithoutPainting) {
  auto& e = *f.file->Events();
  const int32_t i = e.Add(1, 1, 2, 2000, true);
  e.SetCommand(i, 34);
  e.SetStartIntensity(i, 10);
  e.SetEndIntensity(i, 200);
  s.CurrentTool = 15;
  Step(2500, 2, 1);
  EXPECT_EQ(s.CurrentTool, 34);
  EXPECT_EQ(s.CommandDefaults[34].StartIntensity, 10);
  EXPECT_EQ(s.CommandDefaults[34].EndIntensity, 200);
  EXPECT_EQ(s.ToolMode, 0);
  EXPECT_TRUE(f.Logged("WaitButtonsReleased"));
  EXPECT_EQ(s.EditCounter, 0);
  Step(2500, 2, 0);  // the release after the wait paints nothing
  EXPECT_EQ(Row(2).size(), 2u);
}

TEST_F(ToolTest, GrabberAndEventInformationBelowTheLastChannelDoNothing) {
  for (int32_t t : {15, 31}) {
    s.CurrentTool = t;
    Step(2500, 7, 1);
    EXPECT_EQ(s.ToolMode, 0);
    EXPECT_EQ(s.CurrentTool, t);
    EXPECT_EQ(s.EditCounter, 0);
  }
  EXPECT_FALSE(f.Logged("ResetApp"));
}

// The dialog is modal: its answer is in the event when the step returns, whatever the user does
// next. Answers written only at the tool's next idle step were lost by a change of tool, and a
// return to the tool then wrote its bare defaults into whatever cell was selected.
TEST_F(ToolTest, EventInformationWritesTheDialogsAnswerWhenItCloses) {
  enum class Then { kStay, kOtherToolAndBack };
  for (Then then : {Then::kStay, Then::kOtherToolAndBack}) {
    SCOPED_TRACE(static_cast<int>(then));
    for (int ch : {1, 3}) {
      auto& e = *f.file->Events();
      const int32_t i = e.Add(1, 1, ch, 2000, true);
      e.SetCommand(i, 33);
      e.SetStartIntensity(i, 50);
      e.SetEndIntensity(i, 50);
    }
    f.log.clear();
    s.CurrentTool = 31;
    s.ToolMode = 0;
    host.on_event_options = [&] {
      EXPECT_EQ(s.CurrentCommand.StartIntensity, 50);
      s.CurrentCommand.Command = 36;
      s.CurrentCommand.StartIntensity = 9;
      s.ToolMode = 0;  // the dialog closed
    };
    Step(2600, 3, 1);
    host.on_event_options = nullptr;
    EXPECT_TRUE(f.Logged("EventOptions"));
    EXPECT_EQ(Row(3).back(), (Ev{2000, 36, 9, 50}));
    EXPECT_EQ(f.Count("AddToHistory"), 1);

    // Elsewhere, another cell is selected and the tool comes back.
    if (then == Then::kOtherToolAndBack) tools.ToolSelect(33, false);
    s.GridSelection = {2000, 1, 2000, 1, true, 2000, 1};
    if (then == Then::kOtherToolAndBack) tools.ToolSelect(31, false);
    Step(2600, 1, 0);
    EXPECT_EQ(Row(1).back(), (Ev{2000, 33, 50, 50})) << "the other cell is untouched";
    EXPECT_EQ(Row(3).back(), (Ev{2000, 36, 9, 50}));
    EXPECT_EQ(f.Count("AddToHistory"), 1);
  }
}

TEST_F(ToolTest, ZoomAndPan) {
  s.CurrentTool = 5;
  s.ViewSpan = 44100;
  Step(100, 1, 1);
  EXPECT_EQ(s.ViewSpan, 44100) << "at the limit no zoom";
  EXPECT_EQ(s.ToolMode, 1);
  EXPECT_TRUE(f.Logged("ArmResetToolMode"));
  Step(100, 1, 0);
  EXPECT_EQ(s.ToolMode, 0);

  s.CurrentTool = 3;
  s.ViewSpan = 4000;
  s.ViewStart = 1000;
  s.ChannelsShown = 20;
  s.FirstChannel = 1;
  Step(5000, 10, 1);  // middle band, right half: the view centres on the pointer
  EXPECT_EQ(s.ViewStart, 3000);
  Step(9900, 10, 1);
  EXPECT_EQ(s.ViewStart, 6000) << "at most the length minus the span";
}

TEST_F(ToolTest, WaveformCopyAtAConstantLevel) {
  f.file->Channels()->SetDeviceType(3, 12);
  auto& e = *f.file->Events();
  const int32_t i = e.Add(1, 1, 3, 500, true);
  e.SetCommand(i, 38);
  e.SetStartIntensity(i, 200 + 100 * 256);
  e.SetEndIntensity(i, 200 + 100 * 256);
  s.CurrentTool = 16;
  host.level = 120;
  Step(2500, 2, 1);
  Step(5500, 3, 1);  // cells 2000 to 6000 on rows 2 and 3
  EXPECT_FALSE(Step(5500, 3, 0));
  // Off event at S, one copied event one step (2940 samples at 30 per second) later, and the
  // block's end: the same pattern on every row, the colour row dimmed by 120/239.
  EXPECT_EQ(Row(2), (std::vector<Ev>{{-1, 33, 240, 240}, {2000, 33, 240, 240}, {4940, 33, 120, 120},
                                     {6000, 33, 240, 240}}));
  const int32_t dim = 100 + 50 * 256;
  EXPECT_EQ(Row(3), (std::vector<Ev>{{-1, 33, 240, 240}, {500, 38, 200 + 100 * 256, 200 + 100 * 256},
                                     {2000, 33, 240, 240}, {4940, 38, dim, dim},
                                     {6000, 33, 240, 240}}))
      << "the piece split off at the end is the channel's last event, so it is off";
  EXPECT_FALSE(s.RedrawSuppressed);
  EXPECT_TRUE(f.Logged("HideStatus"));
  EXPECT_TRUE(f.Logged("ArmRefreshGrid"));
  EXPECT_TRUE(f.file->AutoRefresh);
  EXPECT_EQ(s.EditCounter, 1);
  EXPECT_FALSE(s.GridSelection.Active);
}

TEST_F(ToolTest, ShowLessAndMoreChannelsReturnToTheLastTool) {
  tools.ToolSelect(33, false);
  s.ChannelsShown = 32;
  tools.ToolSelect(7, false);
  EXPECT_EQ(s.ChannelsShown, 21);
  EXPECT_EQ(s.CurrentTool, 33);
  tools.ToolSelect(8, false);
  EXPECT_EQ(s.ChannelsShown, 32);
  s.ChannelsShown = 1;
  tools.ToolSelect(7, false);
  EXPECT_EQ(s.ChannelsShown, 1);
  tools.ToolSelect(34, true);
  EXPECT_EQ(s.ToolMode, 3);
  EXPECT_TRUE(f.Logged("ToolOptions 34"));
  tools.ToolSelect(300, false);
  EXPECT_EQ(s.CurrentTool, 34) << "an id outside 0 to 255 is ignored";
}

}  // namespace
}  // namespace vavoviruv
