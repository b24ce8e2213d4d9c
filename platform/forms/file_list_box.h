#pragma once

// A file list box: the files of one folder that match a pattern ("*.qvs", several joined by
// ";"), sorted by name, matched without regard to case. FileName is the selected file's name
// without its folder; a folder that cannot be read gives an empty list.

#include <QWidget>
#include <string>

#include "platform/forms/list_box.h"

namespace velkin::forms {

class FileListBox : public ListBox {
 public:
  explicit FileListBox(QWidget* parent);

  const std::string& Path() const { return path_; }
  // Sets the folder and fills the list again.
  void set_Path(const std::string& folder);
  const std::string& Pattern() const { return pattern_; }
  void set_Pattern(const std::string& pattern);
  // The selected file's name; empty without a selection.
  std::string FileName() const { return ListIndex() >= 0 ? Text() : std::string(); }
  void Refresh();

 private:
  std::string path_;
  std::string pattern_ = "*.*";
};

// True when `name` matches the wildcard pattern ("*" and "?"), ignoring ASCII case.
bool MatchesPattern(const std::string& name, const std::string& pattern);

}  // namespace velkin::forms
