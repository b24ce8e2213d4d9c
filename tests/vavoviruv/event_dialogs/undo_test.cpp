#include "vavoviruv/event_dialogs/mod_undo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/vavoviruv/event_dialogs/event_fakes.h"

namespace vavoviruv::events {
namespace {

using testing::AddEvent;
using testing::FakeHost;
using testing::Tables;

// Edit k touches all four tables and the length, so a restore of the wrong moment shows.
void Edit(VelkinData3::File& f, int k) {
  f.Channels()->Add(1, 1, k, "Channel " + std::to_string(k), 99);
  AddEvent(f, 1, 1, k, 100 * k);
  f.Timeline()->Add(1000 * k);
  f.DrawObjects()->Add(1, 1, k);
  f.Length = 5000 * k;
}

TEST(UndoTest, SequenceOfEditsUndosAndRedos) {
  FakeHost host;
  EditorState state;
  modUndo undo(state, host);
  auto& f = *host.file;

  // Before any snapshot: Undo and Redo only redraw.
  undo.Undo();
  undo.Redo();
  EXPECT_EQ(host.refreshes, 2);
  EXPECT_FALSE(host.undo_menu);
  EXPECT_FALSE(host.redo_menu);
  EXPECT_EQ(state.EditCounter, 0);

  std::vector<std::string> before;  // before[k]: the document before edit k+1
  for (int k = 1; k <= 4; ++k) {
    before.push_back(Tables(f));
    undo.SaveUndo(true);
    Edit(f, k);
  }
  const std::string after_all = Tables(f);
  EXPECT_EQ(undo.UndoCount(), 3);

  struct Step {
    const char* what;
    bool redo;           // Redo instead of Undo
    std::string expect;  // the document afterwards
    int undo_count, redo_count;
  };
  const std::vector<Step> steps = {
      {"undo 1", false, before[3], 2, 1},  {"undo 2", false, before[2], 1, 2},
      {"undo 3", false, before[1], 0, 2},  {"undo on empty", false, before[1], 0, 2},
      {"redo 1", true, before[2], 1, 1},   {"redo 2", true, before[3], 2, 0},
      {"redo on empty", true, before[3], 2, 0},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    step.redo ? undo.Redo() : undo.Undo();
    EXPECT_EQ(Tables(f), step.expect);
    EXPECT_EQ(undo.UndoCount(), step.undo_count);
    EXPECT_EQ(undo.RedoCount(), step.redo_count);
    EXPECT_EQ(host.undo_menu, step.undo_count != 0);
    EXPECT_EQ(host.redo_menu, step.redo_count != 0);
  }
  EXPECT_NE(Tables(f), after_all);  // the third redo level never existed
  // Five restoring steps; the two on empty stacks change nothing.
  EXPECT_EQ(state.EditCounter, 5);
}

TEST(UndoTest, UndoThenRedoIsIdentityAndAnEditEmptiesRedo) {
  FakeHost host;
  EditorState state;
  modUndo undo(state, host);
  auto& f = *host.file;
  undo.SaveUndo(true);
  Edit(f, 1);
  undo.SaveUndo(true);
  Edit(f, 2);
  const std::string edited = Tables(f);

  undo.Undo();
  undo.Redo();
  EXPECT_EQ(Tables(f), edited);

  undo.Undo();
  EXPECT_EQ(undo.RedoCount(), 1);
  undo.SaveUndo(true);
  Edit(f, 3);
  EXPECT_EQ(undo.RedoCount(), 0);
  EXPECT_FALSE(host.redo_menu);
  const std::string third = Tables(f);
  undo.Redo();
  EXPECT_EQ(Tables(f), third);
}

TEST(UndoTest, RestoredDocumentHasItsIndexRebuilt) {
  FakeHost host;
  EditorState state;
  modUndo undo(state, host);
  auto& f = *host.file;
  f.Channels()->Add(1, 1, 1, "A", 1);
  AddEvent(f, 1, 1, 1, 88200 * 3);
  undo.SaveUndo(true);
  f.Events()->Remove(f.Events()->FindBegin(1, 1, 1));
  undo.Undo();
  // The index finds the restored event in its second.
  EXPECT_GE(f.Bookmark()->FindLeft(1, 88200 * 3), 0);
  EXPECT_TRUE(f.AutoRefresh);
}

TEST(UndoTest, SaveThenUndoCountsAsChanged) {
  FakeHost host;
  EditorState state;
  modUndo undo(state, host);
  undo.SaveUndo(true);
  Edit(*host.file, 1);
  ++state.EditCounter;
  host.file->EditCount = state.EditCounter;  // saved
  EXPECT_FALSE(DocumentChanged(state, host.file->EditCount));
  undo.Undo();
  EXPECT_TRUE(DocumentChanged(state, host.file->EditCount));
}

TEST(UndoTest, ClearEmptiesBothStacks) {
  FakeHost host;
  EditorState state;
  modUndo undo(state, host);
  undo.SaveUndo(true);
  undo.SaveUndo(true);
  undo.Undo();
  ASSERT_EQ(undo.RedoCount(), 1);
  undo.Clear();
  EXPECT_EQ(undo.UndoCount(), 0);
  EXPECT_EQ(undo.RedoCount(), 0);
  EXPECT_FALSE(host.undo_menu);
  EXPECT_FALSE(host.redo_menu);
  // A new document is not touched by an Undo of the old one.
  host.file = std::make_shared<VelkinData3::File>();
  Edit(*host.file, 7);
  const std::string fresh = Tables(*host.file);
  undo.Undo();
  EXPECT_EQ(Tables(*host.file), fresh);
}

TEST(UndoTest, UndoAfterErrorKeepsNothingForRedo) {
  FakeHost host;
  EditorState state;
  modUndo undo(state, host);
  const std::string clean = Tables(*host.file);
  undo.SaveUndo(true);
  Edit(*host.file, 1);  // the half-edit that failed
  undo.UndoAfterError();
  EXPECT_EQ(Tables(*host.file), clean);
  EXPECT_EQ(undo.RedoCount(), 0);
  EXPECT_EQ(undo.UndoCount(), 0);
}

}  // namespace
}  // namespace vavoviruv::events
