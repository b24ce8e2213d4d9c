/*
 * Checks how a block of cells is cleared and painted in the event table, and how snap points are
 * inserted, searched and removed along with their events. A test fills channels with Put, marks a
 * block with Select, runs SelectionFill or EventLines, and compares what Row reads back. The block
 * runs from S to X, the snap point that ends its last cell, and an event lasts until the next one
 * in its channel. Hand-worked tables cover the single cases, injected failures cover the undo, and
 * random tables are compared with a plain second implementation of the clearing.
 */
#include "vavoviruv/editing/selection_fill.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/forms/scripted_dialog_service.h"
#include "tests/vavoviruv/editing/editing_fakes.h"
#include "vavoviruv/common/mod_error_handler.h"
#include "vavoviruv/editing/event_lines.h"

namespace vavoviruv {
namespace {

using testing::FakeEditor;

// One event as the tests compare it. Intervals and settings are left out, so a test that cares
// about them reads them from the table.
struct Ev {
  int32_t time, command, start, end;
  bool operator==(const Ev&) const = default;
};
// Lets a failed comparison print the rows as numbers.
std::ostream& operator<<(std::ostream& o, const Ev& e) {
  return o << "{" << e.time << "," << e.command << "," << e.start << "," << e.end << "}";
}

// Answers the host calls with fixed values and counts resets and undos. It reports one undo step
// only while a test has set the undo function.
class NullHost : public HostWindow {
 public:
  int resets = 0;
  int undos = 0;
  std::function<void()> undo;  // the error reporter's undo
  void ResetApp() override { ++resets; }
  void SetSubStatus(std::string_view) override {}
  bool SerialPortExists(int32_t) const override { return false; }
  bool SerialPortOpen(int32_t) const override { return false; }
  void SetSerialPortOpen(int32_t, bool) override {}
  void SetDocumentAutoRefresh(bool) override {}
  int32_t UndoCount() const override { return undo ? 1 : 0; }
  void Undo() override {
    ++undos;
    if (undo) undo();
  }
};

// Channels 1..3 at 1/1/1..3 (channel 3 an RGB channel), snap points every 100 samples to 1000.
class FillTest : public ::testing::Test {
 protected:
  // Every channel begins with an off event at -1, command 33 at level 240, so there is always an
  // event before the first cell. The snap points 0 to 1000 make ten cells of 100 samples.
  FillTest() {
    testing::AddChannels(*f.file, 3);
    f.file->Channels()->SetDeviceType(3, 12);
    for (int32_t t = 0; t <= 1000; t += 100) f.file->Timeline()->Add(t);
    f.file->Length = 1000;
    for (int ch = 1; ch <= 3; ++ch) Put(ch, -1, 33, 240, 240);
  }
  // A failed ASSERT here leaves only Put, not the calling test, which goes on with the event
  // missing and fails on its rows.
  void Put(int ch, int32_t t, int32_t command, int32_t start, int32_t end) {
    auto& e = *f.file->Events();
    const int32_t i = e.Add(1, 1, ch, t, true);
    ASSERT_GE(i, 0);
    e.SetCommand(i, command);
    e.SetStartIntensity(i, start);
    e.SetEndIntensity(i, end);
  }
  // The test on i also covers a channel without events, where a negative first index gives an
  // empty row.
  std::vector<Ev> Row(int ch) const {
    const auto& e = *f.file->Events();
    std::vector<Ev> out;
    const int32_t first = e.FindBegin(1, 1, ch), last = e.FindEnd(1, 1, ch);
    for (int32_t i = first; i >= 0 && i <= last; ++i)
      out.push_back({e.SampleNumber(i), e.Command(i), e.StartIntensity(i), e.EndIntensity(i)});
    return out;
  }
  // end_cell is the start of the last selected cell, not the end of the block: Select(200, 300, 1,
  // 2) covers 200 to 400. The record wants the first row between the two times, unlike the
  // parameters here.
  void Select(int32_t start, int32_t end_cell, int32_t first_row, int32_t last_row) {
    s.GridSelection = {start, first_row, end_cell, last_row, true, 0, 0};
  }

