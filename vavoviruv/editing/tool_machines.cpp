/*
 * Turns the sampled pointer and mouse button into tool actions on the grid, a small step per call.
 * RunToolStep picks the step for CurrentTool, and ToolMode carries the gesture from call to call:
 * 0 is idle, 1 is a drag or a handled press, and 2 waits for the button to come up. The block
 * tools share BlockGesture, which builds GridSelection while the button is down and lets the tool
 * write once it is released. Undo snapshots are taken before the document changes. The Grabber
 * goes back through ToolSelect, which loads CurrentCommand from CommandDefaults.
 */
#include "vavoviruv/editing/tool_machines.h"

#include <algorithm>
#include <utility>

#include "data_model/file.h"
#include "platform/base/vb_math.h"
#include "vavoviruv/common/mod_error_handler.h"
#include "vavoviruv/editing/view_zoom.h"

namespace vavoviruv {

using velkin::vb::CLng;

namespace {

constexpr int32_t kPointerCustom = 99;
constexpr int32_t kPointerCross = 2;
constexpr int32_t kPointerSizeWE = 9;
constexpr int32_t kPointerBusy = 11;
constexpr int32_t kSnapTolerance = 35;  // twips
constexpr int32_t kLeft = 1, kRight = 2, kMiddle = 4;

// Event Markers and Pan are not listed because their steps choose their own pictures; an unlisted
// tool gets 0.
int32_t ToolIcon(int32_t tool) {
  switch (tool) {
    case tool::kSelection: return 18;
    case tool::kEventInformation: return 17;
    case tool::kRemoveEvent: return 10;
    case tool::kSetIntensity: return 11;
    case tool::kRampIntensity: return 12;
    case tool::kSetShimmer: return 13;
    case tool::kSetTwinkle: return 14;
    case tool::kRgb: return 44;
    case tool::kWaveformCopy: return 33;
    case tool::kGrabber: return 32;
    case tool::kZoom: return 5;
    default: return 0;
  }
}

bool IsPaintTool(int32_t t) {
  return t == tool::kSetIntensity || t == tool::kRampIntensity || t == tool::kSetTwinkle ||
         t == tool::kSetShimmer || t == tool::kRgb;
}

// ErrorMode 1 while an edit writes: an error then undoes to the press's snapshot.
class WritingEdit {
 public:
  WritingEdit() { modErrorHandler::SetErrorMode(1); }
  // Runs on an exception too, so the mode cannot stay at 1. It sets 0 rather than the earlier
  // value, so these guards must not be nested: the inner one would end the outer one's protection.
  ~WritingEdit() { modErrorHandler::SetErrorMode(0); }
};

}  // namespace

void GridToolMachines::ToolSelect(int32_t t, bool open_options) {
  // The number is also the index into CommandDefaults below, so it is checked before anything else
  // happens.
  if (t < 0 || t > 255) return;
  modErrorHandler::TraceStep("Tool Select");
  if (t == tool::kShowLessChannels || t == tool::kShowMoreChannels) {
    // With 16 channels shown, less gives CLng(10.67) = 11 and more gives 24. The floor of 1 keeps
    // at least one row in view.
    const double factor = t == tool::kShowLessChannels ? 1 / 1.5 : 1.5;
    s_.ChannelsShown = std::max(CLng(s_.ChannelsShown * factor), 1);
    x_.grid.RefreshGrid(-1, false);
    x_.grid.RefreshChannelButtons(false);
    // These two buttons act once and hand back to the tool before them. This method does not store
    // them in LastTool, so the recursion goes one level deep.
    ToolSelect(s_.LastTool, false);
    return;
  }
  // Leaves before CurrentTool and LastTool are set here; the host does the switch to light
  // drawing.
  if (t == tool::kDrawLights) {
    s_.ContextChannel = 1;
    x_.host.EnterLightDrawing();
    return;
  }
  s_.CurrentTool = t;
  s_.LastTool = t;
  // An Event Information answer left unwritten belongs to that event, not to whatever cell is
  // selected when the tool comes back.
  s_.PendingEventEdit = false;
  s_.CurrentCommand = s_.CommandDefaults[static_cast<size_t>(t)];
  s_.ToolMode = 0;
  x_.host.ShowSelectedTool(t);
  if (open_options) {
    // Mode 3 is neither the 0 that a block press needs nor the 1 of a drag, so a pass made while
    // the dialog is open starts no block.
    s_.ToolMode = 3;
    x_.host.ShowToolOptions(t);
  }
}

bool GridToolMachines::RunToolStep() {
  switch (s_.CurrentTool) {
    case tool::kSelection:
      return SelectionStep();
    case tool::kRemoveEvent:
      return RemoveStep();
    case tool::kEventMarkers:
      return MarkersStep();
    case tool::kPan:
      PanStep();
      return false;
    case tool::kZoom:
      ZoomStep();
      return false;
    case tool::kGrabber:
      GrabberStep();
      return false;
    case tool::kEventInformation:
      EventInformationStep();
      return false;
    case tool::kDrawLights:
      return x_.host.RunLightDrawingStep();
    case tool::kWaveformCopy:
      return WaveformCopyStep();
    default:
      // The paint tools share one step and differ in their icon, their default command and the
      // colour flag. A tool with no machine just gets the cross pointer.
      if (IsPaintTool(s_.CurrentTool)) return PaintStep();
      x_.host.SetGridPointer(kPointerCross, 0);
      return false;
  }
}

void GridToolMachines::BlockPress() {
  const int32_t cell = x_.lines.SnapX(s_.PointerSample, false);
  s_.GridSelection = {cell, s_.PointerRow, cell, s_.PointerRow, true, cell, s_.PointerRow};
  // No cell matches -1, so the first BlockDrag after the press sees a difference and draws the
  // block.
  s_.DrawnSelection.StartSample = s_.DrawnSelection.FirstRow = -1;
  s_.DrawnSelection.EndSample = s_.DrawnSelection.LastRow = -1;
  s_.ToolMode = 1;
}

void GridToolMachines::BlockDrag() {
  auto& g = s_.GridSelection;
  const int32_t cell = x_.lines.SnapX(s_.PointerSample, false);
  // The edge that has left the anchor is the one that moves. With the anchor at 100, a drag to 300
  // sets the end; going back to 50 sets the end to 50 and the swap below makes 50 to 100. From
  // then on the start follows the pointer, until a drag right past 100 swaps them back. Rows work
  // the same way.
  if (g.StartSample < g.AnchorSample) {
    g.StartSample = cell;
  } else {
    g.EndSample = cell;
  }
  if (g.FirstRow < g.AnchorRow) {
    g.FirstRow = s_.PointerRow;
  } else {
    g.LastRow = s_.PointerRow;
  }
  g.Active = true;
  if (g.EndSample < g.StartSample) std::swap(g.StartSample, g.EndSample);
  if (g.LastRow < g.FirstRow) std::swap(g.FirstRow, g.LastRow);
  // The pointer moves far more often than the cell under it changes, so the grid is repainted only
  // for a different block.
  const auto& d = s_.DrawnSelection;
  if (g.StartSample == d.StartSample && g.FirstRow == d.FirstRow &&
      g.EndSample == d.EndSample && g.LastRow == d.LastRow)
    return;
  s_.DrawnSelection = g;
  x_.grid.RefreshGrid(-1, false);
}

bool GridToolMachines::BlockWritable() {
  if (s_.GridSelection.FirstRow <= x_.document.CurrentFile().Channels()->GetBounds()) {
    // The snapshot is still a true "before" state here, because dragging changed the selection and
    // not the document. Clearing the flag keeps one gesture from being counted twice.
    if (edit_deferred_) {
      edit_deferred_ = false;
      x_.host.SaveUndo();
      ++s_.EditCounter;
    }
    return true;
  }
  // Nothing is written, and the press took nothing for it: the document, its edit count and
  // its undo levels stay as they were, and no selection is left on the empty rows.
  edit_deferred_ = false;
  s_.GridSelection.Active = false;
  x_.grid.RefreshGrid(-1, false);
  return false;
}

bool GridToolMachines::BlockClamp() {
  if (!BlockWritable()) return false;
  const int32_t bounds = x_.document.CurrentFile().Channels()->GetBounds();
  // FirstRow has just been found within the channels, so cutting LastRow to the bound cannot put
  // it above FirstRow.
  if (s_.GridSelection.LastRow > bounds) s_.GridSelection.LastRow = bounds;
  return true;
}

void GridToolMachines::EditPress() {
  // A press on an empty row below the last channel may still be dragged up onto channels, so
  // its snapshot and its count wait for a release that writes.
  edit_deferred_ = s_.PointerRow > x_.document.CurrentFile().Channels()->GetBounds();
  if (!edit_deferred_) {
    x_.host.SaveUndo();
    ++s_.EditCounter;
  }
  BlockPress();
}

void GridToolMachines::SelectCellUnderPointer() {
  const int32_t cell = x_.lines.SnapX(s_.PointerSample, false);
  s_.GridSelection = {cell, s_.PointerRow, cell, s_.PointerRow, true, cell, s_.PointerRow};
  KeepSelectionOnChannels();
}

void GridToolMachines::KeepSelectionOnChannels() {
  auto& g = s_.GridSelection;
  const int32_t bounds = x_.document.CurrentFile().Channels()->GetBounds();
  if (g.FirstRow > bounds) {
    // Kept where it was, not active: a paste there finds no rows and changes nothing.
    g.Active = false;
  } else if (g.LastRow > bounds) {
    g.LastRow = bounds;
  }
}

bool GridToolMachines::SelectionStep() {
  if (s_.ToolMode == 0) {
    x_.host.SetGridPointer(kPointerCustom, ToolIcon(tool::kSelection));
    switch (s_.MouseButton) {
      case kLeft:
        BlockPress();
        s_.PlayRange.Active = false;
        return true;
      case kRight: {
        const auto& g = s_.GridSelection;
        // EndSample is the left edge of the last selected cell, so the block really ends at the
        // next snap point. With points at 100 and 200 and EndSample 100, a right click at 150 is
        // still inside.
        const bool outside = s_.PointerSample > x_.lines.SnapX(g.EndSample, true) ||
                             s_.PointerSample < g.StartSample || s_.PointerRow > g.LastRow ||
                             s_.PointerRow < g.FirstRow;
        // A right click inside the active block keeps it, so that the menu applies to the whole
        // block; elsewhere the cell under the pointer is selected first.
        if (!g.Active || outside) {
          SelectCellUnderPointer();
          x_.grid.RefreshGrid(-1, false);
        }
        x_.host.ShowGridContextMenu();
        return true;
      }
      case kMiddle:
        s_.GridSelection.Active = false;
        x_.grid.RefreshGrid(-1, false);
        return true;
      default:
        return false;
    }
  }
  if (s_.ToolMode == 1) {
    if (s_.MouseButton == kLeft) {
      BlockDrag();
      return true;
    }
    // With another button down instead, the mode stays 1 and the step falls through to false, so
    // the drag can go on.
    if (s_.MouseButton == 0) {
      s_.ToolMode = 0;
      // Dragged below the last channel, the bar covered empty rows; released, it keeps the
      // channels it reached, or goes.
      const GridSelectionRecord dragged = s_.GridSelection;
      KeepSelectionOnChannels();
      if (s_.GridSelection != dragged) x_.grid.RefreshGrid(-1, false);
      return true;
    }
  }
  return false;
}

// Gives true for a press or a drag step, false when there is nothing to do, and no value on
// release. In that last case the pointer is already set to busy, so the caller must put the tool's
// icon back after writing.
std::optional<bool> GridToolMachines::BlockGesture(int32_t icon) {
  x_.host.SetGridPointer(kPointerCustom, icon);
  if (s_.ToolMode == 0 && s_.MouseButton == kLeft) {
    EditPress();
    return true;
  }
  if (s_.ToolMode != 1) return false;
  if (s_.MouseButton == kLeft) {
    BlockDrag();
    return true;
  }
  if (s_.MouseButton != 0) return false;
  // Back to idle before the caller writes, so an edit that throws does not leave a drag half open.
  s_.ToolMode = 0;
  x_.host.SetGridPointer(kPointerBusy, 0);
  return std::nullopt;
}

bool GridToolMachines::PaintStep() {
  if (const auto handled = BlockGesture(ToolIcon(s_.CurrentTool))) return *handled;
  if (BlockClamp()) {
    WritingEdit writing;
    const bool rgb_only = s_.CurrentTool == tool::kRgb;
    // The old events go first, so that the fill goes into cleared cells. For the colour tool both
    // calls get the same rgb_only flag and so work on the same channels.
    x_.fill.DeleteHighlighted(false, rgb_only);
    VelkinData3::EventRecord e = s_.CommandDefaults[static_cast<size_t>(s_.CurrentTool)];
    e.SampleNumber = s_.GridSelection.StartSample;
    x_.fill.InsertIntoHighlighted(e, rgb_only);
    s_.GridSelection.Active = false;
    x_.grid.RefreshGrid(-1, false);
    // Must come before AddToHistory, which takes its button from the current command.
    s_.CurrentCommand = e;
    x_.host.AddToHistory();
  }
  x_.host.SetGridPointer(kPointerCustom, ToolIcon(s_.CurrentTool));
  return true;
}

bool GridToolMachines::RemoveStep() {
  if (const auto handled = BlockGesture(ToolIcon(tool::kRemoveEvent))) return *handled;
  if (BlockWritable()) {
    WritingEdit writing;
    x_.fill.DeleteHighlighted(true, false);
    s_.GridSelection.Active = false;
    x_.grid.RefreshGrid(-1, false);
  }
  x_.host.SetGridPointer(kPointerCustom, ToolIcon(tool::kRemoveEvent));
  return true;
}

bool GridToolMachines::WaveformCopyStep() {
  if (const auto handled = BlockGesture(ToolIcon(tool::kWaveformCopy))) return *handled;
  if (BlockClamp()) {
    WritingEdit writing;
    CopyWaveform();
  }
  // Cleared after the copy, because CopyWaveform reads its rows and times from the selection.
  s_.GridSelection.Active = false;
  x_.host.ArmRefreshGrid();
  x_.host.SetGridPointer(kPointerCustom, ToolIcon(tool::kWaveformCopy));
  return false;
}

void GridToolMachines::CopyWaveform() {
  auto& file = x_.document.CurrentFile();
  auto& events = *file.Events();
  const auto channels = file.Channels();
  x_.fill.DeleteHighlighted(false, false);
  // The clamp keeps the step between 1470 samples at 60 per second and 17640 at 5, so the division
  // is defined and the time loop below moves forward.
  const int32_t fps = std::clamp(x_.host.WavCopyFPS(), 5, 60);
  const int32_t step = CLng(88200.0 / fps);
  const int32_t S = s_.GridSelection.StartSample;
  // The selection stores the last cell's left edge; the copy has to run to its right edge.
  const int32_t E = x_.lines.SnapX(s_.GridSelection.EndSample, true);
  int32_t note = -1;
  if (s_.AudioDisplayMode == 2) note = x_.host.NoteNumber(x_.host.RenderedNoteName());
  const int32_t style = x_.host.WavCopyRenderStyle();

  // Kept up for the whole copy, as the status calls and DoEvents below may otherwise let a
  // half-written grid be drawn. Restore lifts it on any way out.
  s_.RedrawSuppressed = true;
  struct Restore {
    EditorState& s;
    ToolHost& host;
    ~Restore() {
      host.HideStatus();
      s.RedrawSuppressed = false;
    }
  } restore{s_, x_.host};
  x_.host.ShowStatus("Rendering Events", "Waveform to Event Copy");
  x_.host.SetProgress(0);
  x_.host.DoEvents();
  x_.fill.DeleteHighlighted(true, false);

  // The adds rebuild the index once at the end, failures included.
  struct Bulk {
    VelkinData3::File& file;
    explicit Bulk(VelkinData3::File& f) : file(f) { file.AutoRefresh = false; }
    ~Bulk() {
      file.AutoRefresh = true;
      // An exception leaving a destructor would end the program, so a failed refresh is swallowed
      // here. Bulk is declared after Restore and is destroyed first: the index is rebuilt before
      // redrawing is allowed again.
      try {
        file.Bookmark()->Refresh(*file.Channels(), *file.Events());
      } catch (...) {
      }
    }
  } bulk(file);
  const int32_t first = s_.GridSelection.FirstRow, last_row = s_.GridSelection.LastRow;
  const double rows = static_cast<double>(last_row) - first + 1;
  for (int32_t row = first; row <= last_row; ++row) {
    if (row < 1 || row > channels->GetBounds()) continue;
    const int32_t n = channels->Network(row), d = channels->Device(row), c = channels->Channel(row);
    const bool colour = channels->DeviceType(row) == 11 || channels->DeviceType(row) == 12;
    // Colour channels keep the colour they last had before the block and have it dimmed by the
    // sound; other channels take the level directly.
    const int32_t base = colour ? x_.fill.LastRgbLevel(n, d, c, S) : 0;
    const double row_percent = CLng((row - first) / rows * 100);
    // Levels run from 1 to 240, so -1 differs from the first one and the row starts with an event.
    int32_t last = -1;
    // The 64-bit counter cannot wrap when a step goes past the largest sample number. The right
    // edge E itself is included.
    for (int64_t t = S; t <= E; t += step) {
      const int32_t at = static_cast<int32_t>(t);
      // The window is centred on the event: with a step of 4410 and an event at 88200 it starts at
      // 85995.
      const int32_t level = x_.host.AmplitudeAt(CLng(at - step * 0.5), step, style, note);
      // A steady level adds nothing more, so a row gets an event per change and not per step.
      if (level != last) {
        const int32_t k = events.Add(n, d, c, at, false);
        if (k >= 0) {
          if (colour) {
            // A low number is bright: level 1 gives f = 1 and the full base colour, level 240
            // gives 0. At level 120, f is 0.502 and a part of 255 becomes 128. The three bytes are
            // scaled apart so that none spills into its neighbour.
            const double f = (240.0 - level) / 239;
            const int32_t rgb = CLng((base & 0xFF) * f) + CLng(((base >> 8) & 0xFF) * f) * 256 +
                                CLng(((base >> 16) & 0xFF) * f) * 65536;
            events.SetCommand(k, 38);
            events.SetStartIntensity(k, rgb);
            events.SetEndIntensity(k, rgb);
            events.SetSetting(k, 0, 0);
          } else {
            events.SetCommand(k, 33);
            events.SetStartIntensity(k, level);
            events.SetEndIntensity(k, level);
          }
          // Set only after a successful Add, so a refused event is tried again at the next step.
          last = level;
        }
      }
      // The share of this row is added to the rows already done: halfway through the third of four
      // rows is about 50 + 12.5. The bar moves at multiples of 5 and when the value differs, which
      // keeps screen updates few.
      const int32_t percent =
          CLng((static_cast<double>(at) - S) / (static_cast<double>(E) - S + 1) * (1 / rows) * 100 +
               row_percent);
      if (percent % 5 == 0 && percent != x_.host.Progress())
        x_.host.SetProgress(std::clamp(percent, 0, 100));
    }
  }
}

bool GridToolMachines::MarkersStep() {
  auto& file = x_.document.CurrentFile();
  const auto timeline = file.Timeline();
  if (s_.ToolMode == 0) {
    // With no point near the pointer a left click inserts one; near a point, left starts a drag
    // and right removes it.
    const int32_t k = x_.pointer.FindSnapPointNearPointer(kSnapTolerance);
    if (k < 0) {
      x_.host.SetGridPointer(kPointerCustom, 8);
      if (s_.MouseButton != kLeft) return false;
      ++s_.EditCounter;
      x_.host.SaveUndo();
      {
        WritingEdit writing;
        x_.lines.InsertEventLine(s_.PointerSample, true);
      }
      // Mode 2 waits for the release. In mode 0 the button still held would count as a new press
      // on the next pass and grab the point just added.
      s_.ToolMode = 2;
      return true;
    }
    // This also guarantees that the neighbours k - 1 and k + 1, which the drag reads, exist.
    if (k == 0 || k >= timeline->GetBounds()) return false;  // the ends stay
    x_.host.SetGridPointer(kPointerCustom, 9);
    if (s_.MouseButton == kLeft) {
      x_.host.SaveUndo();
      ++s_.EditCounter;
      s_.ToolMode = 1;
      s_.MarkerDragIndex = k;
      // The timeline point moves during the drag but the events do not, so the old time is needed
      // on release to find them.
      s_.MarkerDragOrigin = timeline->SampleNumber(k);
      return true;
    }
    if (s_.MouseButton == kRight) {
      x_.host.SetGridPointer(kPointerBusy, 0);
      x_.host.SaveUndo();
      ++s_.EditCounter;
      {
        WritingEdit writing;
        s_.MarkerDragOrigin = timeline->SampleNumber(k);
        // Events starting on the removed point are carried to the next one: remove 200 from 100,
        // 200, 300 and its events are added again at 300. The originals at 200 are deleted after
        // the loop, once all rows have been read.
        timeline->Remove(k);
        const int32_t next = x_.lines.SnapX(s_.MarkerDragOrigin, true);
        auto& events = *file.Events();
        const auto channels = file.Channels();
        for (int32_t row = 0; row <= channels->GetBounds(); ++row) {
          const int32_t n = channels->Network(row), d = channels->Device(row),
                        c = channels->Channel(row);
          const int32_t j = events.FindLeft(n, d, c, s_.MarkerDragOrigin);
          // FindLeft can return an earlier event of the channel; one that does not start exactly
          // on the removed point stays where it is.
          if (j < 0 || events.SampleNumber(j) != s_.MarkerDragOrigin) continue;
          // The values are copied out before Add, so they do not depend on j still naming the same
          // event afterwards.
          const int32_t command = events.Command(j), start = events.StartIntensity(j),
                        end = events.EndIntensity(j), setting = events.Setting(j, 0);
          const int32_t added = events.Add(n, d, c, next, false);
          if (added < 0) continue;
          events.SetCommand(added, command);
          events.SetStartIntensity(added, start);
          events.SetEndIntensity(added, end);
          events.SetSetting(added, 0, setting);
        }
        x_.lines.DeleteEvents(s_.MarkerDragOrigin);
      }
      s_.ToolMode = 2;
      x_.host.SetGridPointer(kPointerCustom, 9);
      return true;
    }
    return false;
  }
  if (s_.ToolMode == 1) {
    x_.host.SetGridPointer(kPointerSizeWE, 0);
    const int32_t i = s_.MarkerDragIndex;
    if (s_.PointerSample != timeline->SampleNumber(i)) {
      const int32_t prev = timeline->SampleNumber(i - 1);
      const int32_t next = timeline->SampleNumber(i + 1);
      const int32_t width = x_.geometry.GridWidth();
      // The width of 33 grid units turned into samples at the current zoom: a span of 88200 across
      // 8820 units gives 330. With neighbours at 1000 and 5000 the point then stops at 1330 and
      // 4670.
      const double margin = width > 0 ? static_cast<double>(s_.ViewSpan) * 33 / width : 0;
      int32_t t;
      if (prev + margin < s_.PointerSample && s_.PointerSample < next - margin) {
        t = s_.PointerSample;
      } else if (s_.PointerSample <= prev + margin) {
        t = CLng(prev + margin);
      } else {
        t = CLng(next - margin);
      }
      // Neighbours closer than two margins: the point stays strictly between them.
      t = std::clamp(t, prev + 1, std::max(prev + 1, next - 1));
      // Without a free sample between the neighbours the point is left alone. The max in the upper
      // limit above is there for that case, since clamp needs its lower limit not to exceed its
      // upper one.
      if (prev + 1 < next) timeline->SetSampleNumber(i, t);
      x_.grid.RefreshGrid(-1, false);
    }
    if (s_.MouseButton == 0) {
      s_.ToolMode = 0;
      x_.host.SetGridPointer(kPointerBusy, 0);
      {
        WritingEdit writing;
        // The point already has its new time, so the events are moved in one go from the
        // remembered origin.
        x_.lines.MoveEvents(s_.MarkerDragOrigin, timeline->SampleNumber(i));
      }
      x_.grid.RefreshGrid(-1, false);
      x_.host.SetGridPointer(kPointerCustom, 9);
    }
    return true;
  }
  if (s_.ToolMode == 2 && s_.MouseButton == 0) s_.ToolMode = 0;
  return false;
}

void GridToolMachines::PanStep() {
  // The row counted from 1 at the top of the view. With 20 channels shown, row 1 scrolls up, rows
  // 19 and 20 scroll down, and the rows between move the view in time. ToolMode is not used, so
  // holding the button repeats the move on each pass.
  const int32_t r = s_.PointerRow - s_.FirstChannel + 1;
  const bool left = s_.MouseButton == kLeft;
  if (s_.ChannelsShown * 0.1 > r) {
    x_.host.SetGridPointer(kPointerCustom, 3);
    if (!left) return;
    s_.FirstChannel = std::max(s_.FirstChannel - 1, 1);
    x_.grid.RefreshGrid(-1, false);
  } else if (s_.ChannelsShown - s_.ChannelsShown * 0.1 < r) {
    x_.host.SetGridPointer(kPointerCustom, 4);
    if (!left) return;
    const int32_t bounds = x_.document.CurrentFile().Channels()->GetBounds();
    ++s_.FirstChannel;
    // Stops with the last channel on the bottom row: 50 channels with 20 shown end at 31. With
    // fewer channels than rows the result falls below 1, and the next line brings it back.
    if (s_.FirstChannel > bounds - s_.ChannelsShown) s_.FirstChannel = bounds - s_.ChannelsShown + 1;
    s_.FirstChannel = std::max(s_.FirstChannel, 1);
    x_.pointer.HideActiveCell();
    x_.grid.RefreshGrid(-1, false);
  } else {
    const bool left_half = s_.ViewSpan * 0.5 + s_.ViewStart >= s_.PointerSample;
    x_.host.SetGridPointer(kPointerCustom, left_half ? 0 : 1);
    if (!left) return;
    const int32_t length = x_.document.CurrentFile().Length;
    // Centres the view on the click, then holds it inside the song: length 1000, span 400 and a
    // click at 900 give 700, cut to 600.
    int32_t start = std::max(CLng(s_.PointerSample - s_.ViewSpan * 0.5), 0);
    start = std::min(start, length - s_.ViewSpan);
    s_.ViewStart = start;
    x_.pointer.HideActiveCell();
    x_.grid.RefreshGrid(-1, false);
  }
}

void GridToolMachines::ZoomStep() {
  x_.host.SetGridPointer(kPointerCustom, ToolIcon(tool::kZoom));
  if (s_.ToolMode == 0 && (s_.MouseButton == kLeft || s_.MouseButton == kRight)) {
    // Set even when the zoom limit stops the change. A held button therefore does not zoom on each
    // pass, but waits until the mode is 0 again.
    s_.ToolMode = 1;
    if (s_.MouseButton == kLeft && s_.ViewSpan > kZoomInLimit) {
      ZoomIn(s_);
      x_.pointer.HideActiveCell();
      x_.grid.RefreshGrid(-1, false);
    } else if (s_.MouseButton == kRight && s_.ViewSpan < kZoomOutLimit) {
      ZoomOut(s_);
      x_.pointer.HideActiveCell();
      x_.grid.RefreshGrid(-1, false);
    }
    x_.host.ArmResetToolMode();
    return;
  }
  if (s_.ToolMode == 1 && s_.MouseButton == 0) s_.ToolMode = 0;
}

// Looks up the event at or to the left of the selection's start on its first row, negative when
// there is none. FirstRow must be a real channel row, which the two tools check before they set
// it.
int32_t GridToolMachines::LeftEventIndex() {
  auto& file = x_.document.CurrentFile();
  const auto channels = file.Channels();
  const int32_t row = s_.GridSelection.FirstRow;
  return file.Events()->FindLeft(channels->Network(row), channels->Device(row),
                                 channels->Channel(row), s_.GridSelection.StartSample);
}

void GridToolMachines::GrabberStep() {
  if (s_.ToolMode != 0) return;
  x_.host.SetGridPointer(kPointerCustom, ToolIcon(tool::kGrabber));
  if (s_.MouseButton != kLeft) return;
  // A row outside the channel table has no event to pick up.
  const int32_t bounds = x_.document.CurrentFile().Channels()->GetBounds();
  if (s_.PointerRow < 1 || s_.PointerRow > bounds) return;
  // The raw pointer time, not a snapped one, so the lookup finds the event in force at the
  // pointer.
  s_.GridSelection.StartSample = s_.PointerSample;
  s_.GridSelection.EndSample = x_.lines.SnapX(s_.PointerSample, true);
  s_.GridSelection.FirstRow = s_.GridSelection.LastRow = s_.PointerRow;
  s_.ToolMode = 1;
  const int32_t idx = LeftEventIndex();
  const auto& events = *x_.document.CurrentFile().Events();
  // The command becomes both an index into CommandDefaults and a tool number, so one outside 0 to
  // 255 cannot be picked up.
  if (idx < 0 || events.Command(idx) < 0 || events.Command(idx) > 255) {
    s_.ToolMode = 0;
    return;
  }
  auto& c = s_.CurrentCommand;
  c.Network = events.Network(idx);
  c.Device = events.Device(idx);
  c.Channel = events.Channel(idx);
  c.Command = events.Command(idx);
  c.StartIntensity = events.StartIntensity(idx);
  c.EndIntensity = events.EndIntensity(idx);
  c.ShortInterval = events.ShortInterval(idx);
  c.LongInterval = events.LongInterval(idx);
  c.Setting = events.Setting(idx, 0);
  // Stored before ToolSelect, which reloads CurrentCommand from this table and would otherwise
  // replace the picked-up values with the old defaults.
  s_.CommandDefaults[static_cast<size_t>(c.Command)] = c;
  ToolSelect(c.Command, false);
  // The release must not paint with the tool just picked up.
  x_.host.WaitButtonsReleased();
}

void GridToolMachines::WriteBackEventEdit() {
  if (!s_.PendingEventEdit) return;
  // Cleared before anything can fail or return, so one answer is written at most once.
  s_.PendingEventEdit = false;
  auto& events = *x_.document.CurrentFile().Events();
  // The event is found again through the selection, so the selection must not move between opening
  // the dialog and this call.
  const int32_t idx = LeftEventIndex();
  if (idx < 0) return;
  WritingEdit writing;
  const auto& c = s_.CurrentCommand;
  events.SetCommand(idx, c.Command);
  events.SetStartIntensity(idx, c.StartIntensity);
  events.SetEndIntensity(idx, c.EndIntensity);
  events.SetLongInterval(idx, c.LongInterval);
  events.SetShortInterval(idx, c.ShortInterval);
  events.SetSetting(idx, 0, c.Setting);
  x_.host.AddToHistory();
}

void GridToolMachines::EventInformationStep() {
  if (s_.ToolMode != 0) return;
  auto& file = x_.document.CurrentFile();
  auto& events = *file.Events();
  // Runs before the button is looked at, so an answer still pending is written before a new press
  // moves the selection to another event.
  WriteBackEventEdit();
  x_.host.SetGridPointer(kPointerCustom, ToolIcon(tool::kEventInformation));
  if (s_.MouseButton != kLeft) return;
  const int32_t bounds = file.Channels()->GetBounds();
  if (s_.PointerRow < 1 || s_.PointerRow > bounds) return;
  s_.GridSelection.StartSample = s_.PointerSample;
  s_.GridSelection.EndSample = x_.lines.SnapX(s_.PointerSample, true);
  s_.GridSelection.FirstRow = s_.GridSelection.LastRow = s_.PointerRow;
  s_.ToolMode = 1;
  const int32_t idx = LeftEventIndex();
  if (idx < 0) {
    s_.ToolMode = 0;
    return;
  }
  // Set before the dialog opens; if a tool is selected meanwhile, ToolSelect clears it and the
  // answer is dropped.
  s_.PendingEventEdit = true;
  auto& c = s_.CurrentCommand;
  c.Network = events.Network(idx);
  c.Device = events.Device(idx);
  c.Channel = events.Channel(idx);
  c.Command = events.Command(idx);
  c.StartIntensity = events.StartIntensity(idx);
  c.EndIntensity = events.EndIntensity(idx);
  c.ShortInterval = events.ShortInterval(idx);
  c.LongInterval = events.LongInterval(idx);
  c.Setting = events.Setting(idx, 0);
  ++s_.EditCounter;
  // The snapshot has to precede the dialog, because the write-back right after it changes the
  // event without taking one.
  x_.host.SaveUndo();
  x_.host.ShowEventOptions(c.Command == tool::kRgb);
  // The dialog is modal: its answer goes into the event now, before any other tool is chosen.
  WriteBackEventEdit();
}

}  // namespace vavoviruv
