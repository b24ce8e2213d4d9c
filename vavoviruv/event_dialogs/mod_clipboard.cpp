/*
 * Copies the events of a block of grid cells into `clip_` and writes them back elsewhere in the
 * grid under one undo snapshot. A paste works through numbered marks: the snap points of the
 * copied block are counted, the paste style gives each mark a target sample, and an event follows
 * its mark to that sample and its row offset to the target row. `GridSelection` is both input and
 * output, since a block paste resizes it to the area it covers. The steps of a block throw on
 * failure, and PasteBlock turns that into a message.
 */
#include "vavoviruv/event_dialogs/mod_clipboard.h"

#include <cmath>
#include <map>
#include <stdexcept>
#include <string>

#include "data_model/file.h"
#include "vavoviruv/common/document_records.h"

namespace vavoviruv::events {

namespace {

// The text says which rule failed but is not shown: PasteBlock catches it and displays the fixed
// message.
struct PasteError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The commas keep addresses apart that would otherwise run together, such as 1,12,3 and 11,2,3.
std::string AddressKey(int32_t network, int32_t device, int32_t channel) {
  return std::to_string(network) + "," + std::to_string(device) + "," + std::to_string(channel);
}

// Restores AutoRefresh and rebuilds the index once when a bulk change ends, also on failure.
class BulkChange {
 public:
  explicit BulkChange(VelkinData3::File& file) : file_(file) { file_.AutoRefresh = false; }
  ~BulkChange() {
    file_.AutoRefresh = true;
    file_.Bookmark()->Refresh(*file_.Channels(), *file_.Events());
  }
  BulkChange(const BulkChange&) = delete;
  BulkChange& operator=(const BulkChange&) = delete;

