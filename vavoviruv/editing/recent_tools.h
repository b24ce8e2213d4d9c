#pragma once

// The twelve recent-tool buttons: a painted command moves to the front (an equal entry further
// back leaves its place), and a click on one makes its command current again.

#include <cstdint>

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

// A click on button `index`: its command becomes current and its tool's default.
void HistoryClick(EditorState& s, HistorySlots& slots, int32_t index);

}  // namespace vavoviruv
