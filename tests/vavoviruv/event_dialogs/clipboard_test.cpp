#include "vavoviruv/event_dialogs/mod_clipboard.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "platform/forms/scripted_dialog_service.h"
#include "tests/vavoviruv/event_dialogs/event_fakes.h"

namespace vavoviruv::events {
namespace {

using testing::AddEvent;
using testing::Ev;
using testing::EventsOf;
using testing::FakeHost;
using testing::FakeTools;
using testing::Marks;
using testing::Tables;

// Four channels on rows 1 to 4 at 1/1/1 to 1/1/4 and the given snap points.
struct Fixture {
  FakeHost host;
  EditorState state;
  FakeTools tools{host, state};
  modUndo undo{state, host};
  velkin::forms::ScriptedDialogService dialogs;
  modClipboard clip{state, host, tools, undo, dialogs};
  VelkinData3::File& f = *host.file;

  explicit Fixture(std::vector<int32_t> marks) {
    f.Length = marks.back();
    for (int32_t s : marks) f.Timeline()->Add(s);
    for (int32_t c = 1; c <= 4; ++c) f.Channels()->Add(1, 1, c, "C" + std::to_string(c), c);
  }
  void Select(int32_t start, int32_t first_row, int32_t end, int32_t last_row) {
    state.GridSelection = {start, first_row, end, last_row, true, 0, 0};
  }
};

TEST(ClipboardTest, CopyTakesBothEndsAndOnlyTheSelectedRows) {
  Fixture x({0, 100, 200, 300, 1000});
  AddEvent(x.f, 1, 1, 1, 99);
  AddEvent(x.f, 1, 1, 1, 100, 33, 10, 10);
  AddEvent(x.f, 1, 1, 1, 200, 34, 1, 240);
  AddEvent(x.f, 1, 1, 1, 201);
  AddEvent(x.f, 1, 1, 2, 150, 36, 5, 6);
  AddEvent(x.f, 1, 1, 3, 100);  // a row outside the selection

  x.clip.CopySelection();  // no selection yet: nothing
  EXPECT_TRUE(x.clip.Clipboard().Events.empty());

  x.Select(100, 1, 200, 2);
  x.clip.CopySelection();
  const auto& got = x.clip.Clipboard();
  ASSERT_EQ(got.Events.size(), 3u);
  EXPECT_EQ(got.Events[0].SampleNumber, 100);
  EXPECT_EQ(got.Events[1].SampleNumber, 200);
  EXPECT_EQ(got.Events[1].Command, 34);
  EXPECT_EQ(got.Events[2].Channel, 2);
  EXPECT_EQ(got.StartSample, 100);
  EXPECT_EQ(got.LastRow, 2);
}

// Rows 1 and 2 over the columns 100-200 and 200-300.
void CopyBlock(Fixture& x) {
  AddEvent(x.f, 1, 1, 1, 100, 33, 10, 10);
  AddEvent(x.f, 1, 1, 1, 200, 34, 1, 240);
  AddEvent(x.f, 1, 1, 2, 200, 36, 5, 6, 1);
  x.Select(100, 1, 200, 2);
  x.clip.CopySelection();
}

TEST(ClipboardTest, PreserveTimingCreatesShiftedMarksAndClosesRows) {
  Fixture x({0, 100, 200, 300, 1000, 2000});
  CopyBlock(x);
  AddEvent(x.f, 1, 1, 4, 1200, 37, 5, 5);  // already starts at the closing mark
  x.Select(1000, 3, 1000, 3);
  const int32_t edits = x.state.EditCounter;
  x.clip.PasteClipboard(kPastePreserveTiming, kDeleteBeforePaste);

  EXPECT_EQ(Marks(x.f), (std::vector<int32_t>{0, 100, 200, 300, 1000, 1100, 1200, 2000}));
  EXPECT_EQ(EventsOf(x.f, 1, 1, 3),
            (std::vector<Ev>{{1000, 33, 10, 10}, {1100, 34, 1, 240}, {1200, 33, 240, 240}}));
  // Row 4: the delete's off-event at the start, the pasted event, its own event kept.
  EXPECT_EQ(EventsOf(x.f, 1, 1, 4),
            (std::vector<Ev>{{1000, 33, 240, 240}, {1100, 36, 5, 6}, {1200, 37, 5, 5}}));
  EXPECT_EQ(x.f.Events()->Setting(x.f.Events()->FindLeft(1, 1, 4, 1100), 0), 1);
  const GridSelectionRecord expect{1000, 3, 1100, 4, true, 0, 0};
  EXPECT_EQ(x.state.GridSelection, expect);
  EXPECT_EQ(x.state.EditCounter, edits + 1);
  EXPECT_EQ(x.undo.UndoCount(), 1);
}

TEST(ClipboardTest, ReplaceOnlyKeepsWhatItDoesNotReplace) {
  struct Case {
    int32_t delete_style;
    std::vector<Ev> row4;
  };
  const Case cases[] = {
      {kDeleteBeforePaste, {{1000, 33, 240, 240}, {1100, 36, 5, 6}, {1200, 33, 240, 240}}},
      {kReplaceOnly, {{1000, 37, 9, 9}, {1100, 36, 5, 6}, {1200, 33, 240, 240}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.delete_style);
    Fixture x({0, 100, 200, 300, 1000, 2000});
    CopyBlock(x);
    AddEvent(x.f, 1, 1, 4, 1000, 37, 9, 9);
    x.Select(1000, 3, 1000, 3);
    x.clip.PasteClipboard(kPastePreserveTiming, c.delete_style);
    EXPECT_EQ(EventsOf(x.f, 1, 1, 4), c.row4);
  }
}

TEST(ClipboardTest, OnExistingMarksUsesTheColumnsThere) {
  Fixture x({0, 100, 200, 300, 1000, 1500, 2000});
  CopyBlock(x);
  x.Select(1000, 3, 1000, 3);
  x.clip.PasteClipboard(kPasteOnExisting, kReplaceOnly);
  EXPECT_EQ(Marks(x.f), (std::vector<int32_t>{0, 100, 200, 300, 1000, 1500, 2000}));
  EXPECT_EQ(EventsOf(x.f, 1, 1, 3),
            (std::vector<Ev>{{1000, 33, 10, 10}, {1500, 34, 1, 240}, {2000, 33, 240, 240}}));
}

TEST(ClipboardTest, StretchScalesDistancesWithHalvesToEven) {
  struct Case {
    const char* what;
    std::vector<int32_t> marks;
    int32_t copy_start, copy_end, target;
    std::vector<int32_t> pasted;  // row 3's event samples, the closing off-event last
  };
  const Case cases[] = {
      // Twice as wide: 100-200-300 into 1000-1400.
      {"double", {0, 100, 200, 300, 1000, 1400, 2000}, 100, 200, 1000, {1000, 1200, 1400}},
      // Source 100..104 into 10 samples: offsets 1 and 3 give 2.5 and 7.5, so 2 and 8.
      {"halves", {0, 100, 101, 103, 104, 1000, 1010, 2000}, 100, 103, 1000,
       {1000, 1002, 1008, 1010}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture x(c.marks);
    for (int32_t s : c.marks) {
      if (s >= c.copy_start && s <= c.copy_end) AddEvent(x.f, 1, 1, 1, s, 33, 10, 10);
    }
    x.Select(c.copy_start, 1, c.copy_end, 1);
    x.clip.CopySelection();
    x.Select(c.target, 3, c.target, 3);
    x.clip.PasteClipboard(kPasteStretch, kDeleteBeforePaste);
    std::vector<int32_t> samples;
    for (const auto& e : EventsOf(x.f, 1, 1, 3)) samples.push_back(e.sample);
    EXPECT_EQ(samples, c.pasted);
    EXPECT_EQ(x.dialogs.asked().size(), 0u);
  }
}

TEST(ClipboardTest, PerColumnPastesOneCopyPerColumnUnderOneSnapshot) {
  Fixture x({0, 100, 200, 1000, 1100, 1200, 1300, 2000});
  AddEvent(x.f, 1, 1, 1, 100, 33, 10, 10);
  x.Select(100, 1, 100, 1);
  x.clip.CopySelection();
  const std::string before = Tables(x.f);
  x.undo.SaveUndo(true);  // an earlier edit: it must stay reachable
  x.Select(1000, 2, 1200, 2);
  const auto selection = x.state.GridSelection;
  x.clip.PasteClipboard(kPastePerColumn, kDeleteBeforePaste);

  EXPECT_EQ(EventsOf(x.f, 1, 1, 2), (std::vector<Ev>{{1000, 33, 10, 10},
                                                    {1100, 33, 10, 10},
                                                    {1200, 33, 10, 10},
                                                    {1300, 33, 240, 240}}));
  EXPECT_EQ(x.state.GridSelection, selection);
  EXPECT_EQ(x.undo.UndoCount(), 2);
  x.undo.Undo();
  EXPECT_EQ(Tables(x.f), before);
}

// A paste that fails once it has begun: its message once, and one Undo takes back what it left.
// (Before, a paste onto rows past the last channel served as the example: it now changes
// nothing, below.)
TEST(ClipboardTest, FailingPasteShowsItsMessageOnceAndOneUndoRestores) {
  Fixture x({0, 100, 200, 300, 1000, 2000});
  CopyBlock(x);
  // The snap point under the copied events at 200 is gone: they lie off the copied columns.
  x.f.Timeline()->Remove(x.f.Timeline()->FindLeft(200));
  const std::string before = Tables(x.f);
  x.Select(1000, 3, 1000, 3);
  x.dialogs.AnswerMsgBox(vbOK);
  x.clip.PasteClipboard(kPastePreserveTiming, kDeleteBeforePaste);
  ASSERT_EQ(x.dialogs.asked().size(), 1u);
  EXPECT_EQ(x.dialogs.asked()[0].text, kPasteFailedMessage);
  EXPECT_NE(Tables(x.f), before);  // the marks it created stay until the Undo
  x.undo.Undo();
  EXPECT_EQ(Tables(x.f), before);
}

// Rows past the last channel hold nothing: Delete Selection, Cut and a paste there change
// nothing, take no undo level and count no edit; a paste says it failed.
TEST(ClipboardTest, NothingOnRowsWithoutAChannelIsAnEdit) {
  struct Case {
    const char* name;
    int32_t first_row, last_row;
    std::function<void(modClipboard&)> act;
    bool refused;  // the paste-failed message
  };
  const auto paste = [](int32_t style) {
    return [style](modClipboard& c) { c.PasteClipboard(style, kDeleteBeforePaste); };
  };
  const Case cases[] = {
      {"delete below", 5, 6, [](modClipboard& c) { c.DeleteSelection(); }, false},
      {"cut below", 5, 5, [](modClipboard& c) { c.CutSelection(); }, false},
      {"paste on existing below", 5, 5, paste(kPasteOnExisting), true},
      {"paste preserving timing below", 6, 6, paste(kPastePreserveTiming), true},
      {"paste stretched below", 5, 5, paste(kPasteStretch), true},
      {"paste per column below", 5, 5, paste(kPastePerColumn), true},
      // Two rows copied onto the last channel: the second has no row.
      {"paste reaching past the last channel", 4, 4, paste(kPastePreserveTiming), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture x({0, 100, 200, 300, 1000, 2000});
    CopyBlock(x);
    const size_t clipped = x.clip.Clipboard().Events.size();
    const std::string before = Tables(x.f);
    x.Select(1000, c.first_row, 2000, c.last_row);
    if (c.refused) x.dialogs.AnswerMsgBox(vbOK);
    c.act(x.clip);
    EXPECT_EQ(Tables(x.f), before);
    EXPECT_EQ(x.state.EditCounter, 0);
    EXPECT_EQ(x.undo.UndoCount(), 0);
    EXPECT_EQ(x.clip.Clipboard().Events.size(), clipped) << "the clipboard was replaced";
    ASSERT_EQ(x.dialogs.asked().size(), c.refused ? 1u : 0u);
    if (c.refused) {
      EXPECT_EQ(x.dialogs.asked()[0].text, kPasteFailedMessage);
    }
  }
}

TEST(ClipboardTest, EmptyClipboardFailsWithTheMessage) {
  Fixture x({0, 100, 200});
  x.Select(0, 1, 0, 1);
  x.dialogs.AnswerMsgBox(vbOK);
  x.clip.PasteClipboard(kPasteOnExisting, kDeleteBeforePaste);
  EXPECT_EQ(x.dialogs.asked().size(), 1u);
}

// Cut and Delete Selection are each one edit: counted, and taken back by one Undo without the
// edit made before them.
TEST(ClipboardTest, CutAndDeleteAreEachOneEditOfTheirOwn) {
  struct Case {
    const char* name;
    void (modClipboard::*clear)();
    size_t clipped;
  };
  const Case cases[] = {
      {"Cut", &modClipboard::CutSelection, 2},
      {"Delete Selection", &modClipboard::DeleteSelection, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture x({0, 100, 200, 300, 1000});
    AddEvent(x.f, 1, 1, 1, 100, 33, 10, 10);
    AddEvent(x.f, 1, 1, 1, 200, 34, 1, 240);
    // The edit before: a snapshot, one more event, counted.
    x.undo.SaveUndo(true);
    AddEvent(x.f, 1, 1, 2, 100, 33, 50, 50);
    ++x.state.EditCounter;
    const std::string before = Tables(x.f);

    x.Select(100, 1, 200, 1);
    (x.clip.*c.clear)();
    EXPECT_EQ(x.clip.Clipboard().Events.size(), c.clipped);
    EXPECT_EQ(EventsOf(x.f, 1, 1, 1), (std::vector<Ev>{{100, 33, 240, 240}}));
    EXPECT_EQ(x.state.EditCounter, 2);
    x.undo.Undo();
    EXPECT_EQ(Tables(x.f), before);

    // Without a selection nothing changes and nothing is counted.
    const int32_t count = x.state.EditCounter;
    x.state.GridSelection.Active = false;
    (x.clip.*c.clear)();
    EXPECT_EQ(Tables(x.f), before);
    EXPECT_EQ(x.state.EditCounter, count);
  }
}

}  // namespace
}  // namespace vavoviruv::events
