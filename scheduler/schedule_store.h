#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velkin::scheduler {

using Day = std::chrono::sys_days;

// One show of the calendar: a span of dates, the weekdays it runs on and a time of day window.
struct ScheduleItem {
  std::string show_name;
  std::string key;  // names the sequence list "<key>.dat"
  Day start_date{};
  Day end_date{};
  std::array<bool, 7> days{};  // Sunday first
  int32_t start_minute = 0;    // minutes after midnight
  int32_t end_minute = 0;      // may be before start_minute: the show runs past midnight
  std::string open_sequence;
  std::string close_sequence;
  bool seamless = false;

  // "1"/"0" per weekday, Sunday first, as stored in "Dows".
  std::string DowsText() const;
  bool operator==(const ScheduleItem&) const = default;
};

// A key names a file, so only 1 to 32 upper-case letters or digits are accepted.
bool IsValidKey(std::string_view key);

// OLE date serials (days since 30 December 1899, time of day as the fraction). Only serials
// from 1 January 100 to 31 December 9999 are dates: NaN, infinities and anything outside give
// none.
double ToOleDate(Day day);
std::optional<Day> OleDateToDay(double ole);
std::optional<int32_t> OleTimeToMinutes(double ole);  // round(fraction x 1440), within one day

// The schedule "quintara.dat" and the sequence lists "<key>.dat" in the folder "Shows".
// Items are kept in memory in "StartDate, StartTime" order; every change is written by
// temporary file and rename, so a failed write leaves the old store whole.
class ScheduleStore {
 public:
  // `log` gets one line per stored item that could not be read.
  explicit ScheduleStore(std::filesystem::path shows_folder,
                         std::function<void(std::string_view)> log = nullptr);

  const std::filesystem::path& Folder() const { return folder_; }
  std::filesystem::path StorePath() const { return folder_ / "quintara.dat"; }
  // The list file of a key; empty when the key cannot name a file.
  std::filesystem::path ListPath(std::string_view key) const;

  // Reads the store, creating the folder and an empty store when missing. A store from before
  // weekday flags is kept as "quintara.dat.old" and replaced by an empty one; one without the
  // seamless flag is rewritten with its rows, seamless off. An item whose dates or times are not
  // dates is skipped with a log line; the file as it was is kept as "quintara.dat.damaged". A
  // copy kept before is never replaced: another one goes to "<that name>.1", ".2" and so on,
  // and the log names it. Throws VelkinError on a bad file.
  void Load();
  void Save() const;

  const std::vector<ScheduleItem>& Items() const { return items_; }
  // The items that run on `day` (its date only), in start-time order; a copy, so callers keep it
  // across pumping while others edit the store.
  std::vector<ScheduleItem> FilterSchedule(Day day) const;
  std::optional<ScheduleItem> Find(std::string_view key) const;
  bool KeyInUse(std::string_view key) const;

  // Replaces every row with the item's key by the item and writes the store.
  void Put(const ScheduleItem& item);
  // Deletes the rows with the key and writes the store; the list file stays.
  void Remove(std::string_view key);
  // Deletes every item and writes the empty store; list files stay.
  void Clear();

  // The sequence list of a key in Item order; empty when missing or the key is not valid.
  std::vector<std::string> LoadList(std::string_view key) const;
  void SaveList(std::string_view key, const std::vector<std::string>& paths) const;

  // Width of the first label drawn for a key in the current drawing pass.
  void AddLabelWidth(const std::string& key, int32_t width);
  std::optional<int32_t> LabelWidth(const std::string& key) const;
  void ClearLabelWidths() { label_widths_.clear(); }

  static constexpr size_t kMaxListEntries = 10000;

 private:
  void SortItems();

  std::filesystem::path folder_;
  std::function<void(std::string_view)> log_;
  std::vector<ScheduleItem> items_;
  std::map<std::string, int32_t> label_widths_;
};

}  // namespace velkin::scheduler
