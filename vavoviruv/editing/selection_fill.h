#pragma once

// Painting the selected block of cells: clearing it on every selected channel (events inside go,
// events across its edges are cut there, cut ramps keep their levels on the old line) and
// filling it with one event at its start, closed by an off event at its right edge.

#include <cstdint>

#include "data_model/event_record.h"
#include "vavoviruv/editing/editor_seams.h"
#include "vavoviruv/editing/editor_state.h"
#include "vavoviruv/editing/event_lines.h"

namespace vavoviruv {

class SelectionFill {
 public:
  struct Seams {
    CurrentDocument& document;
    GridPainter& grid;
    EventLines& lines;
  };
  SelectionFill(EditorState& state, Seams seams) : s_(state), x_(seams) {}

  // Clears GridSelection on its rows (only colour channels with `rgb_only`); with
  // `insert_off_event` an off event then starts at the block and the grid is redrawn.
  void DeleteHighlighted(bool insert_off_event, bool rgb_only);
  // Writes `event_data` at the block's start on its rows, as a colour on colour channels, and
  // closes the block where the channel has no event at its right edge. Follows a
  // DeleteHighlighted of the same block.
  void InsertIntoHighlighted(const VelkinData3::EventRecord& event_data, bool rgb_only);

  // The level at `at` on the line from `start_level` at `start` to `end_level` at `end`, rounded
  // down. Throws for start == end.
  static int32_t InterpolateLevel(int32_t start, int32_t end, int32_t start_level,
                                  int32_t end_level, int32_t at);
  // The colour of the channel's nearest earlier colour event that is not black, looking past
  // off events; 0 when a lit event of another kind comes first or there is none.
  int32_t LastRgbLevel(int32_t network, int32_t device, int32_t channel, int32_t sample);

 private:
  EditorState& s_;
  Seams x_;
};

}  // namespace vavoviruv
