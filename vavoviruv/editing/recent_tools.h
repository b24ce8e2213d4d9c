#pragma once

// The twelve recent-tool buttons: a painted command moves to the front (an equal entry further
// back leaves its place), and a click on one makes its command current again.

#include <cstdint>
#include <vector>

#include "data_model/event_record.h"
#include "vavoviruv/editing/editor_state.h"

namespace vavoviruv {

// The buttons 1 to 12 as the history sees them.
class HistorySlots {
 public:
  virtual ~HistorySlots() = default;
  virtual VelkinData3::EventRecord Record(int32_t index) = 0;
  // Stores and shows the record.
  virtual void SetRecord(int32_t index, const VelkinData3::EventRecord& record) = 0;
  virtual bool Visible(int32_t index) = 0;
  virtual void SetVisible(int32_t index, bool visible) = 0;
  virtual int32_t Color(int32_t index) = 0;
  virtual void SetColor(int32_t index, int32_t colour) = 0;
};

inline constexpr int32_t kHistoryButtons = 12;
inline constexpr int32_t kIdleButtonColour = 0xFFBB90;
inline constexpr int32_t kSelectedButtonColour = 0x0000FF;

// Puts CurrentCommand, without its time and address, in front; CurrentCommand ends as that.
void AddToHistory(EditorState& s, HistorySlots& slots);

// Every button hidden and empty, as a document without recent tools shows them.
void ClearHistory(HistorySlots& slots);

// A click on button `index`: its command becomes current and its tool's default.
void HistoryClick(EditorState& s, HistorySlots& slots, int32_t index);

// A tool default read back from a sequence: its intensities and option bits; intervals 0. An id
// outside 0 to 255 is ignored.
void RestoreToolDefault(EditorState& s, int32_t tool, int32_t start, int32_t end,
                        const std::vector<int32_t>& parameters);

// The recent-tool rows a sequence load delivers. The stored table lists the hidden template and
// then the buttons newest first, so the rows are kept until the load has ended and then pushed
// from the last to the first: the history comes back in its saved order, and the template's and
// hidden buttons' empty rows (command 0) never become buttons.
class HistoryRestore {
 public:
  void Add(int32_t command, int32_t start, int32_t end, const std::vector<int32_t>& parameters);
  // Pushes the kept rows through AddToHistory and forgets them.
  void Replay(EditorState& s, HistorySlots& slots);
  bool Empty() const { return rows_.empty(); }

 private:
  std::vector<VelkinData3::EventRecord> rows_;
};

}  // namespace vavoviruv
