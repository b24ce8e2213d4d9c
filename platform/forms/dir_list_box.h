#pragma once

// A folder list: the folders from the root down to Path, then Path's sub-folders (hidden ones
// left out, by name), as VB's folder list shows them. List(0 .. ListCount - 1) are the
// sub-folders, List(-1) is Path, List(-2) its parent and so on up to the root. Picking a row
// makes that folder the Path; a new Path raises Change.

#include <QWidget>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/forms/control.h"

namespace velkin::forms {

class DirListBox : public Control {
 public:
  explicit DirListBox(QWidget* parent);

  std::string Path() const { return path_; }
  // Error 76 (path not found) when `path` is not a folder; the list is then left as it was.
  void set_Path(const std::string& path);
  // Reads the sub-folders again.
  void Refresh();

  int32_t ListCount() const { return static_cast<int32_t>(subfolders_.size()); }
  // Empty outside -(depth + 1) .. ListCount - 1.
  std::string List(int32_t index) const;
  // The row picked, as a List index; -1 (Path itself) after a new Path.
  int32_t ListIndex() const { return list_index_; }
  void set_ListIndex(int32_t index);

  // The sub-folders of `folder` in the order the list shows them; none when it cannot be read.
  static std::vector<std::string> SubFolders(const std::filesystem::path& folder);

  object::Event<> Change;

 private:
  void Rebuild();
  int32_t RowOf(int32_t index) const;

  std::string path_;
  std::vector<std::string> ancestors_;  // root first, Path last
  std::vector<std::string> subfolders_;
  int32_t list_index_ = -1;
};

}  // namespace velkin::forms
