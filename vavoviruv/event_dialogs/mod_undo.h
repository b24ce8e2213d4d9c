#pragma once

// Whole-document snapshots for Undo (three levels) and Redo (two). A snapshot is the data
// model's opaque table strings plus the sequence length, which inserting a snap point past the
// end can change. The stacks move snapshots; they are never copied.

#include <cstdint>
#include <deque>
#include <string>

#include "vavoviruv/editing/editor_state.h"
#include "vavoviruv/event_dialogs/event_edit_host.h"

namespace vavoviruv::events {

struct UndoSnapshot {
  std::string EventsData;
  std::string ChannelsData;
  std::string ChannelLookup;
  std::string DrawingsData;
  std::string TimelineData;
  int32_t Length = 0;
};

// Reads the four tables and the length of `file`, in the order events, channels, drawings,
// timeline.
UndoSnapshot TakeUndoSnapshot(const VelkinData3::File& file);
// Puts a snapshot back with the index rebuilt once at the end.
void RestoreUndoSnapshot(VelkinData3::File& file, const UndoSnapshot& snapshot);

class modUndo {
 public:
  static constexpr int32_t kUndoLevels = 3;
  static constexpr int32_t kRedoLevels = 2;

  modUndo(EditorState& state, EventEditHost& host) : s_(state), host_(host) {}

  // A snapshot before an edit; `ClearRedo` empties the redo stack (every edit but Redo's own).
  void SaveUndo(bool ClearRedo);
  // Restores the newest snapshot, keeping the state left for Redo. Only redraws when empty.
  void Undo();
  // The error reporter's undo mode: as Undo, but the broken half-edit is not kept for Redo.
  void UndoAfterError();
  void Redo();
  // Both stacks emptied: the document was replaced (new, open, import, reset).
  void Clear();
  void UpdateUndoMenus();

  int32_t UndoCount() const { return static_cast<int32_t>(undo_.size()); }
  int32_t RedoCount() const { return static_cast<int32_t>(redo_.size()); }

 private:
  void SaveRedo();
  void Restore(std::deque<UndoSnapshot>& from);
  static void Push(std::deque<UndoSnapshot>& stack, UndoSnapshot snapshot, int32_t levels);

  EditorState& s_;
  EventEditHost& host_;
  std::deque<UndoSnapshot> undo_;  // front is the newest
  std::deque<UndoSnapshot> redo_;
};

}  // namespace vavoviruv::events
