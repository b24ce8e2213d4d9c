#pragma once

// The editor's private clipboard: the events of a block of grid cells, pasted back onto the
// existing snap points, with the copied timing, stretched into a selection, or once per selected
// column. The system clipboard is not used.

#include <cstdint>
#include <vector>

#include "data_model/event_record.h"
#include "vavoviruv/common/dialog_service.h"
#include "vavoviruv/editing/editor_state.h"
#include "vavoviruv/event_dialogs/event_edit_host.h"
#include "vavoviruv/event_dialogs/mod_undo.h"

namespace vavoviruv::events {

inline constexpr char kPasteFailedMessage[] = "The selection could not be pasted in this area";

struct ClipboardBlock {
  int32_t StartSample = 0;
  int32_t FirstRow = 0;
  int32_t EndSample = 0;  // the snap point that starts the last copied column
  int32_t LastRow = 0;
  std::vector<VelkinData3::EventRecord> Events;  // row by row, each row in sample order
};

// Paste styles.
inline constexpr int32_t kPasteOnExisting = 1;
inline constexpr int32_t kPastePreserveTiming = 2;
inline constexpr int32_t kPasteStretch = 3;
inline constexpr int32_t kPastePerColumn = 4;
// Delete styles.
inline constexpr int32_t kDeleteBeforePaste = 0;
inline constexpr int32_t kReplaceOnly = 1;

// round(x) with halves to even, as sample positions are rounded everywhere.
int32_t RoundHalfEven(double x);

class modClipboard {
 public:
  modClipboard(EditorState& state, EventEditHost& host, GridEditTools& tools, modUndo& undo,
               DialogService& dialogs)
      : s_(state), host_(host), tools_(tools), undo_(undo), dialogs_(dialogs) {}

  // Only with an active selection; both ends of the sample range are included.
  void CopySelection();
  // Copy, then clear the selection. Taken as an edit: a snapshot first and the count raised.
  void CutSelection();
  // Clears the selection as Cut does, leaving the clipboard as it was.
  void DeleteSelection();
  // Pastes at the current selection under one undo snapshot. A failure shows its message once
  // per failing block and keeps what was changed; one Undo returns to before the paste.
  void PasteClipboard(int32_t PasteStyle, int32_t DeleteStyle);
  // True unless the channel of `Row` has an event exactly at the sample.
  bool NoEventAt(int32_t SampleNumber, int32_t Row);

  const ClipboardBlock& Clipboard() const { return clip_; }

  // The styles the paste dialog offers next (0 until the first paste).
  int32_t LastPasteStyle = 0;
  int32_t LastDeleteStyle = 0;

 private:
  // The selection is active and starts on a channel's row.
  bool SelectionOnChannels();
  // One block in style 1 to 3; false when it failed (message shown).
  bool PasteBlock(int32_t PasteStyle, int32_t DeleteStyle);
  void PasteBlockOrThrow(int32_t PasteStyle, int32_t DeleteStyle);

  EditorState& s_;
  EventEditHost& host_;
  GridEditTools& tools_;
  modUndo& undo_;
  DialogService& dialogs_;
  ClipboardBlock clip_;
};

}  // namespace vavoviruv::events
