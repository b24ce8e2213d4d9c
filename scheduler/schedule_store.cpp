/*
 * Keeps the show calendar in memory and mirrors it to one table file, with a separate loop list
 * file for each item key. Load fills the item list, setting aside a copy of a store it cannot
 * fully use, and sorts it. Put, Remove and Clear change the list, rewrite the whole table and
 * restore the old list if the write throws. Dates and times are stored as OLE date numbers and
 * converted to days and minutes on reading. Loop lists are read and written on their own, so a
 * caller that changes both must order the two writes itself.
 */
#include "scheduler/schedule_store.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <system_error>

#include "data_model/adtg/adtg_writer.h"
#include "data_model/recordset.h"
#include "platform/app/file_io.h"
#include "platform/base/velkin_error.h"

namespace velkin::scheduler {
using VelkinData3::Recordset;
namespace fs = std::filesystem;

namespace {
constexpr char kSource[] = "Velkin.Scheduler.Store";
// Day 0 of OLE dates, from which both conversions count.
constexpr Day kOleEpoch = std::chrono::sys_days{std::chrono::year{1899} / 12 / 30};
// Field width for the show name and for sequence paths, in the store and in the list files alike.
constexpr int32_t kPathSize = 1024;

// Dow1 is Sunday: position 0 here matches the Sunday = 0 weekday that FilterSchedule uses as its
// index.
const char* const kDowFields[7] = {"Dow1", "Dow2", "Dow3", "Dow4", "Dow5", "Dow6", "Dow7"};

// Defines the columns of the store, which must agree with the names Load reads and Save sets.
// "Dows" repeats the seven flags as text; Load takes the days from Dow1 to Dow7 only.
Recordset EmptyStore() {
  using namespace VelkinData3;
  Recordset rs;
  rs.AppendField("ShowName", adVarChar, kPathSize);
  rs.AppendField("ScheduleItem", adVarChar, 32);
  rs.AppendField("StartDate", adDate, 8);
  rs.AppendField("EndDate", adDate, 8);
  rs.AppendField("Dows", adVarChar, 7);
  for (const char* f : kDowFields) rs.AppendField(f, adInteger, 4);
  rs.AppendField("StartTime", adDate, 8);
  rs.AppendField("EndTime", adDate, 8);
  rs.AppendField("OpenSequence", adVarChar, kPathSize);
  rs.AppendField("CloseSequence", adVarChar, kPathSize);
  rs.AppendField("seamless", adInteger, 4);
  rs.Open();
  for (const char* f : {"ShowName", "ScheduleItem", "StartDate", "EndDate", "Dows", "Dow1", "Dow2",
                        "Dow3", "Dow4", "Dow5", "Dow6", "Dow7"}) {
    rs.SetOptimize(f, true);
  }
  return rs;
}

void WriteTable(const Recordset& rs, const fs::path& path) {
  // The table is turned into bytes in full before the file is touched, so a failure here leaves
  // the old file in place.
  const auto bytes = VelkinData3::adtg::AdtgWriter::Write(rs);
  app::WriteFileAtomic(path, std::span<const uint8_t>(bytes));
}

// These three readers give an empty or zero value for a column the file lacks, so a store with
// fewer columns still loads.
std::string Text(const Recordset& rs, const char* field) {
  return rs.FieldExists(field) ? rs.GetString(field) : std::string();
}
int32_t Long(const Recordset& rs, const char* field) {
  return rs.FieldExists(field) ? rs.GetLong(field) : 0;
}
// A missing date column reads as 0.0, which is a valid OLE date (30 December 1899, midnight), so
// it does not mark the row as damaged.
double Number(const Recordset& rs, const char* field) {
  return rs.FieldExists(field) ? rs.GetDouble(field) : 0.0;
}

bool HoldsBytes(const fs::path& file, std::span<const uint8_t> bytes) {
  try {
    const auto held = app::ReadWholeFile(file);
    return std::ranges::equal(held.bytes(), bytes);
  } catch (const VelkinError&) {
    return false;  // a folder or an unreadable file: taken by something else
  }
}

// How many copies of one kind are kept beside the store before keeping gives up.
constexpr int kMaxKeptCopies = 999;

// Keeps the bytes of `path` beside it as "<path><suffix>", or, when that name is taken by other
// bytes, under the first free "<path><suffix>.1", ".2" ...: a copy kept before is never
// replaced, and bytes already kept are not kept twice. Returns the name they are kept under.
fs::path KeepAside(const fs::path& path, const std::string& suffix) {
  // Read once, so that every candidate name is compared with, and written from, the same bytes.
  const app::FileBytes original = app::ReadWholeFile(path);
  for (int n = 0; n <= kMaxKeptCopies; ++n) {
    const fs::path name(path.string() + suffix + (n == 0 ? "" : "." + std::to_string(n)));
    std::error_code ec;
    // Does not follow links: a link, even one pointing nowhere, counts as a taken name and is
    // passed over below, since it is not a regular file.
    const auto status = fs::symlink_status(name, ec);
    if (fs::exists(status)) {
      if (fs::is_regular_file(status) && HoldsBytes(name, original.bytes())) return name;
      continue;
    }
    try {
      app::FileReplacer out(name);
      out.Write(original.bytes());
      // Fails rather than overwrites if the name has appeared since the test above; the handler
      // then lets the loop try the next number.
      out.CommitNoReplace();
      return name;
    } catch (const VelkinError& e) {
      if (e.number() != err::kFileAlreadyExists) throw;  // taken meanwhile: the next name
    }
  }
  throw VelkinError(err::kPathFileAccess, kSource,
                    "No free name beside " + path.string() + " for another " + suffix + " copy");
}
}  // namespace

std::string ScheduleItem::DowsText() const {
  std::string s;
  // Sunday comes first: a show from Monday to Friday gives "0111110".
  for (bool d : days) s += d ? '1' : '0';
  return s;
}

// The key becomes a file name in ListPath, so only capitals and digits pass, which keeps
// separators and dots out. The limit of 32 is the width of the "ScheduleItem" field.
bool IsValidKey(std::string_view key) {
  if (key.empty() || key.size() > 32) return false;
  return std::all_of(key.begin(), key.end(),
                     [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

// Counts whole days from the epoch: 1 January 1900 gives 2.
double ToOleDate(Day day) { return static_cast<double>((day - kOleEpoch).count()); }

namespace {
// 1 January 100 and the day after 31 December 9999; NaN fails both tests.
constexpr double kFirstOleDate = -657434.0, kAfterLastOleDate = 2958466.0;
// The lower limit lies one day further down because fractions before the epoch point away from
// zero: -657434.75 is still a time on 1 January 100. The range also keeps the later casts to whole
// numbers from overflowing.
bool IsOleDate(double ole) { return ole > kFirstOleDate - 1.0 && ole < kAfterLastOleDate; }
}  // namespace

std::optional<Day> OleDateToDay(double ole) {
  if (!IsOleDate(ole)) return std::nullopt;
  // The date part of an OLE date is the whole days towards minus infinity for positive serials;
  // before 1899 the fraction counts forwards, so truncation gives the day there.
  const double whole = ole >= 0 ? std::floor(ole) : std::ceil(ole);
  // 2.75 gives day 2, 1 January 1900, and -1.25 gives day -1, 29 December 1899.
  return kOleEpoch + std::chrono::days{static_cast<int64_t>(whole)};
}

std::optional<int32_t> OleTimeToMinutes(double ole) {
  if (!IsOleDate(ole)) return std::nullopt;
  // The fraction is the time of day on both sides of zero: 0.25 and -1.25 both leave 0.25, which
  // is minute 360 or 6:00 am.
  const double frac = std::fabs(ole - (ole >= 0 ? std::floor(ole) : std::ceil(ole)));
  // Rounded, not truncated, because most minutes have no exact binary fraction and could otherwise
  // come back one too low.
  const auto m = static_cast<int32_t>(std::lround(frac * 1440.0));
  // A time within half a minute of midnight rounds up to 1440, which wraps to 0.
  return m % 1440;
}

ScheduleStore::ScheduleStore(fs::path shows_folder, std::function<void(std::string_view)> log)
    : folder_(std::move(shows_folder)), log_(std::move(log)) {}

fs::path ScheduleStore::ListPath(std::string_view key) const {
  // An empty path stands for "no such list"; the callers test for it before they touch the disk.
  if (!IsValidKey(key)) return {};
  return folder_ / (std::string(key) + ".dat");
}

void ScheduleStore::Load() {
  std::error_code ec;
  fs::create_directories(folder_, ec);
  // Emptied before the file is read, so if opening it throws, the calendar is left empty and not
  // half old.
  items_.clear();
  const fs::path path = StorePath();
  if (!fs::exists(path)) {
    // No store yet: an empty one is written, so the file exists after the first load.
    Save();
    return;
  }
  Recordset rs;
  rs.Open(path);
  if (!rs.FieldExists("Dow1")) {
    // A store from before weekday flags: the rows cannot be used, but the file is kept.
    try {
      const fs::path kept = KeepAside(path, ".old");
      if (log_) log_("The store of an older layout is kept as " + kept.filename().string());
    } catch (const VelkinError& e) {
      // Thrown on, unlike the failure for damaged rows below: the Save that follows would replace
      // the only copy of the old store with an empty one.
      throw VelkinError(err::kPathFileAccess, kSource, "Cannot keep the old store: " + e.description());
    }
    Save();
    return;
  }
  // The file lacks the "seamless" column; the rows are usable, and the Save at the end writes them
  // back in the current layout.
  const bool upgrade = !rs.FieldExists("seamless");
  bool skipped = false;
  for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) {
    ScheduleItem it;
    it.show_name = Text(rs, "ShowName");
    it.key = Text(rs, "ScheduleItem");
    const auto start_date = OleDateToDay(Number(rs, "StartDate"));
    const auto end_date = OleDateToDay(Number(rs, "EndDate"));
    const auto start_minute = OleTimeToMinutes(Number(rs, "StartTime"));
    const auto end_minute = OleTimeToMinutes(Number(rs, "EndTime"));
    // Names the first value that failed, in this order, for the log line; null means the row is
    // good.
    const char* bad = !start_date     ? "start date"
                      : !end_date     ? "end date"
                      : !start_minute ? "start time"
                      : !end_minute   ? "end time"
                                      : nullptr;
    if (bad) {
      // A damaged row must not take the rest of the calendar with it.
      skipped = true;
      if (log_) {
        log_("Schedule item '" + it.key + "' (" + it.show_name + ") skipped: its " + bad +
             " is not a date");
      }
      continue;
    }
    it.start_date = *start_date;
    it.end_date = *end_date;
    it.start_minute = *start_minute;
    it.end_minute = *end_minute;
    // Only the value 1 switches a day on.
    for (int d = 0; d < 7; ++d) it.days[d] = Long(rs, kDowFields[d]) == 1;
    it.open_sequence = Text(rs, "OpenSequence");
    it.close_sequence = Text(rs, "CloseSequence");
    it.seamless = Long(rs, "seamless") != 0;  // Null in carried-over rows: not seamless
    items_.push_back(std::move(it));
  }
  if (skipped) {
    // The next write drops the skipped rows: the file as it was stays beside the store.
    try {
      const fs::path kept = KeepAside(path, ".damaged");
      if (log_) log_("The store as it was is kept as " + kept.filename().string());
    } catch (const VelkinError& e) {
      if (log_) log_("The damaged store could not be kept: " + e.description());
    }
  }
  SortItems();
  // Comes after the keeping and the sort: this write holds just the rows that were read, in
  // calendar order.
  if (upgrade) Save();
}

// Rebuilds the whole table from the item list on each call, in the list's present order.
void ScheduleStore::Save() const {
  Recordset rs = EmptyStore();
  for (const ScheduleItem& it : items_) {
    rs.AddNew();
    rs.SetValue("ShowName", it.show_name);
    rs.SetValue("ScheduleItem", it.key);
    rs.SetValue("StartDate", ToOleDate(it.start_date));
    rs.SetValue("EndDate", ToOleDate(it.end_date));
    rs.SetValue("Dows", it.DowsText());
    for (int d = 0; d < 7; ++d) rs.SetValue(kDowFields[d], int32_t{it.days[d] ? 1 : 0});
    // Times are stored as the fraction of a day: minute 1080 gives 0.75. OleTimeToMinutes reverses
    // this.
    rs.SetValue("StartTime", it.start_minute / 1440.0);
    rs.SetValue("EndTime", it.end_minute / 1440.0);
    rs.SetValue("OpenSequence", it.open_sequence);
    rs.SetValue("CloseSequence", it.close_sequence);
    rs.SetValue("seamless", int32_t{it.seamless ? 1 : 0});
  }
  WriteTable(rs, StorePath());
}

void ScheduleStore::SortItems() {
  // By start date, then by start time; the stable sort leaves items equal in both in the order
  // they had.
  std::stable_sort(items_.begin(), items_.end(), [](const ScheduleItem& a, const ScheduleItem& b) {
    if (a.start_date != b.start_date) return a.start_date < b.start_date;
    return a.start_minute < b.start_minute;
  });
}

std::vector<ScheduleItem> ScheduleStore::FilterSchedule(Day day) const {
  const unsigned weekday = std::chrono::weekday{day}.c_encoding();  // Sunday = 0
  std::vector<ScheduleItem> out;
  for (const ScheduleItem& it : items_) {
    // Both end dates are included, so an item whose dates are equal runs on that one day if its
    // weekday is set.
    if (it.start_date <= day && day <= it.end_date && it.days[weekday]) out.push_back(it);
  }
  // The calendar order puts the start date first, so the day's items need sorting again by time
  // alone. Those starting at the same minute keep their calendar order.
  std::stable_sort(out.begin(), out.end(), [](const ScheduleItem& a, const ScheduleItem& b) {
    return a.start_minute < b.start_minute;
  });
  return out;
}

// Returns a copy, which stays valid when a later Put or Remove replaces the list.
std::optional<ScheduleItem> ScheduleStore::Find(std::string_view key) const {
  for (const ScheduleItem& it : items_) {
    if (it.key == key) return it;
  }
  return std::nullopt;
}

bool ScheduleStore::KeyInUse(std::string_view key) const {
  if (Find(key)) return true;
  // A list file without an item also holds its key: Remove leaves such files behind, and a new
  // item given that key would overwrite the list. An invalid key has no list path and is judged by
  // the items alone.
  const fs::path list = ListPath(key);
  std::error_code ec;
  return !list.empty() && fs::exists(list, ec);
}

void ScheduleStore::Put(const ScheduleItem& item) {
  auto next = items_;
  // Replaces by key: an item with this key is dropped before the new one goes in, so Put serves
  // for both adding and changing.
  std::erase_if(next, [&](const ScheduleItem& it) { return it.key == item.key; });
  next.push_back(item);
  // After the swap `next` holds the old list, which is what the handler puts back if the write
  // fails, so memory and file stay in step.
  std::swap(items_, next);
  SortItems();
  try {
    Save();
  } catch (...) {
    std::swap(items_, next);
    throw;
  }
}

// Rewrites the store even when no item has the key. The item's list file is not deleted.
void ScheduleStore::Remove(std::string_view key) {
  auto next = items_;
  std::erase_if(next, [&](const ScheduleItem& it) { return it.key == key; });
  std::swap(items_, next);
  try {
    Save();
  } catch (...) {
    std::swap(items_, next);
    throw;
  }
}

void ScheduleStore::Clear() {
  auto old = std::move(items_);
  // A moved-from vector has no promised content, so it is emptied explicitly before Save writes
  // it.
  items_.clear();
  try {
    Save();
  } catch (...) {
    items_ = std::move(old);
    throw;
  }
}

std::vector<std::string> ScheduleStore::LoadList(std::string_view key) const {
  const fs::path path = ListPath(key);
  std::error_code ec;
  // An invalid key or a missing file gives an empty list, while a file that cannot be opened as a
  // table throws.
  if (path.empty() || !fs::is_regular_file(path, ec)) return {};
  Recordset rs;
  rs.Open(path);
  // Item order, gaps closed up; a huge list is cut rather than allocated.
  std::vector<std::pair<int32_t, std::string>> rows;
  // The limit applies to rows in file order, before the sort, so a cut list keeps the first rows
  // read and not necessarily the lowest numbers.
  for (rs.MoveFirst(); !rs.Eof() && rows.size() < kMaxListEntries; rs.MoveNext()) {
    rows.emplace_back(Long(rs, "Item"), Text(rs, "FileName"));
  }
  // Items numbered 5, 2 and 9 come out as 2, 5, 9 at positions 0 to 2; rows with equal numbers
  // keep their file order.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> out;
  for (auto& r : rows) out.push_back(std::move(r.second));
  return out;
}

void ScheduleStore::SaveList(std::string_view key, const std::vector<std::string>& paths) const {
  const fs::path path = ListPath(key);
  if (path.empty()) {
    throw VelkinError(err::kInvalidCall, kSource, "Invalid schedule key: " + std::string(key));
  }
  using namespace VelkinData3;
  Recordset rs;
  rs.AppendField("Item", adInteger, 4);
  rs.AppendField("FileName", adVarChar, kPathSize);
  rs.Open();
  int32_t n = 0;
  for (const std::string& p : paths) {
    rs.AddNew();
    // Numbered from 1 in the order given, which is the order LoadList sorts by.
    rs.SetValue("Item", ++n);
    rs.SetValue("FileName", p);  // refuses a path longer than the field (3421)
  }
  rs.SetSort("Item");
  // Written only after every path was accepted, so a refused path leaves the old list file as it
  // was.
  WriteTable(rs, path);
}

void ScheduleStore::AddLabelWidth(const std::string& key, int32_t width) {
  // emplace does nothing when the key is already present.
  label_widths_.emplace(key, width);  // the first width of a pass wins
}

// None means that no width has been recorded for the key, which differs from a width of 0.
std::optional<int32_t> ScheduleStore::LabelWidth(const std::string& key) const {
  const auto it = label_widths_.find(key);
  if (it == label_widths_.end()) return std::nullopt;
  return it->second;
}

}  // namespace velkin::scheduler