  EditorState s;
  FakeEditor f;
  NullHost host;
  velkin::forms::ScriptedDialogService dialogs;
  // Both objects work on the same fake editor, and fill uses lines, so lines has to be declared
  // first.
  EventLines lines{{f, f, f, host, dialogs}};
  SelectionFill fill{s, {f, f, lines}};
};

TEST_F(FillTest, SnapXAndEventLines) {
  // Left gives the last snap point at or before the time, right the one after that, both kept
  // within the table. So 300 goes right to 400, 1000 and 5000 stay at 1000, and -5, which counts
  // as lying in the first cell, goes left to 0 and right to 100.
  const struct {
    int32_t t;
    bool right;
    int32_t want;
  } cases[] = {{300, false, 300}, {300, true, 400}, {350, false, 300}, {350, true, 400},
               {999, true, 1000}, {1000, true, 1000}, {5000, true, 1000}, {-5, false, 0},
               {-5, true, 100}};
  for (const auto& c : cases) EXPECT_EQ(lines.SnapX(c.t, c.right), c.want) << c.t << c.right;

  EXPECT_TRUE(lines.EventLineExists(300));
  EXPECT_FALSE(lines.EventLineExists(301));
  lines.InsertEventLine(950, false);  // before the last point: the length stays
  EXPECT_EQ(f.file->Length, 1000);
  // Lies past both the last snap point and the length, so the length grows with it.
  lines.InsertEventLine(1200, false);
  EXPECT_EQ(f.file->Length, 1200);
  f.file->Length = 5000;
  lines.InsertEventLine(1300, false);  // after the last point but below the length
  EXPECT_EQ(f.file->Length, 5000);
  // One redraw for each of the three insertions, whether or not the length changed.
  EXPECT_EQ(f.Count("RefreshGrid -1"), 3);

  // Without snap points there is no cell to snap to: left gives 0 and right gives -1, which
  // callers must not take for a time.
  FakeEditor empty;
  EventLines none{{empty, empty, empty, host, dialogs}};
  EXPECT_EQ(none.SnapX(10, false), 0);
  EXPECT_EQ(none.SnapX(10, true), -1);
  EXPECT_FALSE(none.EventLineExists(0));
  empty.file->Length = 0;
  none.InsertEventLine(70, true);
  EXPECT_EQ(empty.file->Length, 70);
}

TEST_F(FillTest, MoveEventsKeepsAllFieldsAndNeverLosesAnEvent) {
  Put(1, 300, 34, 1, 200);
  auto& e = *f.file->Events();
  const int32_t i = e.FindLeft(1, 1, 1, 300);
  e.SetShortInterval(i, 7);
  e.SetLongInterval(i, 9);
  e.SetSetting(i, 0, 5);
  Put(2, 300, 33, 1, 1);
  Put(2, 350, 33, 50, 50);  // channel 2 already has an event at the target
  // Channel 1 has a free target, so its event moves. Channel 2 has events at both times, and
  // moving one would overwrite the other, so both stay.
  lines.MoveEvents(300, 350);
  const int32_t j = e.FindLeft(1, 1, 1, 350);
  // FindLeft can also return an earlier event, so the time is confirmed before the fields are
  // compared.
  ASSERT_EQ(e.SampleNumber(j), 350);
  EXPECT_EQ(e.Command(j), 34);
  EXPECT_EQ(e.StartIntensity(j), 1);
  EXPECT_EQ(e.EndIntensity(j), 200);
  EXPECT_EQ(e.ShortInterval(j), 7);
  EXPECT_EQ(e.LongInterval(j), 9);
  EXPECT_EQ(e.Setting(j, 0), 5);
  EXPECT_EQ(Row(2), (std::vector<Ev>{{-1, 33, 240, 240}, {300, 33, 1, 1}, {350, 33, 50, 50}}));
  EXPECT_EQ(Row(3), (std::vector<Ev>{{-1, 33, 240, 240}})) << "a channel without one is untouched";
}

TEST_F(FillTest, DeleteEventsMergesTheCells) {
  // The snap point at 300 was removed; the next one is 400.
  f.file->Timeline()->Remove(f.file->Timeline()->FindLeft(300));
  Put(1, 300, 33, 1, 1);      // a light starting there: goes
  Put(2, 300, 33, 240, 240);  // an off event: moves to 400
  Put(3, 300, 33, 240, 240);  // an off event followed by the channel's event at 400: goes
  Put(3, 400, 38, 255, 255);
  lines.DeleteEvents(300);
  EXPECT_EQ(Row(1), (std::vector<Ev>{{-1, 33, 240, 240}}));
  EXPECT_EQ(Row(2), (std::vector<Ev>{{-1, 33, 240, 240}, {400, 33, 240, 240}}));
  EXPECT_EQ(Row(3), (std::vector<Ev>{{-1, 33, 240, 240}, {400, 38, 255, 255}}));
  // Automatic refresh must be on again after the deletion, or later changes would leave the index
  // behind.
  EXPECT_TRUE(f.file->AutoRefresh);
  EXPECT_EQ(f.sleeps, (std::vector<int32_t>{100}));

  lines.DeleteEvents(-1);  // never loops on the events at -1
  EXPECT_EQ(Row(1), (std::vector<Ev>{{-1, 33, 240, 240}}));
}

// One row of the cut table. The times in before must rise, and after leaves out the event at -1,
// which the test adds itself.
struct CutCase {
  const char* name;
  std::vector<Ev> before;  // channel 1, after its event at -1
  int32_t S, end_cell;     // selection: S to the end of the cell at end_cell
  std::vector<Ev> after;   // with InsertOffEvent
};

TEST_F(FillTest, DeleteHighlightedCutTable) {
  // A ramp that is cut keeps its slope, and its level at the cut is rounded down. In the spanning
  // case the ramp goes from 1 to 240 over 100 to 900: at 300 it stands at 1 + 239 * 200 / 800 =
  // 60.75, giving 60, and at 600 at 150.4, giving 150. In the first case the off event at 400
  // lasts past X, so it moves to 500 instead of going.
  const CutCase cases[] = {
      {"inside goes", {{300, 33, 1, 1}, {400, 33, 240, 240}}, 200, 400,
       {{200, 33, 240, 240}, {500, 33, 240, 240}}},
      {"crossing the start: a ramp ends on its line",
       {{100, 34, 1, 240}, {300, 33, 240, 240}, {600, 33, 240, 240}}, 200, 400,
       {{100, 34, 1, 120}, {200, 33, 240, 240}, {500, 33, 240, 240}, {600, 33, 240, 240}}},
      {"crossing the end: moved to X, a ramp starting on its line",
       {{300, 34, 1, 240}, {700, 33, 240, 240}}, 200, 400,
       {{200, 33, 240, 240}, {500, 34, 120, 240}, {700, 33, 240, 240}}},
      {"spanning: split in two", {{100, 34, 1, 240}, {900, 33, 240, 240}}, 300, 500,
       {{100, 34, 1, 60}, {300, 33, 240, 240}, {600, 34, 150, 240}, {900, 33, 240, 240}}},
      {"a run inside between a cut at each edge",
       {{100, 34, 1, 240}, {250, 33, 1, 1}, {300, 33, 5, 5}, {350, 33, 7, 7},
        {450, 34, 1, 240}, {800, 33, 240, 240}},
       200, 500,
       {{100, 34, 1, 160}, {200, 33, 240, 240}, {600, 34, 103, 240}, {800, 33, 240, 240}}},
      {"starting at X is never touched", {{500, 33, 1, 1}, {700, 33, 240, 240}}, 200, 400,
       {{200, 33, 240, 240}, {500, 33, 1, 1}, {700, 33, 240, 240}}},
      {"starting at S and ending after X moves to X", {{200, 33, 1, 1}, {800, 33, 240, 240}},
       200, 400, {{200, 33, 240, 240}, {500, 33, 1, 1}, {800, 33, 240, 240}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts every case from the initial event alone, so nothing is left over from the case
    // before.
    f.file->Events()->RemoveGroup(1, 1, 1);
    Put(1, -1, 33, 240, 240);
    for (const auto& e : c.before) Put(1, e.time, e.command, e.start, e.end);
    Select(c.S, c.end_cell, 1, 1);
    fill.DeleteHighlighted(true, false);
    std::vector<Ev> want{{-1, 33, 240, 240}};
    want.insert(want.end(), c.after.begin(), c.after.end());
    EXPECT_EQ(Row(1), want);
    EXPECT_TRUE(f.file->AutoRefresh);
  }
}

// A failure at any change of the events (the N-th one, for every N the clearing makes) stops
// the clearing part way. It still leaves every channel a valid row (its initial event first,
// times rising, nothing past the end), the channels outside the selection as they were and the
// index maintained again, and it reaches the error reporter, whose undo brings back the table
// exactly as it was before the clearing.
TEST_F(FillTest, AFailureAnywhereInTheClearingIsUndoneToTheTableAsItWas) {
  auto& e = *f.file->Events();
  // All three channels get the same events, a light, a ramp and an off event, so that the block
  // from 300 to 600 has to remove, cut and move.
  const auto fill_rows = [&] {
    for (int ch = 1; ch <= 3; ++ch) {
      e.RemoveGroup(1, 1, ch);
      Put(ch, -1, 33, 240, 240);
      Put(ch, 300, 33, 1, 1);
      Put(ch, 400, 34, 1, 240);
      Put(ch, 700, 33, 240, 240);
    }
  };
  // Counts the Refresh notifications and throws from the chosen one. Zero is never reached by the
  // count, so it runs the clearing undisturbed and returns how many changes there are.
  const auto clear_failing_at = [&](int failing) {
    int changes = 0;
    const auto id = e.Refresh.Connect([&] {
      // The count equals the chosen number only once, so changes made after the failure, such as
      // those of a repair, go through.
      if (++changes == failing) throw velkin::VelkinError(7, "Events", "Out of memory");
    });
    Select(300, 500, 1, 2);
    fill.DeleteHighlighted(true, false);
    e.Refresh.Disconnect(id);
    return changes;
  };
  fill_rows();
  const int total = clear_failing_at(0);
  // With a single change no failure could fall part way through, and the loop below would prove
  // little.
  ASSERT_GT(total, 1);

  // The handler is shared by the whole program and now points at a member of this fixture, so the
  // host and the mode are set back at the end of the test.
  modErrorHandler::Handler().SetHost(&host);
  modErrorHandler::SetErrorMode(modErrorHandler::kModeUndo);
  for (int failing = 1; failing <= total; ++failing) {
    SCOPED_TRACE("failure at change " + std::to_string(failing));
    fill_rows();
    const std::string before = e.UndoData();
    // The block covers rows 1 and 2 only, so channel 3 must be the same at the time of the report,
    // before any undo.
    const std::vector<Ev> outside = Row(3);
    bool valid_when_reported = false;
    // Runs while the error is being reported, so it sees the table as the failed clearing left it.
    // The checks have to come before SetUndoData, which would hide any damage.
    host.undo = [&] {
      valid_when_reported = f.file->AutoRefresh;
      for (int ch = 1; ch <= 3; ++ch) {
        const std::vector<Ev> row = Row(ch);
        valid_when_reported = valid_when_reported && !row.empty() && row.front().time == -1;
        for (size_t k = 1; k < row.size(); ++k) {
          // Strictly rising times rule out duplicates, and the limit of 1000 catches a temporary
          // event left behind after the last snap point.
          valid_when_reported =
              valid_when_reported && row[k - 1].time < row[k].time && row[k].time <= 1000;
        }
      }
      valid_when_reported = valid_when_reported && Row(3) == outside;
      e.SetUndoData(before);
    };
    host.undos = 0;
    clear_failing_at(failing);
    // Exactly one undo: none would mean the error was swallowed, two that it was reported twice.
    EXPECT_EQ(host.undos, 1);
    EXPECT_TRUE(valid_when_reported);
    EXPECT_EQ(e.UndoData(), before);
    EXPECT_TRUE(f.file->AutoRefresh);
  }
  modErrorHandler::Handler().SetHost(nullptr);
  modErrorHandler::SetErrorMode(modErrorHandler::kModeReset);
}

TEST_F(FillTest, RampCutHalfwayEndsAt120) {
  // Halfway is 1 + 239 / 2 = 120.5, rounded down to 120, and falling from 240 to 1 gives the same.
  // A span of no length has no slope, so it has to throw.
  EXPECT_EQ(SelectionFill::InterpolateLevel(0, 100, 1, 240, 50), 120);
  EXPECT_EQ(SelectionFill::InterpolateLevel(0, 100, 240, 1, 50), 120);
  EXPECT_THROW(SelectionFill::InterpolateLevel(5, 5, 1, 240, 5), velkin::VelkinError);
}

TEST_F(FillTest, LastEventBecomesOffAndRgbOnlySkipsOtherChannels) {
  Put(1, 900, 33, 1, 1);  // the last event, inside the block
  Put(2, 900, 33, 1, 1);
  Select(800, 1000, 1, 3);
  // With the second argument set, only RGB channels are cleared. Channel 1 is not one, so its
  // light at 900 stays.
  fill.DeleteHighlighted(false, true);
  EXPECT_EQ(Row(1), (std::vector<Ev>{{-1, 33, 240, 240}, {900, 33, 1, 1}}));
  fill.DeleteHighlighted(false, false);
  // The last event crossed the end: it moved to X and, being the last, became an off event.
  EXPECT_EQ(Row(1), (std::vector<Ev>{{-1, 33, 240, 240}, {1000, 33, 240, 240}}));
}

TEST_F(FillTest, PaintingWritesOneEventAndClosesTheBlock) {
  Select(200, 300, 1, 2);
  VelkinData3::EventRecord paint;
  paint.Command = 33;
  paint.StartIntensity = 1;
  paint.EndIntensity = 1;
  paint.SampleNumber = 200;
  // Clears first, then paints, so the painted event meets no old events inside the block.
  fill.DeleteHighlighted(false, false);
  fill.InsertIntoHighlighted(paint, false);
  for (int ch : {1, 2})
    EXPECT_EQ(Row(ch), (std::vector<Ev>{{-1, 33, 240, 240}, {200, 33, 1, 1}, {400, 33, 240, 240}}));
  EXPECT_TRUE(f.file->AutoRefresh);

  // The last cell: X is the last snap point, where the event lasts to the end.
  Select(1000, 1000, 1, 1);
  // The record still says 200, yet the event must land at 1000: the time comes from the selection.
  fill.InsertIntoHighlighted(paint, false);
  EXPECT_EQ(Row(1).back(), (Ev{1000, 33, 1, 1}));
}

TEST_F(FillTest, IntensityToolsOnColourChannelsDimTheLastColour) {
  // Two colour parts, 200 in the low byte and 100 in the next, so that a part scaled wrongly or
  // mixed with the other shows.
  const int32_t colour = 200 + 100 * 256;
  // Each part is scaled by (240 - intensity) / 239, so 1 keeps the colour and 240 makes it black.
  // The tool always becomes command 38, with its effect carried over into the setting.
  const struct {
    int32_t intensity, command, setting;
    int32_t want_colour, want_setting;
  } cases[] = {
      {1, 33, 0, colour, 0},
      {240, 33, 0, 0, 0},
      {120, 33, 0, 100 + 50 * 256, 0},  // 200 * 120/239 = 100.4, 100 * 120/239 = 50.2
      {1, 36, 1, colour, 5},            // twinkle with random
      {1, 37, 0, colour, 2},            // shimmer
  };
  for (const auto& c : cases) {
    f.file->Events()->RemoveGroup(1, 1, 3);
    Put(3, -1, 33, 240, 240);
    Put(3, 100, 38, colour, colour);
    // The channel is off just before the block, so the colour has to be taken from further back,
    // from the event at 100.
    Put(3, 200, 33, 240, 240);
    Select(300, 300, 3, 3);
    VelkinData3::EventRecord paint;
    paint.Command = c.command;
    paint.StartIntensity = c.intensity;
    paint.EndIntensity = c.intensity;
    paint.Setting = c.setting;
    fill.DeleteHighlighted(false, false);
    fill.InsertIntoHighlighted(paint, false);
    auto& e = *f.file->Events();
    const int32_t i = e.FindLeft(1, 1, 3, 300);
    ASSERT_EQ(e.SampleNumber(i), 300);
    EXPECT_EQ(e.Command(i), 38);
    EXPECT_EQ(e.StartIntensity(i), c.want_colour) << c.intensity;
    EXPECT_EQ(e.Setting(i, 0), c.want_setting) << c.command;
    // The off event before the block was split at X, so no closing event is needed.
    EXPECT_EQ(Row(3).back(), (Ev{400, 33, 240, 240}));
  }
  // Only off events before: colour 0.
  f.file->Events()->RemoveGroup(1, 1, 3);
  // The selection from the loop, 300 to 400, still applies. Nothing is cleared this time, so the
  // insertion has to close the block at 400 itself.
  Put(3, -1, 33, 240, 240);
  VelkinData3::EventRecord paint;
  paint.Command = 33;
  paint.StartIntensity = 1;
  paint.EndIntensity = 1;
  fill.InsertIntoHighlighted(paint, false);
  EXPECT_EQ(Row(3), (std::vector<Ev>{{-1, 33, 240, 240}, {300, 38, 0, 0}, {400, 38, 0, 0}}))
      << "colour 0, closed by a black colour event";
}

// The clearing of one channel written the plain way: a temporary event one past the last snap
// point follows the channel's events, and inside events go one row at a time.
void ClearRowOneByOne(VelkinData3::Events& e, int n, int d, int c, int32_t S, int32_t X,
                      int32_t end_time, bool insert_off_event) {
  // An event that already stands at the end time takes the place of the temporary one; adding a
  // second there would give two events at one time.
  const int32_t at_end = e.FindLeft(n, d, c, end_time);
  const bool taken = at_end >= 0 && e.SampleNumber(at_end) == end_time;
  const int32_t marker = taken ? -1 : e.Add(n, d, c, end_time, false);
  // Starts at the event already running at S, since it may reach into the block and need cutting.
  const int32_t first = e.FindLeft(n, d, c, S);
  int32_t last = e.FindRight(n, d, c, X);
  // Keeps the loop off the temporary event, which only marks where the last real event ends.
  if (last >= 0 && marker >= 0 && e.SampleNumber(last) == end_time) --last;
  const auto level = SelectionFill::InterpolateLevel;
  // The limit on GetBounds keeps i + 1 inside the table.
  for (int32_t i = first; first >= 0 && last >= 0 && i <= last && i < e.GetBounds();) {
    const int32_t A = e.SampleNumber(i), B = e.SampleNumber(i + 1);
    const bool ramp = e.Command(i) == 34;
    if (A >= S && B <= X) {
      // The next row slides into index i, so i stays and only the end of the range moves down.
      e.Remove(i);
      --last;
    } else if (A < S && S < B && B <= X) {
      // The start is outside the block and stays; a ramp now ends at the level it has at S.
      if (ramp) e.SetEndIntensity(i, level(A, B, e.StartIntensity(i), e.EndIntensity(i), S));
      ++i;
    } else if (S <= A && A < X && B > X) {
      // The part before X is lost, so a ramp begins at the level it has reached there.
      if (ramp) e.SetStartIntensity(i, level(A, B, e.StartIntensity(i), e.EndIntensity(i), X));
      e.SetSampleNumber(i, X);
      ++i;
    } else if (A < S && B > X) {
      // The part after X is copied before the row changes. Its level is worked out first too,
      // because both levels depend on the end intensity that the cut at S overwrites.
      VelkinData3::EventRecord piece = e.Record(i);
      if (ramp) {
        piece.StartIntensity = level(A, B, e.StartIntensity(i), e.EndIntensity(i), X);
        e.SetEndIntensity(i, level(A, B, e.StartIntensity(i), e.EndIntensity(i), S));
      }
      const int32_t j = e.Add(n, d, c, X, false);
      e.SetCommand(j, piece.Command);
      e.SetStartIntensity(j, piece.StartIntensity);
      e.SetEndIntensity(j, piece.EndIntensity);
      // The row added at X lengthens the range by one, and a step of two passes over it.
      ++last;
      i += 2;
    } else {
      // Ends at or before S, or starts at or after X, so the block does not touch it.
      ++i;
    }
  }
  // Searched for again, because removals and splits have shifted its index.
  if (marker >= 0) e.Remove(e.FindLeft(n, d, c, end_time));
  if (insert_off_event) {
    const int32_t j = e.Add(n, d, c, S, false);
    if (j >= 0) e.SetCommand(j, 33), e.SetStartIntensity(j, 240), e.SetEndIntensity(j, 240);
  }
  // The channel's last event is turned off whatever it was, so no light burns on after it.
  const int32_t end = e.FindEnd(n, d, c);
  if (end >= 0) e.SetCommand(end, 33), e.SetStartIntensity(end, 240), e.SetEndIntensity(end, 240);
}

// Random channels (ramps, events past the last snap point and one at the time just after it)
// cleared by random blocks give the same table as the plain clearing, and a Refresh where rows
// came or went.
TEST_F(FillTest, ClearingMatchesThePlainRowByRowClearing) {
  // A fixed seed, so that a failing trial number can be run again.
  std::mt19937 random(26);
  const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  for (int trial = 0; trial < 400; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    auto& e = *f.file->Events();
    for (int ch = 1; ch <= 3; ++ch) {
      e.RemoveGroup(1, 1, ch);
      Put(ch, -1, 33, 240, 240);
      std::set<int32_t> times;
      // Multiples of 10 fall on snap points as well as between them, and go up to 1040, past the
      // last snap point. The set drops duplicates and sorts the times.
      for (int k = pick(0, 10); k > 0; --k) times.insert(pick(0, 104) * 10);
      if (pick(0, 5) == 0) times.insert(1001);
      for (int32_t t : times) Put(ch, t, pick(0, 1) ? 34 : 33, pick(1, 240), pick(1, 240));
    }
    // The block may run past the last snap point: 1000 with an end cell of 1300 still gives X =
    // 1000.
    const int32_t S = pick(0, 10) * 100, end_cell = S + pick(0, 3) * 100;
    // Row 4 has no channel, so some selections reach below the last one. The plain clearing stops
    // at 3.
    const int first_row = pick(1, 3), last_row = pick(first_row, 4);
    const bool insert_off_event = pick(0, 1) == 1;
    const int32_t X = lines.SnapX(end_cell, true);
    // Copied before either clearing runs, so both begin with the same table.
    auto plain = e.Clone();
    for (int row = first_row; row <= std::min(last_row, 3); ++row) {
      ClearRowOneByOne(*plain, 1, 1, row, S, X, 1001, insert_off_event);
    }
    // The times of all rows show when rows were added, removed or moved, but not when only a level
    // changed.
    const auto samples = [&e] {
      std::vector<int32_t> out;
      for (int32_t i = 0; i <= e.GetBounds(); ++i) out.push_back(e.SampleNumber(i));
      return out;
    };
    const std::vector<int32_t> before = samples();
    int refreshed = 0;
    const auto id = e.Refresh.Connect([&] { ++refreshed; });
    Select(S, end_cell, first_row, last_row);
    fill.DeleteHighlighted(insert_off_event, false);
    e.Refresh.Disconnect(id);
    for (int ch = 1; ch <= 3; ++ch) {
      std::vector<Ev> want;
      for (int32_t i = plain->FindBegin(1, 1, ch); i >= 0 && i <= plain->FindEnd(1, 1, ch); ++i)
        want.push_back({plain->SampleNumber(i), plain->Command(i), plain->StartIntensity(i),
                        plain->EndIntensity(i)});
      // Compared by channel before the whole table is, since this message names the channel and
      // the block.
      ASSERT_EQ(Row(ch), want) << "channel " << ch << ", block " << S << " to " << X;
    }
    EXPECT_EQ(e.UndoData(), plain->UndoData());
    // A trial that leaves the times alone makes no demand on Refresh.
    if (samples() != before) {
      EXPECT_GT(refreshed, 0) << "rows came or went";
    }
  }
}

}  // namespace
}  // namespace vavoviruv
