#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "scheduler/schedule_store.h"

namespace velkin::scheduler {

// "12:00 am", "12:15 am" ... "11:45 pm": the 96 entries of both time lists.
const std::vector<std::string>& TimeList();
// Strict M/D/YYYY: a real date with a four-digit year.
std::optional<Day> ParseDate(const std::string& text);
std::string FormatDate(Day day);
// Keys the date boxes let through: backspace, tab, "/", the digits and the editing keys.
bool DateKeyAllowed(int key_ascii);

// The schedule item editor's state and rules, without the window.
class ScheduleItemEditor {
 public:
  // Reads a sequence's list text (its title, or its file name); throws when unreadable.
  using TitleReader = std::function<std::string(const std::string& path)>;
  // The media check of one path before the list is written (may prompt).
  using MediaCheck = std::function<void(const std::string& path)>;

  ScheduleItemEditor(ScheduleStore& store, TitleReader titles);

  // A new item: a key unique against the store and list files, both dates `day`, every day,
  // 6:00 pm to 11:00 pm.
  void New(Day day, Day now_stamp_day, int64_t seconds_of_day);
  // An existing item; false when the key is not in the store.
  bool Open(const std::string& key);

  bool IsNew() const { return is_new_; }
  const std::string& Key() const { return key_; }

  std::string show_name, start_date, end_date, opener, closer;
  std::array<bool, 7> days{};
  int32_t start_index = 72, end_index = 92;
  bool seamless = false;
  const std::vector<std::string>& Titles() const { return titles_; }
  const std::vector<std::string>& Paths() const { return paths_; }

  // Adds a sequence at the end; throws when its file cannot be read (nothing is added).
  void Add(const std::string& path);
  void RemoveAt(size_t index);
  // Moves return the new index of the entry (unchanged at the ends).
  size_t MoveUp(size_t index);
  size_t MoveDown(size_t index);
  void ReplaceList(const std::vector<std::string>& paths);
  // Takes the loop list of another item. False, with nothing changed, when the key names no
  // list file or the list cannot be read.
  bool CopyListFrom(const std::string& key);

  // The first failed rule's message, or none.
  std::optional<std::string> Validate() const;
  // Validates, checks every entry and its media, writes the list, then the store. Returns the
  // failed rule's message, or which entry is missing or unplayable (FailedEntry), with nothing
  // written; throws when a write fails (the old list and store stay whole).
  std::optional<std::string> Save(const MediaCheck& check_media);
  // The index of the entry the last Save stopped at.
  std::optional<size_t> FailedEntry() const { return failed_entry_; }
  void Remove();

 private:
  ScheduleStore& store_;
  TitleReader read_title_;
  bool is_new_ = true;
  std::string key_;
  std::vector<std::string> titles_, paths_;
  std::optional<size_t> failed_entry_;
};

// An entry of the "Select Schedule" list: the key, a colon, two spaces and the show name.
struct OtherScheduleEntry {
  std::string key;
  std::string text;
};
// Every item of the store, in its order.
std::vector<OtherScheduleEntry> OtherScheduleEntries(const ScheduleStore& store);

// The 14-character stamp yyyymmddhhnnss that a new item's key starts from.
std::string DateStamp(Day day, int64_t seconds_of_day);

}  // namespace velkin::scheduler
