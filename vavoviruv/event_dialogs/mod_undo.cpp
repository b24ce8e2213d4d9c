/*
 * Keeps whole-document snapshots on two bounded stacks and swaps the current document with the
 * newest one. An edit calls SaveUndo before it changes anything; Undo and Redo each save the
 * current state on the opposite stack, then restore. Changes to the stacks end in UpdateUndoMenus,
 * so the menus follow what is available.
 */
#include "vavoviruv/event_dialogs/mod_undo.h"

#include <utility>

#include "data_model/file.h"

namespace vavoviruv::events {

UndoSnapshot TakeUndoSnapshot(const VelkinData3::File& file) {
  UndoSnapshot s;
  s.EventsData = file.Events()->UndoData();
  // Also fills `ChannelLookup`, which the restore has to hand back together with the table.
  s.ChannelsData = file.Channels()->UndoData(s.ChannelLookup);
  if (auto drawings = file.DrawObjects()) s.DrawingsData = drawings->UndoData();
  s.TimelineData = file.Timeline()->UndoData();
  s.Length = file.Length;
  return s;
}

void RestoreUndoSnapshot(VelkinData3::File& file, const UndoSnapshot& s) {
  // Each restore would otherwise rebuild the index on its own.
  file.AutoRefresh = false;
  file.Timeline()->SetUndoData(s.TimelineData);
  if (auto drawings = file.DrawObjects()) drawings->SetUndoData(s.DrawingsData);
  file.Channels()->SetUndoData(s.ChannelsData, s.ChannelLookup);
  file.Events()->SetUndoData(s.EventsData);
  file.Length = s.Length;
  file.AutoRefresh = true;
  // Built from channels and events, so both must be back in place first.
  file.Bookmark()->Refresh(*file.Channels(), *file.Events());
}

// Drops from the back, the oldest end: a fourth undo snapshot pushes out the first.
void modUndo::Push(std::deque<UndoSnapshot>& stack, UndoSnapshot snapshot, int32_t levels) {
  stack.push_front(std::move(snapshot));
  while (static_cast<int32_t>(stack.size()) > levels) stack.pop_back();
}

void modUndo::SaveUndo(bool ClearRedo) {
  Push(undo_, TakeUndoSnapshot(host_.CurrentFile()), kUndoLevels);
  // Redo passes false, because clearing here would discard the entry it is about to restore.
  if (ClearRedo) redo_.clear();
  UpdateUndoMenus();
}

void modUndo::SaveRedo() {
  Push(redo_, TakeUndoSnapshot(host_.CurrentFile()), kRedoLevels);
  UpdateUndoMenus();
}

// `from` must not be empty; the callers test that.
void modUndo::Restore(std::deque<UndoSnapshot>& from) {
  UndoSnapshot snapshot = std::move(from.front());
  from.pop_front();
  RestoreUndoSnapshot(host_.CurrentFile(), snapshot);
  // The document now differs from what was saved, or may: closing must ask.
  ++s_.EditCounter;
  UpdateUndoMenus();
}

void modUndo::Undo() {
  if (!undo_.empty()) {
    // Must come first, since Restore overwrites the state being saved.
    SaveRedo();
    Restore(undo_);
  }
  host_.RefreshGrid(-1, false);
}

void modUndo::UndoAfterError() {
  if (!undo_.empty()) Restore(undo_);
  host_.RefreshGrid(-1, false);
}

void modUndo::Redo() {
  if (!redo_.empty()) {
    // Keep the redo entry while the undo push runs, so a failing read loses nothing.
    SaveUndo(false);
    Restore(redo_);
  }
  host_.RefreshGrid(-1, false);
}

void modUndo::Clear() {
  undo_.clear();
  redo_.clear();
  UpdateUndoMenus();
}

void modUndo::UpdateUndoMenus() { host_.SetUndoMenus(!undo_.empty(), !redo_.empty()); }

}  // namespace vavoviruv::events
