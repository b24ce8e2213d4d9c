/*
 * Fills a list box with the regular files of one folder. Changing the folder or the pattern
 * rebuilds the whole list: names are read, filtered by wildcard, sorted, then added.
 */
#include "platform/forms/file_list_box.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>
#include <vector>

namespace velkin::forms {

namespace {

bool Match(const char* n, const char* p) {
  // Iterative wildcard match with one backtrack point for the last "*".
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*n) {
    if (*p == '*') {
      star = p++;
      resume = n;
    } else if (*p == '?' ||
               std::tolower(static_cast<unsigned char>(*p)) ==
                   std::tolower(static_cast<unsigned char>(*n))) {
      ++p;
      ++n;
    } else if (star) {
      // Let the last "*" take one more character and retry. For "abab" against "*ab" the pattern
      // runs out at the second "a"; resume moves to 1, then 2, where "ab" ends the name.
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (*p == '*') ++p;
  return *p == 0;
}

}  // namespace

bool MatchesPattern(const std::string& name, const std::string& pattern) {
  size_t start = 0;
  while (start <= pattern.size()) {
    size_t end = pattern.find(';', start);
    if (end == std::string::npos) end = pattern.size();
    const std::string one = pattern.substr(start, end - start);
    // Empty parts, as in "*.a;;*.b", are skipped, so an empty pattern matches no name.
    if (!one.empty() && Match(name.c_str(), one.c_str())) return true;
    start = end + 1;
  }
  return false;
}

FileListBox::FileListBox(QWidget* parent) : ListBox(parent) {}

void FileListBox::set_Path(const std::string& folder) {
  path_ = folder;
  Refresh();
}

void FileListBox::set_Pattern(const std::string& pattern) {
  pattern_ = pattern;
  Refresh();
}

void FileListBox::Refresh() {
  Clear();
  if (path_.empty()) return;
  std::vector<std::string> names;
  std::error_code ec;
  std::filesystem::directory_iterator it(path_, ec);
  if (ec) return;
  // A failed increment gives the end iterator, so names read before it are still listed.
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code type_ec;
    if (!it->is_regular_file(type_ec)) continue;
    const std::string name = it->path().filename().string();
    if (MatchesPattern(name, pattern_)) names.push_back(name);
  }
  // Directory order is unspecified; this compares bytes, so "B" comes before "a".
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) AddItem(n);
}

}  // namespace velkin::forms
