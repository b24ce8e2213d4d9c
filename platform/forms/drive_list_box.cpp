/*
 * Offers the mounted volumes in a drop-down list and reports a new choice as Change. Refresh reads
 * the mount table, MountedVolumes filters it, and the result fills the inherited combo box. The
 * rows themselves are the only record of the volumes, so Drive and set_Drive work from them.
 * Change is driven by the combo box's Click, which refreshing_ mutes while the list is being
 * refilled.
 */
#include "platform/forms/drive_list_box.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <set>
#include <sstream>

namespace velkin::forms {

namespace {

// File systems that hold no user files.
constexpr std::array<std::string_view, 27> kPseudoTypes = {
    "autofs",      "binfmt_misc",     "bpf",        "cgroup",     "cgroup2",
    "configfs",    "debugfs",         "devpts",     "devtmpfs",   "efivarfs",
    "fusectl",     "hugetlbfs",       "mqueue",     "nsfs",       "proc",
    "pstore",      "ramfs",           "rpc_pipefs", "securityfs", "selinuxfs",
    "squashfs",    "sysfs",           "tmpfs",      "tracefs",    "fuse.gvfsd-fuse",
    "fuse.portal", "overlay_internal"};

// The slash test stops at whole folder names: "/run/media2" is not under "/run/media". With "/" as
// the folder only "/" itself matches, so VolumeOf treats the root separately.
bool Under(std::string_view path, std::string_view folder) {
  return path == folder || (path.size() > folder.size() &&
                            path.substr(0, folder.size()) == folder && path[folder.size()] == '/');
}

// Mount tables escape blanks, tabs, new lines and backslashes as three octal digits.
std::string Unescape(std::string_view field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    // "\040" is 0 * 64 + 4 * 8 + 0 = 32, a blank. A backslash without three octal digits after it
    // is copied as it stands.
    if (field[i] == '\\' && i + 3 < field.size() &&
        std::all_of(field.begin() + i + 1, field.begin() + i + 4,
                    [](char c) { return c >= '0' && c <= '7'; })) {
      out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                               (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

std::vector<std::string> CurrentVolumes() {
  std::ifstream in("/proc/self/mounts");
  std::stringstream text;
  text << in.rdbuf();
  return DriveListBox::MountedVolumes(text.str());
}

}  // namespace

DriveListBox::DriveListBox(QWidget* parent) : ComboBox(parent, vbComboDropdownList) {
  Click.Connect([this] {
    if (!refreshing_) Change.Raise();
  });
  Refresh();
}

std::vector<std::string> DriveListBox::MountedVolumes(std::string_view mounts_table) {
  // The set sorts the mount points and lists one that is mounted twice only once.
  std::set<std::string> others;
  std::istringstream lines{std::string(mounts_table)};
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string source, mount_point, type;
    if (!(fields >> source >> mount_point >> type)) continue;
    // Decoded only after the line is split, since a decoded blank would break the mount point into
    // two fields.
    const std::string point = Unescape(mount_point);
    if (point.empty() || point[0] != '/' || point == "/") continue;
    if (std::find(kPseudoTypes.begin(), kPseudoTypes.end(), type) != kPseudoTypes.end()) continue;
    if (Under(point, "/proc") || Under(point, "/sys") || Under(point, "/dev") ||
        Under(point, "/boot") || Under(point, "/snap")) {
      continue;
    }
    // /run holds system state; removable media are mounted below /run/media.
    if (Under(point, "/run") && !Under(point, "/run/media")) continue;
    others.insert(point);
  }
  std::vector<std::string> volumes{"/"};
  volumes.insert(volumes.end(), others.begin(), others.end());
  return volumes;
}

std::string DriveListBox::VolumeOf(const std::filesystem::path& path,
                                   const std::vector<std::string>& volumes) {
  const std::string p = path.lexically_normal().generic_string();
  // Starting from the root gives a result even when no volume matches. With "/home" and
  // "/home/data" listed, "/home/data/x" matches both and the longer one wins.
  std::string best = "/";
  for (const std::string& v : volumes) {
    if (v.size() > best.size() && Under(p, v)) best = v;
  }
  return best;
}

std::string DriveListBox::Drive() const {
  const int32_t i = ListIndex();
  return i < 0 ? std::string("/") : List(i);
}

void DriveListBox::set_Drive(const std::string& path) {
  // Taken from the rows, not from a fresh mount table, so the volume found can be matched to a row
  // below.
  std::vector<std::string> volumes;
  for (int32_t i = 0; i < ListCount(); ++i) volumes.push_back(List(i));
  const std::string volume = VolumeOf(path, volumes);
  for (int32_t i = 0; i < ListCount(); ++i) {
    if (List(i) == volume) {
      set_ListIndex(i);  // raises Click, and so Change, only when the choice changes
      return;
    }
  }
}

void DriveListBox::Refresh() {
  // Read before Clear() empties the list that Drive() looks in.
  const std::string keep = ListIndex() >= 0 ? Drive() : std::string("/");
  refreshing_ = true;
  Clear();
  for (const std::string& v : CurrentVolumes()) AddItem(v);
  for (int32_t i = 0; i < ListCount(); ++i) {
    if (List(i) == keep) set_ListIndex(i);
  }
  // The kept volume is gone, so the choice falls back to row 0, which MountedVolumes makes the
  // root.
  if (ListIndex() < 0 && ListCount() > 0) set_ListIndex(0);
  refreshing_ = false;
}

}  // namespace velkin::forms
