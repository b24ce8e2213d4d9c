/*
 * Holds one schedule item as editable text, day flags and time list positions, and turns it into a
 * stored item once it passes the rules. New or Open comes first, because they set the key that
 * Save and Remove work on. The list methods then edit two parallel vectors, titles and paths,
 * whose entries belong together by index. Save runs the field rules and the media checks before it
 * writes the loop list and the item through the store.
 */
#include "scheduler/schedule_item_editor.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "platform/base/velkin_error.h"

namespace velkin::scheduler {
using namespace std::chrono;

const std::vector<std::string>& TimeList() {
  static const std::vector<std::string> list = [] {
    std::vector<std::string> l;
    for (int i = 0; i < 96; ++i) {
      // Each step is a quarter hour: entry 73 gives hour 18 and minute 15, shown as "6:15 pm".
      const int h = i / 4, m = i % 4 * 15;
      // Hours 0 and 12 both leave remainder 0 and must read as 12.
      const int h12 = h % 12 == 0 ? 12 : h % 12;
      char buf[16];
      std::snprintf(buf, sizeof buf, "%d:%02d %s", h12, m, h < 12 ? "am" : "pm");
      l.emplace_back(buf);
    }
    return l;
  }();
  return list;
}

std::optional<Day> ParseDate(const std::string& text) {
  unsigned m = 0, d = 0;
  int y = 0;
  int used = 0;
  if (std::sscanf(text.c_str(), "%2u/%2u/%4d%n", &m, &d, &y, &used) != 3) return std::nullopt;
  // %n gave the count of characters read, so text left over after the year, as in "1/5/2024x", is
  // refused.
  if (static_cast<size_t>(used) != text.size()) return std::nullopt;
  const size_t last = text.rfind('/');
  // %4d also accepts fewer digits. Counting the characters after the last slash refuses "1/5/24",
  // which would otherwise be the year 24. Three matched fields guarantee that a slash exists.
  if (text.size() - last - 1 != 4) return std::nullopt;
  const year_month_day ymd{year{y}, month{m}, day{d}};
  // Refuses days the calendar does not have, such as 2/30/2024.
  if (!ymd.ok()) return std::nullopt;
  return sys_days{ymd};
}

std::string FormatDate(Day day) {
  const year_month_day ymd{day};
  return std::to_string(static_cast<unsigned>(ymd.month())) + "/" +
         std::to_string(static_cast<unsigned>(ymd.day())) + "/" +
         std::to_string(static_cast<int>(ymd.year()));
}

bool DateKeyAllowed(int k) {
  // Ctrl+A, Ctrl+C, Ctrl+X and Ctrl+Z edit the box as in any other; Ctrl+V could paste letters.
  if (k == 1 || k == 3 || k == 24 || k == 26) return true;
  // Codes 47 to 57 are "/" followed by the ten digits, which are adjacent in ASCII.
  return k == 8 || k == 9 || (k >= 47 && k <= 57);
}

// The seconds are split into clock parts: 65109 gives 18, 05 and 09, so the stamp ends in
// "180509".
std::string DateStamp(Day day, int64_t s) {
  const year_month_day ymd{day};
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d%02u%02u%02d%02d%02d", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(s / 3600), static_cast<int>(s / 60 % 60), static_cast<int>(s % 60));
  return buf;
}

ScheduleItemEditor::ScheduleItemEditor(ScheduleStore& store, TitleReader titles)
    : store_(store), read_title_(std::move(titles)) {}

// `day` fills both date boxes, while `stamp_day` and the seconds only seed the key. Nothing is
// written here, so the key is not taken until Save.
void ScheduleItemEditor::New(Day day, Day stamp_day, int64_t seconds_of_day) {
  is_new_ = true;
  // The stamp of now, moved on by a second while another item or list holds it.
  int64_t s = seconds_of_day;
  Day d = stamp_day;
  key_ = DateStamp(d, s);
  while (store_.KeyInUse(key_)) {
    // Past the last second of the day the stamp rolls over to midnight of the next day, which
    // keeps the clock part valid.
    if (++s >= 86400) {
      s = 0;
      d += std::chrono::days{1};
    }
    key_ = DateStamp(d, s);
  }
  show_name.clear();
  start_date = end_date = FormatDate(day);
  days.fill(true);
  // Positions in TimeList, in quarter hours: 72 * 15 is minute 1080 (6:00 pm) and 92 * 15 is
  // minute 1380 (11:00 pm).
  start_index = 72;
  end_index = 92;
  opener.clear();
  closer.clear();
  seamless = false;
  titles_.clear();
  paths_.clear();
}

bool ScheduleItemEditor::Open(const std::string& key) {
  const auto it = store_.Find(key);
  // An unknown key returns before any field is touched, so the item being edited stays as it was.
  if (!it) return false;
  is_new_ = false;
  key_ = key;
  show_name = it->show_name;
  start_date = FormatDate(it->start_date);
  end_date = FormatDate(it->end_date);
  days = it->days;
  // Whole division rounds down to the quarter hour: minute 1085 becomes entry 72, and a later Save
  // writes 1080.
  start_index = it->start_minute / 15;
  end_index = it->end_minute / 15;
  opener = it->open_sequence;
  closer = it->close_sequence;
  seamless = it->seamless;
  titles_.clear();
  paths_.clear();
  for (const std::string& p : store_.LoadList(key)) {
    std::string title;
    // A sequence whose title cannot be read still gets its entry, under its file name, so that
    // opening an item does not shorten its list. Save's media check judges the file later.
    try {
      title = read_title_(p);
    } catch (const std::exception&) {
      title.clear();
    }
    if (title.empty()) {
      const auto slash = p.find_last_of("/\\");
      title = slash == std::string::npos ? p : p.substr(slash + 1);
    }
    titles_.push_back(title);
    paths_.push_back(p);
  }
  return true;
}

void ScheduleItemEditor::Add(const std::string& path) {
  // The title is read before either vector grows; a throw after the first push would leave them
  // out of step.
  std::string title = read_title_(path);  // throws: nothing is added
  if (title.empty()) {
    const auto slash = path.find_last_of("/\\");
    title = slash == std::string::npos ? path : path.substr(slash + 1);
  }
  titles_.push_back(title);
  paths_.push_back(path);
}

// An index past the end is ignored. Both vectors lose the same position, which keeps titles and
// paths paired.
void ScheduleItemEditor::RemoveAt(size_t i) {
  if (i >= paths_.size()) return;
  titles_.erase(titles_.begin() + static_cast<ptrdiff_t>(i));
  paths_.erase(paths_.begin() + static_cast<ptrdiff_t>(i));
}

size_t ScheduleItemEditor::MoveUp(size_t i) {
  if (i == 0 || i >= paths_.size()) return i;
  std::swap(titles_[i], titles_[i - 1]);
  std::swap(paths_[i], paths_[i - 1]);
  return i - 1;
}

size_t ScheduleItemEditor::MoveDown(size_t i) {
  // Compares i + 1 because size() - 1 would wrap to a huge number on an empty list.
  if (i + 1 >= paths_.size()) return i;
  std::swap(titles_[i], titles_[i + 1]);
  std::swap(paths_[i], paths_[i + 1]);
  return i + 1;
}

bool ScheduleItemEditor::CopyListFrom(const std::string& key) {
  const auto list_file = store_.ListPath(key);
  std::error_code ec;
  // LoadList returns an empty list for a missing file too, so this test is what tells "no list"
  // from a list without entries.
  if (list_file.empty() || !std::filesystem::is_regular_file(list_file, ec)) return false;
  std::vector<std::string> paths;
  try {
    // Read into a local first: a list that cannot be read leaves the current entries alone.
    paths = store_.LoadList(key);
  } catch (const std::exception&) {
    return false;
  }
  ReplaceList(paths);
  return true;
}

std::vector<OtherScheduleEntry> OtherScheduleEntries(const ScheduleStore& store) {
  std::vector<OtherScheduleEntry> out;
  out.reserve(store.Items().size());
  for (const ScheduleItem& it : store.Items()) out.push_back({it.key, it.key + ":  " + it.show_name});
  return out;
}

void ScheduleItemEditor::ReplaceList(const std::vector<std::string>& paths) {
  titles_.clear();
  // `paths` must not be this editor's own Paths(), which is emptied here before the loop reads it.
  paths_.clear();
  for (const auto& p : paths) {
    try {
      Add(p);
    } catch (const std::exception&) {
      // Add throws before it stores anything, so this puts in exactly one entry for the path,
      // titled by its file name.
      const auto slash = p.find_last_of("/\\");
      titles_.push_back(slash == std::string::npos ? p : p.substr(slash + 1));
      paths_.push_back(p);
    }
  }
}

std::optional<std::string> ScheduleItemEditor::Validate() const {
  // An empty name and one made only of spaces both fail.
  if (show_name.find_first_not_of(' ') == std::string::npos) {
    return "The field 'Show Name' is required.";
  }
  if (paths_.empty()) {
    return "The show has no sequences.  Please add some sequences and then try again.";
  }
  bool any = false;
  for (bool d : days) any = any || d;
  if (!any) {
    return "The show has not been set to run on any days of the week.  Please select one or more "
           "days for this show to run on and then try again.";
  }
  const auto from = ParseDate(start_date);
  if (!from) return "The start date is invalid or in the incorrect format (MM/DD/YYYY)";
  const auto to = ParseDate(end_date);
  if (!to) return "The end date is invalid or in the incorrect format (MM/DD/YYYY)";
  // Equal dates pass: a show may run on a single day.
  if (*to < *from) return "The start date can not be later than the end date.";
  return std::nullopt;
}

namespace {
// Why entry `index` of the loop list cannot be saved, or none. The media check reads the
// sequence, so a moved, deleted or undecodable sequence fails it as a damaged song does.
std::optional<std::string> EntryProblem(size_t index, const std::string& path,
                                        const ScheduleItemEditor::MediaCheck& check_media) {
  std::string why;
  try {
    // Success is simply the absence of an exception; whatever the check throws becomes the reason
    // in the message.
    check_media(path);
    return std::nullopt;
  } catch (const VelkinError& e) {
    why = e.description();
  } catch (const std::exception& e) {
    why = e.what();
  }
  const std::string entry =
      "Sequence " + std::to_string(index + 1) + " of the loop list, '" + path + "',";
  std::error_code ec;
  // Looked at only after the check failed, to choose between the "not found" and "can not be
  // played" messages. With the error code, a path that cannot be queried counts as not found
  // instead of throwing.
  if (!std::filesystem::is_regular_file(path, ec)) {
    return entry + " could not be found.  It may have been moved or deleted: remove it from the "
                   "list or add it again from its new place, and then try again.";
  }
  return entry + " can not be played (" + why +
         ").  Remove it from the list or repair it, and then try again.";
}
}  // namespace

std::optional<std::string> ScheduleItemEditor::Save(const MediaCheck& check_media) {
  // Cleared first, so that FailedEntry speaks of this call alone and stays empty when a field rule
  // fails.
  failed_entry_.reset();
  if (auto message = Validate()) return message;
  // Every entry before anything is written: a bad one keeps the old list and store.
  for (size_t i = 0; i < paths_.size(); ++i) {
    if (auto problem = EntryProblem(i, paths_[i], check_media)) {
      failed_entry_ = i;
      return problem;
    }
  }
  // The list first, then the store: each by temporary file and rename.
  store_.SaveList(key_, paths_);
  ScheduleItem it;
  it.show_name = show_name;
  it.key = key_;
  // The dereference relies on Validate having parsed the same text above, so check_media must not
  // change the date fields in between.
  it.start_date = *ParseDate(start_date);
  it.end_date = *ParseDate(end_date);
  it.days = days;
  it.start_minute = start_index * 15;
  it.end_minute = end_index * 15;
  it.open_sequence = opener;
  it.close_sequence = closer;
  it.seamless = seamless;
  store_.Put(it);
  // Reached only when both writes succeeded; after a throw the item still counts as new.
  is_new_ = false;
  return std::nullopt;
}

// Takes the item out of the store only. Its list file stays, so KeyInUse still reports the key as
// taken.
void ScheduleItemEditor::Remove() { store_.Remove(key_); }

}  // namespace velkin::scheduler