 private:
  VelkinData3::File& file_;
};

}  // namespace

// Gives 2 for 2.5 and 4 for 3.5. The range test is written negated so that a NaN, which fails both
// comparisons, throws as well.
int32_t RoundHalfEven(double x) {
  const double r = std::nearbyint(x);  // the default rounding mode: halves to even
  if (!(r >= INT32_MIN && r <= INT32_MAX)) throw PasteError("sample out of range");
  return static_cast<int32_t>(r);
}

void modClipboard::CopySelection() {
  if (!s_.GridSelection.Active) return;
  host_.SetBusyPointer(true);
  auto& file = host_.CurrentFile();
  const auto& channels = *file.Channels();
  const auto& events = *file.Events();
  const auto& sel = s_.GridSelection;
  // Replaces the old clipboard even when the selected cells turn out to hold no events; a later
  // paste is then refused.
  clip_ = ClipboardBlock{sel.StartSample, sel.FirstRow, sel.EndSample, sel.LastRow, {}};
  for (int32_t row = sel.FirstRow; row <= sel.LastRow; ++row) {
    if (row < 0 || row > channels.GetBounds()) continue;
    const int32_t n = channels.Network(row), d = channels.Device(row), c = channels.Channel(row);
    const int32_t first = events.FindBegin(n, d, c);
    if (first < 0) continue;
    const int32_t last = events.FindEnd(n, d, c);
    for (int32_t i = first; i <= last; ++i) {
      const int32_t sample = events.SampleNumber(i);
      if (sample < sel.StartSample) continue;
      // The events of one channel are in sample order, so the first one past the end finishes the
      // row.
      if (sample > sel.EndSample) break;
      clip_.Events.push_back(modTypes::ReadEventRecord(events, i));
    }
  }
  host_.SetBusyPointer(false);
}

bool modClipboard::SelectionOnChannels() {
  const auto& sel = s_.GridSelection;
  return sel.Active && sel.FirstRow >= 1 &&
         sel.FirstRow <= host_.CurrentFile().Channels()->GetBounds();
}

void modClipboard::CutSelection() {
  // Tested before the copy too, so that a refused cut leaves the clipboard untouched. The one undo
  // snapshot comes from DeleteSelection.
  if (!SelectionOnChannels()) return;
  CopySelection();
  DeleteSelection();
}

void modClipboard::DeleteSelection() {
  // Rows without a channel hold nothing to delete: no snapshot, no counted edit.
  if (!SelectionOnChannels()) return;
  undo_.SaveUndo(true);
  ++s_.EditCounter;
  tools_.DeleteHighlighted(true, false);
  host_.ArmRefreshGrid();
}

bool modClipboard::NoEventAt(int32_t SampleNumber, int32_t Row) {
  auto& file = host_.CurrentFile();
  const auto& channels = *file.Channels();
  const auto& events = *file.Events();
  // FindLeft may answer with an earlier event, so only an equal sample counts as occupied.
  const int32_t i = events.FindLeft(channels.Network(Row), channels.Device(Row),
                                    channels.Channel(Row), SampleNumber);
  return !(i >= 0 && events.SampleNumber(i) == SampleNumber);
}

void modClipboard::PasteClipboard(int32_t PasteStyle, int32_t DeleteStyle) {
  // A paste with nothing to paste, or onto rows past the last channel, cannot land: refused
  // before the snapshot and before any snap point is made, it changes nothing.
  const int32_t first_row = s_.GridSelection.FirstRow;
  // With rows 2 to 4 copied and row 10 selected, the last target row is 10 + 4 - 2 = 12, which is
  // refused if the channels end at 11.
  if (clip_.Events.empty() || first_row < 1 ||
      first_row + clip_.LastRow - clip_.FirstRow > host_.CurrentFile().Channels()->GetBounds()) {
    dialogs_.MsgBox(kPasteFailedMessage, vbOKOnly, "");
    host_.ArmRefreshGrid();
    return;
  }
  undo_.SaveUndo(true);
  if (PasteStyle != kPastePerColumn) {
    PasteBlock(PasteStyle, DeleteStyle);
    return;
  }
  // One stretched copy into every selected column, all under the snapshot above.
  const GridSelectionRecord saved = s_.GridSelection;
  int32_t b = saved.StartSample;
  for (;;) {
    // Set again for each column because PasteBlock overwrites the end sample and last row. Start
    // and end on the same snap point make the stretch target exactly one column wide.
    s_.GridSelection.StartSample = b;
    s_.GridSelection.EndSample = b;
    s_.GridSelection.FirstRow = saved.FirstRow;
    s_.GridSelection.LastRow = saved.LastRow;
    // Looked up before the paste: the stretch may insert snap points inside this column, and a
    // later lookup would stop at one of those instead of the next original column.
    const int32_t next = tools_.SnapX(b, true);
    PasteBlock(kPasteStretch, DeleteStyle);
    if (next <= b || next > saved.EndSample) break;  // the last snap point ends the walk
    b = next;
  }
  s_.GridSelection = saved;
  host_.ArmRefreshGrid();
}

bool modClipboard::PasteBlock(int32_t PasteStyle, int32_t DeleteStyle) {
  try {
    PasteBlockOrThrow(PasteStyle, DeleteStyle);
    return true;
  } catch (const std::exception&) {
    dialogs_.MsgBox(kPasteFailedMessage, vbOKOnly, "");
    host_.ArmRefreshGrid();
    return false;
  }
}

void modClipboard::PasteBlockOrThrow(int32_t PasteStyle, int32_t DeleteStyle) {
  if (PasteStyle < kPasteOnExisting || PasteStyle > kPasteStretch) {
    throw PasteError("unknown paste style");
  }
  auto& file = host_.CurrentFile();
  auto& timeline = *file.Timeline();
  auto& sel = s_.GridSelection;
  if (clip_.Events.empty()) throw PasteError("empty clipboard");

  // Source marks numbered 1 to d, the last one closing the last copied column.
  const int32_t source_end = tools_.SnapX(clip_.EndSample, true);
  std::map<int32_t, int32_t> mark_number;
  int32_t d = 0;
  for (int32_t i = std::max(timeline.FindLeft(clip_.StartSample), 0); i <= timeline.GetBounds();
       ++i) {
    const int32_t s = timeline.SampleNumber(i);
    if (s < clip_.StartSample) continue;
    if (s > source_end) break;
    mark_number[s] = ++d;
  }
  // One column needs both its starting and its closing mark.
  if (d < 2) throw PasteError("fewer than two snap points");

  // `m` holds the source samples and `t` the target samples by mark number; index 0 stays unused.
  std::vector<int32_t> m(static_cast<size_t>(d) + 1), t(static_cast<size_t>(d) + 1);
  m[1] = clip_.StartSample;
  for (int32_t k = 1; k < d; ++k) m[k + 1] = tools_.SnapX(m[k], true);
  switch (PasteStyle) {
    case kPasteOnExisting:
      t[1] = sel.StartSample;
      for (int32_t k = 1; k < d; ++k) t[k + 1] = tools_.SnapX(t[k], true);
      break;
    case kPastePreserveTiming:
      for (int32_t k = 1; k <= d; ++k) {
        // Shifts each mark by the same distance: 100, 150, 250 pasted at 1000 become 1000, 1050,
        // 1150. The sum is made in double so that an overflow reaches the range check.
        t[k] = RoundHalfEven(static_cast<double>(m[k]) + sel.StartSample - clip_.StartSample);
      }
      break;
    case kPasteStretch: {
      const double target_span =
          static_cast<double>(tools_.SnapX(sel.EndSample, true)) - sel.StartSample;
      const double source_span = static_cast<double>(source_end) - clip_.StartSample;
      if (source_span == 0) throw PasteError("zero-width source");
      for (int32_t k = 1; k <= d; ++k) {
        // Scales distances from the block start: marks 100, 150, 200, 250 stretched over 1000 to
        // 1300 land on 1000, 1100, 1200, 1300.
        t[k] = sel.StartSample +
               RoundHalfEven(target_span * (static_cast<double>(m[k]) - clip_.StartSample) /
                             source_span);
      }
      break;
    }
  }
  if (PasteStyle != kPasteOnExisting) {
    for (int32_t k = 1; k <= d; ++k) {
      // Events sit on snap points, so missing target lines are made first; a line already there is
      // reused.
      if (!tools_.EventLineExists(t[k])) tools_.InsertEventLine(t[k], false);
    }
  }

  // Copied rows keyed by address, as offsets from the first copied row.
  const auto& channels = *file.Channels();
  std::map<std::string, int32_t> source_row;
  for (int32_t row = clip_.FirstRow; row <= clip_.LastRow; ++row) {
    // If two copied rows share an address, emplace keeps the first of them.
    source_row.emplace(AddressKey(channels.Network(row), channels.Device(row),
                                  channels.Channel(row)),
                       row);
  }

  // The selection ends at the start of the last column, one mark before the closing one. It must
  // be set before the delete below, which clears whatever is selected.
  sel.EndSample = t[static_cast<size_t>(d) - 1];
  sel.LastRow = clip_.LastRow + sel.FirstRow - clip_.FirstRow;
  if (sel.FirstRow < 1 || sel.LastRow > channels.GetBounds()) {
    throw PasteError("target rows past the last channel");
  }

  if (DeleteStyle == kDeleteBeforePaste) tools_.DeleteHighlighted(true, false);

  {
    // Lives until the end of this block, so the index is rebuilt before the grid refresh is armed,
    // and also when an event below throws.
    BulkChange bulk(file);
    auto& events = *file.Events();
    for (const auto& e : clip_.Events) {
      const auto src = source_row.find(AddressKey(e.Network, e.Device, e.Channel));
      if (src == source_row.end()) throw PasteError("event outside the copied rows");
      const auto mark = mark_number.find(e.SampleNumber);
      if (mark == mark_number.end()) throw PasteError("event off the copied snap points");
      // With rows 2 to 4 copied and row 10 as target, an event from row 3 goes to 3 - 2 + 10 = 11.
      const int32_t row = src->second - clip_.FirstRow + sel.FirstRow;
      const int32_t i = events.Add(channels.Network(row), channels.Device(row),
                                   channels.Channel(row), t[static_cast<size_t>(mark->second)],
                                   true);
      if (i < 0) throw PasteError("event not added");
      events.SetCommand(i, e.Command);
      events.SetStartIntensity(i, e.StartIntensity);
      events.SetEndIntensity(i, e.EndIntensity);
      events.SetShortInterval(i, e.ShortInterval);
      events.SetLongInterval(i, e.LongInterval);
      events.SetSetting(i, 0, e.Setting);
    }
    // Each pasted row ends in an off-event where nothing already starts at the closing mark.
    const int32_t close = t[static_cast<size_t>(d)];
    for (int32_t row = sel.FirstRow; row <= sel.LastRow; ++row) {
      if (!NoEventAt(close, row)) continue;
      const int32_t i = events.Add(channels.Network(row), channels.Device(row),
                                   channels.Channel(row), close, false);
      // Unlike a copied event, a closing event that cannot be added does not fail the paste.
      if (i < 0) continue;
      events.SetCommand(i, 33);
      events.SetStartIntensity(i, 240);
      events.SetEndIntensity(i, 240);
    }
  }
  host_.ArmRefreshGrid();
  // Counted per block, so a paste into three columns raises it by three.
  ++s_.EditCounter;
}

}  // namespace vavoviruv::events
