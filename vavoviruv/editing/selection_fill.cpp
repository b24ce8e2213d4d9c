/*
 * Clears and fills a block of grid cells in the event table, channel by channel over the rows of
 * GridSelection. An event lasts until its channel's next event, so cutting one means moving its
 * start, changing its ramp levels or adding a row. DeleteHighlighted makes room between the start
 * sample S and the snapped end X; InsertIntoHighlighted then writes the new event at S and closes
 * the block at X. For colour channels an intensity is turned into a packed colour, based on what
 * LastRgbLevel finds before the block.
 */
#include "vavoviruv/editing/selection_fill.h"

#include <cmath>
#include <cstdlib>
#include <exception>
#include <functional>

#include "data_model/device_type.h"
#include "data_model/event_command.h"
#include "data_model/file.h"
#include "platform/base/vb_math.h"
#include "platform/base/velkin_error.h"
#include "vavoviruv/common/mod_error_handler.h"
#include "vavoviruv/editing/bulk_change.h"

namespace vavoviruv {

namespace cmd = VelkinData3::EventCommand;
using velkin::vb::CLng;

using editing_detail::BulkChange;
using editing_detail::Report;

namespace {

constexpr int32_t kOff = 240;

void SetOff(VelkinData3::Events& events, int32_t i) {
  events.SetCommand(i, cmd::kSetIntensity);
  events.SetStartIntensity(i, kOff);
  events.SetEndIntensity(i, kOff);
}

}  // namespace

int32_t SelectionFill::InterpolateLevel(int32_t start, int32_t end, int32_t start_level,
                                        int32_t end_level, int32_t at) {
  if (start == end) throw velkin::VelkinError(11, "frmMain.InterpolateLevel", "Division by zero");
  // From level 240 at sample 0 to level 40 at sample 400, sample 100 gives q = 0.25 and level 190.
  const double q = (static_cast<double>(at) - start) / (static_cast<double>(end) - start);
  return velkin::vb::IntL(start_level + (static_cast<double>(end_level) - start_level) * q);
}

int32_t SelectionFill::LastRgbLevel(int32_t network, int32_t device, int32_t channel,
                                    int32_t sample) {
  const auto& events = *x_.document.CurrentFile().Events();
  int32_t result = 0;
  int32_t t = sample;
  while (t > 0) {
    // Searching from t - 1 leaves out an event at the sample itself, so only what comes before the
    // block's start counts.
    const int32_t i = events.FindLeft(network, device, channel, t - 1);
    if (i < 0) break;
    if (events.Command(i) == cmd::kRgb) {
      // A fade to black has end colour 0, so its start colour is used; if both are 0, the search
      // goes on to the left.
      result = events.EndIntensity(i) != 0 ? events.EndIntensity(i) : events.StartIntensity(i);
    } else if (!(events.StartIntensity(i) == kOff && events.EndIntensity(i) == kOff)) {
      return 0;
    }
    const int32_t earlier = events.SampleNumber(i);
    if (result > 0) break;
    if (earlier >= t) break;  // no progress: the channel's first event
    t = earlier;
  }
  return result;
}

void SelectionFill::DeleteHighlighted(bool insert_off_event, bool rgb_only) {
  modErrorHandler::TraceStep("Delete Highlighted");
  auto& file = x_.document.CurrentFile();
  try {
    BulkChange bulk(file);
    auto& events = *file.Events();
    const auto channels = file.Channels();
    const auto timeline = file.Timeline();
    const int32_t S = s_.GridSelection.StartSample;
    const int32_t X = x_.lines.SnapX(s_.GridSelection.EndSample, true);
    const int32_t end_time = timeline->SampleNumber(timeline->GetBounds()) + 1;
    for (int32_t row = s_.GridSelection.FirstRow; row <= s_.GridSelection.LastRow; ++row) {
      if (row < 1 || row > channels->GetBounds()) continue;
      if (rgb_only && !VelkinData3::DeviceType::IsColour(channels->DeviceType(row))) continue;
      const int32_t n = channels->Network(row), d = channels->Device(row), c = channels->Channel(row);
      // The channel's last event before end_time (one past the last snap point) is cut as if
      // another event followed it there; an event of the channel already at that time plays
      // that part itself.
      const int32_t at_end = events.FindLeft(n, d, c, end_time);
      const bool open_end = !(at_end >= 0 && events.SampleNumber(at_end) == end_time);
      // An event ends where the next row starts. With open_end, the tests on row i + 1 keep a
      // channel's last event from taking its end from another channel's row.
      const auto next_sample = [&](int32_t i) {
        if (open_end && (i >= events.GetBounds() || events.Network(i + 1) != n ||
                         events.Device(i + 1) != d || events.Channel(i + 1) != c ||
                         events.SampleNumber(i + 1) > end_time)) {
          return end_time;
        }
        return events.SampleNumber(i + 1);
      };

      const int32_t first = events.FindLeft(n, d, c, S);
      int32_t last = events.FindRight(n, d, c, X);
      // When FindRight finds no event to stop at, the channel's last event bounds the loop.
      if (open_end && last < 0) last = events.FindEnd(n, d, c);
      if (first >= 0 && last >= 0) {
        int32_t i = first;
        // Without open_end, next_sample reads row i + 1 unchecked, so the table's last row must
        // not enter the loop.
        while (i <= last && (open_end || i < events.GetBounds())) {
          const int32_t A = events.SampleNumber(i);
          const int32_t B = next_sample(i);
          const bool ramp = events.Command(i) == cmd::kFade;
          // The cases compare the event's span A to B with the block S to X. For a block 100 to
          // 300, an event 120 to 200 is removed, 50 to 200 keeps its left part, 200 to 400 starts
          // at 300 instead, and 50 to 400 is split in two. One that only touches an edge, such as
          // 50 to 100, stays as it is.
          if (A >= S && B <= X) {
            // The rows after it that lie inside the block too go in the same shift. An initial
            // event stays (as Remove keeps it), and the loop meets it again as before.
            int32_t run = 1;
            if (A != -1) {
              const int32_t bounds = events.GetBounds();
              while (i + run <= last && (open_end || i + run < bounds)) {
                const int32_t a = events.SampleNumber(i + run);
                if (a == -1 || a < S || next_sample(i + run) > X) break;
                ++run;
              }
            }
            events.RemoveRange(i, run);
            // i does not advance, because the row after the removed ones now stands there; last
            // drops so that it still means the same event.
            last -= run;
          } else if (A < S && S < B && B <= X) {
            // The row keeps its start. Its shorter length comes from the event written at S
            // afterwards, here or by InsertIntoHighlighted.
            if (ramp) {
              events.SetEndIntensity(i, InterpolateLevel(A, B, events.StartIntensity(i),
                                                         events.EndIntensity(i), S));
            }
            ++i;
          } else if (S <= A && A < X && B > X) {
            if (ramp) {
              events.SetStartIntensity(i, InterpolateLevel(A, B, events.StartIntensity(i),
                                                           events.EndIntensity(i), X));
            }
            events.SetSampleNumber(i, X);
            ++i;
          } else if (A < S && B > X) {
            VelkinData3::EventRecord piece;
            piece.Command = events.Command(i);
            piece.StartIntensity = events.StartIntensity(i);
            piece.EndIntensity = events.EndIntensity(i);
            piece.ShortInterval = events.ShortInterval(i);
            piece.LongInterval = events.LongInterval(i);
            piece.Setting = events.Setting(i, 0);
            // Both cuts are measured on the uncut line, so the right piece's start must be worked
            // out before the left end is overwritten. A ramp from 240 to 40 over samples 0 to 400,
            // with a block 100 to 300, becomes 240 to 190 and 90 to 40.
            if (ramp) {
              piece.StartIntensity =
                  InterpolateLevel(A, B, events.StartIntensity(i), events.EndIntensity(i), X);
              events.SetEndIntensity(i, InterpolateLevel(A, B, events.StartIntensity(i),
                                                         events.EndIntensity(i), S));
            }
            const int32_t j = events.Add(n, d, c, X, false);
            if (j >= 0) {
              events.SetCommand(j, piece.Command);
              events.SetStartIntensity(j, piece.StartIntensity);
              events.SetEndIntensity(j, piece.EndIntensity);
              events.SetLongInterval(j, piece.LongInterval);
              events.SetShortInterval(j, piece.ShortInterval);
              events.SetSetting(j, 0, piece.Setting);
              // The new row pushes the later ones back, so last grows, and i steps over both
              // pieces.
              ++last;
              i += 2;
            } else {
              ++i;
            }
          } else {
            ++i;
          }
        }
      }
      if (insert_off_event) {
        const int32_t j = events.Add(n, d, c, S, false);
        if (j >= 0) SetOff(events, j);
      }
      const int32_t end = events.FindEnd(n, d, c);
      if (end >= 0) SetOff(events, end);
    }
  } catch (const std::exception& e) {
    // A failure ends the whole run: channels already cleared stay cleared, and no redraw follows
    // here.
    Report(e, "frmMain.DeleteHighlighted");
    return;
  }
  // Without the off event, the redraw is left to InsertIntoHighlighted, which ends with one.
  if (insert_off_event) x_.grid.RefreshGrid(-1, false);
}

void SelectionFill::InsertIntoHighlighted(const VelkinData3::EventRecord& event_data,
                                          bool rgb_only) {
  modErrorHandler::TraceStep("Insert Into Highlighted");
  auto& file = x_.document.CurrentFile();
  {
    BulkChange bulk(file);
    auto& events = *file.Events();
    const auto channels = file.Channels();
    const int32_t S = s_.GridSelection.StartSample;
    // X stays 0 if SnapX throws; the events at S are still written, but the closing step is
    // skipped.
    int32_t X = 0;
    try {
      X = x_.lines.SnapX(s_.GridSelection.EndSample, true);
    } catch (const std::exception& e) {
      Report(e, "frmMain.InsertIntoHighlighted");
    }
    // Each step is guarded on its own: a failing one is reported and the next one runs.
    const auto step = [](const std::function<void()>& body) {
      try {
        body();
      } catch (const std::exception& e) {
        Report(e, "frmMain.InsertIntoHighlighted");
      }
    };
    for (int32_t row = s_.GridSelection.FirstRow; row <= s_.GridSelection.LastRow; ++row) {
      if (row < 1 || row > channels->GetBounds()) continue;
      const bool colour = VelkinData3::DeviceType::IsColour(channels->DeviceType(row));
      if (rgb_only && !colour) continue;
      const int32_t n = channels->Network(row), d = channels->Device(row), c = channels->Channel(row);
      VelkinData3::EventRecord rgb = event_data;
      rgb.ShortInterval = 0;
      rgb.LongInterval = 0;
      if (colour && event_data.Command != cmd::kRgb) {
        step([&] {
          // An intensity tool on a colour channel dims the channel's last colour.
          const int32_t C = LastRgbLevel(n, d, c, S);
          const int32_t r = C & 0xFF, g = (C >> 8) & 0xFF, b = (C >> 16) & 0xFF;
          // Level 240 is off and gives factor 0; level 1 gives 239 / 239 = 1. With red at 200,
          // level 120 gives about 0.502 and red 100. When no earlier colour was found, C is 0 and
          // the result is black.
          const double fs = std::abs(event_data.StartIntensity - kOff) / 239.0;
          const double fe = std::abs(event_data.EndIntensity - kOff) / 239.0;
          const auto scale = [&](double f) {
            return CLng(r * f) + CLng(g * f) * 256 + CLng(b * f) * 65536;
          };
          rgb.Command = cmd::kRgb;
          rgb.StartIntensity = scale(fs);
          rgb.EndIntensity = scale(fe);
          // Only bit 0 of the tool's setting is kept: with setting 1, a shimmer becomes 3 and a
          // twinkle 5.
          int32_t setting = 0;
          if (event_data.Command == cmd::kTwinkle) setting = 4;
          if (event_data.Command == cmd::kShimmer) setting = 2;
          rgb.Setting = setting | (event_data.Setting & 1);
        });
      }
      step([&] {
        const int32_t j = events.Add(n, d, c, S, true);
        if (j < 0) return;
        const auto& v = colour ? rgb : event_data;
        events.SetCommand(j, v.Command);
        events.SetStartIntensity(j, v.StartIntensity);
        events.SetEndIntensity(j, v.EndIntensity);
        events.SetLongInterval(j, v.LongInterval);
        events.SetShortInterval(j, v.ShortInterval);
        events.SetSetting(j, 0, v.Setting);
      });
      step([&] {
        if (X <= 0) return;
        const int32_t at = events.FindLeft(n, d, c, X);
        // An event already at X, such as one whose start DeleteHighlighted moved there, carries
        // the channel on and must not be overwritten with off.
        if (at >= 0 && events.SampleNumber(at) == X) return;
        const int32_t j = events.Add(n, d, c, X, false);
        if (j < 0) return;
        if (colour) {
          events.SetCommand(j, cmd::kRgb);
          events.SetStartIntensity(j, 0);
          events.SetEndIntensity(j, 0);
        } else {
          SetOff(events, j);
        }
      });
    }
  }
  x_.grid.RefreshGrid(-1, false);
}

}  // namespace vavoviruv
