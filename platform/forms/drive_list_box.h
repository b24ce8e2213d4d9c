#pragma once

// A drive list: the mounted volumes a user keeps files on (the root first, then the others by
// path), as a drop-down list. Drive is the chosen volume's mount point; choosing another, by the
// user or by code, raises Change.

#include <QWidget>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/forms/combo_box.h"

namespace velkin::forms {

class DriveListBox : public ComboBox {
 public:
  explicit DriveListBox(QWidget* parent);

  // The chosen volume's mount point ("/" when nothing is chosen).
  std::string Drive() const;
  // Chooses the volume that holds `path` (the root when no listed volume does).
  void set_Drive(const std::string& path);
  // Lists the volumes mounted now, keeping the chosen one when it is still there.
  void Refresh();

  // The mount points of a mounts table (/proc/self/mounts format) that hold user files: the
  // root first, then the rest sorted; kernel and memory file systems and system folders are left
  // out, and "\040"-style escapes are decoded.
  static std::vector<std::string> MountedVolumes(std::string_view mounts_table);
  // The volume of `volumes` whose mount point is the longest leading folder of `path`.
  static std::string VolumeOf(const std::filesystem::path& path,
                              const std::vector<std::string>& volumes);

 private:
  bool refreshing_ = false;
};

}  // namespace velkin::forms
