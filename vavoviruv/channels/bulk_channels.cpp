/*
 * Holds the bulk editor's working copy of the channel table and writes it back. Load fills the
 * rows and turns the editor's input off, Save runs both checks and then Apply, and Unloaded turns
 * input on again. Row i of the copy stands for row i of the table from Load to Save, so the table
 * must keep its size and order in between. Row 0 is copied, but neither checked nor written back.
 */
#include "vavoviruv/channels/bulk_channels.h"

#include <algorithm>
#include <exception>
#include <map>
#include <tuple>
#include <unordered_map>

#include "data_model/event_record.h"
#include "data_model/file.h"
#include "platform/base/velkin_error.h"
#include "vavoviruv/channels/channel_text.h"
#include "vavoviruv/common/mod_error_handler.h"

namespace vavoviruv::channels {

namespace {

constexpr char kSource[] = "frmBulkChannelEditor.cmdSave_Click";
constexpr char kCrLf[] = "\r\n";
constexpr int32_t kParkOffset = 64;
constexpr size_t kNameLength = 100;

// Characters of UTF-8 text (continuation bytes do not count).
size_t CharCount(std::string_view s) {
  return static_cast<size_t>(
      std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

}  // namespace

std::string PaddedName(std::string_view name) {
  std::string out;
  size_t chars = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    const bool starts_char = (name[i] & 0xC0) != 0x80;
    // The limit is tested at the start of a character, so the remaining bytes of the 100th
    // character are still copied.
    if (starts_char && chars == kNameLength) break;
    if (starts_char) ++chars;
    out += name[i];
  }
  // At most 100 characters were copied, so the subtraction cannot wrap. Blanks are counted against
  // characters, not bytes: a 5-character name with one two-byte letter gets 95 blanks and ends up
  // 101 bytes long.
  out.append(kNameLength - CharCount(out), ' ');
  return out;
}

BulkChannels::BulkChannels(EditorState& state, ChannelConfigHost& host, DialogService& dialogs)
    : s_(state), host_(host), dialogs_(dialogs) {}

int32_t BulkChannels::Load() {
  // Stays off until Unloaded, however Save ends.
  s_.InputEnabled = false;
  const auto& ch = *host_.CurrentFile().Channels();
  // Discards the rows of an earlier Load. GetBounds is the last index, hence the + 1, and the max
  // keeps a negative bound from becoming a huge size.
  rows_.assign(static_cast<size_t>(std::max(ch.GetBounds() + 1, 0)), {});
  for (int32_t i = 0; i <= ch.GetBounds(); ++i) {
    ChannelRecord& r = rows_[static_cast<size_t>(i)];
    // The Loaded fields keep the address as it was on opening, while the grid's edits go to the
    // others.
    r.Network = r.LoadedNetwork = ch.Network(i);
    r.Device = r.LoadedDevice = ch.Device(i);
    r.Channel = r.LoadedChannel = ch.Channel(i);
    r.Name = PaddedName(ch.Name(i));
    r.Color = ch.Color(i);
    r.DeviceType = ch.DeviceType(i);
    for (int32_t k = 0; k < 256; ++k) r.Setting[static_cast<size_t>(k)] = ch.Setting(i, k);
  }
  int32_t& specific = host_.BCESpecific();
  // With a last row of 10, values 1 to 9 are used and cleared; for 0 or 10 the grid opens at row 1
  // and the value is left alone.
  if (specific >= 1 && specific <= LastRow() - 1) {
    const int32_t row = specific;
    specific = 0;
    return row;
  }
  return 1;
}

std::optional<BulkChannels::Fault> BulkChannels::Check() const {
  std::unordered_map<std::string, int32_t> names, keys;
  for (int32_t i = 1; i <= LastRow(); ++i) {
    const ChannelRecord& r = rows_[static_cast<size_t>(i)];
    const std::string trimmed = Trimmed(r.Name);
    if (trimmed == "New Channel") {
      return Fault{i,
                   "'New Channel' is an invalid/reserved channel name.  Please use a different "
                   "name before trying again."};
    }
    // A failed emplace means an earlier row has the key, so the later row of a pair is the one
    // reported. Leading blanks are still part of this key; StoreConflict deals with names that
    // differ just by those.
    if (!names.emplace(Lowered(PaddedName(r.Name)), i).second) {
      return Fault{i, "The channel name '" + trimmed + "' can not be used more than once." +
                          kCrLf +
                          "Every channel name must be unique.  Please correct before trying again."};
    }
    // Compares the edited addresses, not the loaded ones, so two rows that have swapped addresses
    // pass.
    if (!keys.emplace(AddressKey(r.Network, r.Device, r.Channel), i).second) {
      return Fault{i, "The network/device/channel settings for channel '" + trimmed +
                          "' are not unique (another channel is defined with the same settings)." +
                          kCrLf +
                          "Every channel must have unique network/device/channel settings.  "
                          "Please correct before trying again."};
    }
  }
  return std::nullopt;
}

std::optional<BulkChannels::Fault> BulkChannels::StoreConflict() const {
  // The data model keeps names without their surrounding blanks, so " Arch" and "Arch" cannot
  // both be stored; refused here instead of failing half-way through the apply phase.
  std::unordered_map<std::string, int32_t> stored;
  for (int32_t i = 1; i <= LastRow(); ++i) {
    const std::string trimmed = Trimmed(rows_[static_cast<size_t>(i)].Name);
    if (!stored.emplace(trimmed, i).second) {
      return Fault{i, "The channel name '" + trimmed + "' can not be used more than once." +
                          kCrLf +
                          "Channel names are kept without leading and trailing blanks.  Please "
                          "correct before trying again."};
    }
  }
  return std::nullopt;
}

BulkChannels::Outcome BulkChannels::Save(int32_t& fault_row,
                                         const std::function<void(int32_t)>& progress) {
  // Both checks come before the snapshot and the edit counter, so a refused Save leaves the
  // document and its undo history as they were.
  auto fault = Check();
  if (!fault) fault = StoreConflict();
  if (fault) {
    dialogs_.MsgBox(fault->message, vbOKOnly, "");
    fault_row = fault->row;
    return Outcome::Refused;
  }
  auto& file = host_.CurrentFile();
  // One snapshot, so one Undo takes the whole Save back, and an edit to prompt for on close.
  host_.SaveUndo(true);
  ++s_.EditCounter;
  modErrorHandler::SetErrorMode(modErrorHandler::kModeUndo);
  try {
    Apply(progress);
  } catch (const std::exception& e) {
    // Apply switches refreshing off and may throw before it is back on, so it is restored here.
    file.AutoRefresh = true;
    // A VelkinError keeps its own number and description; other exceptions are reported as number
    // 5 with their what() text.
    const auto* ve = dynamic_cast<const velkin::VelkinError*>(&e);
    // In undo mode the reporter puts the snapshot back: nothing stays parked.
    modErrorHandler::ReportError(ve ? ve->number() : 5, kSource, ve ? ve->description() : e.what());
    modErrorHandler::SetErrorMode(modErrorHandler::kModeReset);
    host_.ArmRefreshGrid();
    return Outcome::Failed;
  }
  modErrorHandler::SetErrorMode(modErrorHandler::kModeReset);
  // Runs after Apply, when the channels and events are at their final addresses.
  host_.CheckFixChannels();
  host_.ArmRefreshGrid();
  return Outcome::Saved;
}

// Works in two passes because rows may trade places. If rows 1 and 2 swap addresses, placing row 1
// directly would meet row 2 still sitting on the target. The first pass clears the old addresses
// and names, the second rebuilds each channel at its own index, and the events follow in one load
// at the end. An exception leaves the work half done and relies on Save's handler.
void BulkChannels::Apply(const std::function<void(int32_t)>& progress) {
  auto& file = host_.CurrentFile();
  auto& ch = *file.Channels();
  auto& drawings = *file.DrawObjects();
  const int32_t bound = ch.GetBounds();
  // Rows and channels are matched by index alone, so a different count would give records to the
  // wrong channels. Tested before the first change.
  if (bound != LastRow()) {
    throw velkin::VelkinError(5, kSource, "The channel list changed while the editor was open.");
  }
  auto report = [&](int32_t i, int32_t base) {
    // Each pass covers half the scale. With a bound of 98, row 98 gives 98 * 50 / 100 = 49 in the
    // first pass and 99 in the second. The 64-bit product keeps a large row number from
    // overflowing.
    if (progress) progress(static_cast<int32_t>(int64_t{i} * 50 / (bound + 2)) + base);
  };

  // Parked names: unique, and unlike any name a row will take, so no Add meets a channel that
  // still carries its old name.
  std::string prefix = "~parked~";
  // A clash lengthens the prefix and starts the scan again from row 1. A row named "~parked~1"
  // makes the prefix "~parked~~", which that name no longer begins with.
  for (bool clash = true; clash;) {
    clash = false;
    for (int32_t i = 1; i <= bound && !clash; ++i) {
      clash = Trimmed(rows_[static_cast<size_t>(i)].Name).rfind(prefix, 0) == 0;
    }
    if (clash) prefix += "~";
  }

  file.AutoRefresh = false;
  using Key = std::tuple<int32_t, int32_t, int32_t>;
  std::map<Key, Key> moves;  // old address -> new address, for the events
  for (int32_t i = 1; i <= bound; ++i) {
    const int32_t n = ch.Network(i), d = ch.Device(i), c = ch.Channel(i);
    ch.MoveGroup(n, d, c, n + kParkOffset, d, c);
    // Success is read back from the table. Going on with an unparked channel could block another
    // row's new address in the second pass.
    if (ch.Network(i) != n + kParkOffset) {
      throw velkin::VelkinError(5, kSource,
                                "Channel " + std::to_string(i) + " could not be parked.");
    }
    ch.SetName(i, prefix + std::to_string(i));
    // Drawings are parked along with their channel; otherwise those of two swapping channels would
    // end up together on one address.
    drawings.MoveGroup(n, d, c, n + kParkOffset, d, c);
    const ChannelRecord& r = rows_[static_cast<size_t>(i)];
    // Events are not parked. Just the changed addresses are noted, so a Save that alters names or
    // colours alone leaves the event table untouched.
    if (Key{n, d, c} != Key{r.Network, r.Device, r.Channel}) {
      moves[{n, d, c}] = {r.Network, r.Device, r.Channel};
    }
    report(i, 0);
  }

  for (int32_t i = 1; i <= bound; ++i) {
    if (before_place) before_place(i);
    const ChannelRecord& r = rows_[static_cast<size_t>(i)];
    // The parked address must be read before Remove, since the drawings are fetched from it
    // further down.
    const int32_t pn = ch.Network(i), pd = ch.Device(i), pc = ch.Channel(i);
    ch.Remove(i);
    // Remove and Add at the same index keep the later rows in step with their records. A result
    // other than i, negative ones included, counts as a failure.
    if (ch.Add(r.Network, r.Device, r.Channel, r.Name, i) != i) {
      throw velkin::VelkinError(5, kSource,
                                "The channel '" + Trimmed(r.Name) + "' could not be placed at " +
                                    AddressKey(r.Network, r.Device, r.Channel) + ".");
    }
    // The channel was added anew, so its colour, type and 256 settings have to be written again
    // from the record.
    ch.SetColor(i, r.Color);
    ch.SetDeviceType(i, r.DeviceType);
    for (int32_t k = 0; k < 256; ++k) ch.SetSetting(i, k, r.Setting[static_cast<size_t>(k)]);
    drawings.MoveGroup(pn, pd, pc, r.Network, r.Device, r.Channel);
    report(i, 50);
  }

  if (!moves.empty()) {
    // Every event to its channel's new address in one load, instead of a pass per channel. The
    // table holds one run of rows per address; the runs are handed over in the order of their
    // new addresses, so the load gets its rows already sorted.
    auto& events = *file.Events();
    struct Run {
      Key to;
      bool kept;  // not moved: gives way to a moved run on the same address
      int32_t first, last;
    };
    std::vector<Run> runs;
    const int32_t last = events.GetBounds();
    for (int32_t e = 0; e <= last;) {
      const Key at{events.Network(e), events.Device(e), events.Channel(e)};
      int32_t end = events.FindEnd(std::get<0>(at), std::get<1>(at), std::get<2>(at));
      // Guarantees a run of at least one row, so e moves forward on each turn and the loop ends.
      if (end < e) end = e;
      const auto it = moves.find(at);
      runs.push_back({it == moves.end() ? at : it->second, it == moves.end(), e, end});
      e = end + 1;
    }
    // False sorts before true, so on a shared address the moved run comes first. If a channel
    // moves to 1/2/3 and stray events already lie there, its own events are handed over ahead of
    // the strays. Runs that compare equal keep their table order.
    std::stable_sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) {
      return a.to != b.to ? a.to < b.to : a.kept < b.kept;
    });
    std::vector<VelkinData3::EventRecord> records;
    records.reserve(static_cast<size_t>(last + 1));
    for (const Run& run : runs) {
      for (int32_t e = run.first; e <= run.last; ++e) {
        // Rows are read from the table that BulkCreate is about to load, so the full list is
        // collected before that call.
        VelkinData3::EventRecord rec = events.Record(e);
        std::tie(rec.Network, rec.Device, rec.Channel) = run.to;
        records.push_back(rec);
      }
    }
    events.BulkCreate(records);
  }

  // Switched back on once channels, drawings and events agree again.
  file.AutoRefresh = true;
  file.Bookmark()->Refresh(ch, *file.Events());
}

void BulkChannels::Unloaded() { s_.InputEnabled = true; }

}  // namespace vavoviruv::channels
