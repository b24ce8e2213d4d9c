/*
 * Edits the timeline's snap points and the events that stand on them. Inserting adds a snap and
 * leaves the events alone, while moving and deleting change events and only read the timeline at
 * most. The open file is fetched anew in every call, because the main window can replace it.
 * Insert and delete redraw the grid and report errors themselves; the move and the existence test
 * do neither, so their caller sees an exception.
 */
#include "vavoviruv/editing/event_lines.h"

#include <algorithm>
#include <exception>
#include <string>

#include "data_model/event_command.h"
#include "data_model/file.h"
#include "platform/base/velkin_error.h"
#include "vavoviruv/common/mod_error_handler.h"
#include "vavoviruv/editing/bulk_change.h"

namespace vavoviruv {

namespace cmd = VelkinData3::EventCommand;

using editing_detail::BulkChange;
using editing_detail::Report;

namespace {

constexpr int32_t kOff = 240;

// Copies everything but network, device, channel and sample, which the Add that made row `to` has
// already set.
void CopyFields(VelkinData3::Events& events, int32_t to, const VelkinData3::EventRecord& r) {
  events.SetCommand(to, r.Command);
  events.SetStartIntensity(to, r.StartIntensity);
  events.SetEndIntensity(to, r.EndIntensity);
  events.SetShortInterval(to, r.ShortInterval);
  events.SetLongInterval(to, r.LongInterval);
  events.SetSetting(to, 0, r.Setting);
}

}  // namespace

// With snaps at 0, 100 and 200, sample 150 gives 100, or 200 with snap_right; 250 gives 200 both
// ways, as the index is capped at the last snap. An empty timeline with snap_right gives -1.
int32_t EventLines::SnapX(int32_t sample, bool snap_right) {
  try {
    const auto timeline = x_.document.CurrentFile().Timeline();
    int32_t index = timeline->FindLeft(sample);
    if (index < 0) index = 0;
    if (snap_right) index = std::min(index + 1, timeline->GetBounds());
    if (index < 0) return -1;
    return timeline->SampleNumber(index);
  } catch (const velkin::VelkinError& e) {
    if (e.number() == 9) return 0;
    x_.dialogs.MsgBox("An error occurred attempting to get the event to the right of sample " +
                          std::to_string(sample) + ".  The application will reset.",
                      vbOKOnly, "");
    x_.host.ResetApp();
    return -1;
  }
}

void EventLines::InsertEventLine(int32_t sample, bool) {
  modErrorHandler::TraceStep("Insert Event Line");
  try {
    auto& file = x_.document.CurrentFile();
    const auto timeline = file.Timeline();
    const bool any = timeline->GetBounds() >= 0;
    // Read before the Add, after which the new snap could itself be the last one.
    const int32_t last = any ? timeline->SampleNumber(timeline->GetBounds()) : 0;
    timeline->Add(sample);
    // With the last snap at 1000 and Length 1200, a snap at 1500 makes Length 1500 and one at 1100
    // leaves it.
    if ((!any || sample > last) && sample > file.Length) file.Length = sample;
    x_.grid.RefreshGrid(-1, false);
  } catch (const std::exception& e) {
    Report(e, "frmMain.InsertEventLine");
  }
}

bool EventLines::EventLineExists(int32_t sample) {
  const auto timeline = x_.document.CurrentFile().Timeline();
  const int32_t index = timeline->FindLeft(sample);
  return index >= 0 && timeline->SampleNumber(index) == sample;
}

// Moves at most one event per channel row, and only one standing exactly on old_sample. Equal
// samples change nothing, since the event then finds itself at the target.
void EventLines::MoveEvents(int32_t old_sample, int32_t new_sample) {
  auto& file = x_.document.CurrentFile();
  auto& events = *file.Events();
  const auto channels = file.Channels();
  for (int32_t row = 1; row <= channels->GetBounds(); ++row) {
    const int32_t n = channels->Network(row), d = channels->Device(row), c = channels->Channel(row);
    const int32_t i = events.FindLeft(n, d, c, old_sample);
    if (i < 0 || events.SampleNumber(i) != old_sample) continue;
    // A channel with an event at the target keeps its event rather than lose the moved one.
    const int32_t there = events.FindLeft(n, d, c, new_sample);
    if (there >= 0 && events.SampleNumber(there) == new_sample) continue;
    const auto copy = events.Record(i);
    events.Remove(i);
    const int32_t j = events.Add(n, d, c, new_sample, false);
    if (j >= 0) CopyFields(events, j, copy);
  }
}

void EventLines::DeleteEvents(int32_t sample) {
  modErrorHandler::TraceStep("Delete Events");
  // Events at -1 cannot be removed, and no snap point lies below 0.
  if (sample < 0) return;
  try {
    auto& file = x_.document.CurrentFile();
    const auto timeline = file.Timeline();
    int32_t next_snap = -1;
    const int32_t right = timeline->FindRight(sample);
    if (right >= 0) next_snap = timeline->SampleNumber(right);
    {
      // The inner block ends the bulk change before the redraw, so the grid is drawn from the
      // rebuilt index.
      BulkChange bulk(file);
      auto& events = *file.Events();
      int32_t i = 0;
      while (i <= events.GetBounds()) {
        if (events.SampleNumber(i) != sample) {
          ++i;
          continue;
        }
        // An off is carried to the next snap unless the channel already has an event there: with
        // snaps 100 and 200, deleting at 100 puts the off at 200. Other commands are simply
        // removed.
        const bool off = events.Command(i) == cmd::kSetIntensity && events.StartIntensity(i) == kOff;
        if (!off) {
          // The following row slides into i, so i must not advance.
          events.Remove(i);
          continue;
        }
        // Tested before row i + 1 is read below.
        if (i == events.GetBounds()) {
          ++i;  // the table's last row stays
          continue;
        }
        const auto copy = events.Record(i);
        const bool next_is_ours = events.Network(i + 1) == copy.Network &&
                                  events.Device(i + 1) == copy.Device &&
                                  events.Channel(i + 1) == copy.Channel &&
                                  events.SampleNumber(i + 1) == next_snap;
        if (!next_is_ours) {
          const int32_t j = events.Add(copy.Network, copy.Device, copy.Channel, next_snap, false);
          if (j >= 0) CopyFields(events, j, copy);
        }
        // Looked up again, because the Add may have shifted the rows.
        events.Remove(events.FindLeft(copy.Network, copy.Device, copy.Channel, sample));
      }
    }
    x_.grid.RefreshGrid(-1, false);
    x_.input.Sleep(100);
  } catch (const std::exception& e) {
    Report(e, "frmMain.DeleteEvents");
  }
}

}  // namespace vavoviruv
