/*
 * Keeps recent commands in move-to-front order and makes a clicked one current again. AddToHistory
 * pushes EditorState's CurrentCommand onto the HistorySlots buttons; HistoryClick goes the other
 * way, from a button to CurrentCommand and its tool's default. On a load, HistoryRestore collects
 * rows, and Replay sends them through AddToHistory, so they pass the same duplicate check as
 * painted ones.
 */
#include "vavoviruv/editing/recent_tools.h"

#include "vavoviruv/common/mod_error_handler.h"

namespace vavoviruv {

void AddToHistory(EditorState& s, HistorySlots& slots) {
  modErrorHandler::TraceStep("Add To History");
  VelkinData3::EventRecord entry = s.CurrentCommand;
  // Cleared before the comparison, so the same command painted on two channels counts as one
  // entry.
  entry.SampleNumber = entry.Network = entry.Device = entry.Channel = 0;
  // An equal entry further back leaves its place; the ones behind it move up.
  for (int32_t a = 1; a <= kHistoryButtons; ++a) {
    if (!slots.Visible(a) || !(slots.Record(a) == entry)) continue;
    // With the equal entry in slot 3, slots 4 to 12 move to 3 to 11 here and back again below, so
    // only slots 1 and 2 end up one place further on.
    for (int32_t i = a + 1; i <= kHistoryButtons; ++i) {
      slots.SetRecord(i - 1, slots.Record(i));
      slots.SetVisible(i - 1, slots.Visible(i));
    }
    break;
  }
  // Runs from the back so that no slot is overwritten before it is copied. Without an equal entry,
  // the record in slot 12 drops out.
  for (int32_t b = kHistoryButtons - 1; b >= 1; --b) {
    slots.SetRecord(b + 1, slots.Record(b));
    slots.SetVisible(b + 1, slots.Visible(b));
  }
  s.CurrentCommand = entry;
  slots.SetRecord(1, entry);
  slots.SetVisible(1, true);
  // Colours did not move with the records. The mark goes to slot 1 only if a later button had it;
  // with none marked, none becomes marked.
  for (int32_t d = 2; d <= kHistoryButtons; ++d) {
    if (slots.Color(d) == kIdleButtonColour) continue;
    slots.SetColor(d, kIdleButtonColour);
    slots.SetColor(1, kSelectedButtonColour);
    break;
  }
}

void ClearHistory(HistorySlots& slots) {
  for (int32_t i = 1; i <= kHistoryButtons; ++i) {
    slots.SetRecord(i, {});
    slots.SetVisible(i, false);
    slots.SetColor(i, kIdleButtonColour);
  }
}

void HistoryClick(EditorState& s, HistorySlots& slots, int32_t index) {
  modErrorHandler::TraceStep("History Button");
  if (index < 1 || index > kHistoryButtons) return;
  s.CurrentCommand = slots.Record(index);
  for (int32_t i = 1; i <= kHistoryButtons; ++i)
    slots.SetColor(i, i == index ? kSelectedButtonColour : kIdleButtonColour);
  const int32_t tool = s.CurrentCommand.Command;
  // The id indexes CommandDefaults. One outside the range stops here, with CurrentCommand and the
  // colours already changed.
  if (tool < 0 || tool > 255) return;
  s.CurrentTool = tool;
  s.CommandDefaults[static_cast<size_t>(tool)] = s.CurrentCommand;
  s.ToolMode = 0;
  s.PendingEventEdit = false;  // a tool change drops an unwritten Event Information answer
}

namespace {

VelkinData3::EventRecord StoredCommand(int32_t command, int32_t start, int32_t end,
                                       const std::vector<int32_t>& parameters) {
  VelkinData3::EventRecord r;
  r.Command = command;
  r.StartIntensity = start;
  r.EndIntensity = end;
  r.Setting = parameters.empty() ? 0 : parameters.front();
  return r;
}

}  // namespace

void RestoreToolDefault(EditorState& s, int32_t tool, int32_t start, int32_t end,
                        const std::vector<int32_t>& parameters) {
  if (tool < 0 || tool > 255) return;
  VelkinData3::EventRecord& d = s.CommandDefaults[static_cast<size_t>(tool)];
  d.StartIntensity = start;
  d.EndIntensity = end;
  d.ShortInterval = d.LongInterval = 0;
  d.Setting = parameters.empty() ? 0 : parameters.front();
}

void HistoryRestore::Add(int32_t command, int32_t start, int32_t end,
                         const std::vector<int32_t>& parameters) {
  // Empty rows are the template and hidden buttons; a command outside the tool ids selects
  // nothing when clicked.
  if (command <= 0 || command > 255) return;
  rows_.push_back(StoredCommand(command, start, end, parameters));
}

void HistoryRestore::Replay(EditorState& s, HistorySlots& slots) {
  std::vector<VelkinData3::EventRecord> rows;
  // Emptying rows_ first means a second Replay pushes nothing. The row added first is pushed last
  // and ends up in slot 1 and in CurrentCommand.
  rows.swap(rows_);
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    s.CurrentCommand = *it;
    AddToHistory(s, slots);
  }
}

}  // namespace vavoviruv
