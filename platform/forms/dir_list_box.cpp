/*
 * Shows a folder's ancestors and sub-folders as one indented list and lets a click move to another
 * folder. A click becomes a List index, passes through set_ListIndex, which raises Click, and then
 * through set_Path, which rebuilds the rows and raises Change. Rows and indexes differ by the
 * number of ancestors: with Path "/usr/share" there are three, so row 0 is List(-3), row 2 is
 * List(-1) and row 3 is List(0).
 */
#include "platform/forms/dir_list_box.h"

#include <QApplication>
#include <QListWidget>
#include <QSignalBlocker>
#include <QStyle>
#include <algorithm>
#include <system_error>

#include "platform/base/velkin_error.h"
#include "platform/forms/error_sink.h"

namespace velkin::forms {

namespace fs = std::filesystem;

namespace {
QListWidget* Lst(QWidget* w) { return static_cast<QListWidget*>(w); }
constexpr int32_t kPathNotFound = 76;
constexpr int kIndent = 2;  // blanks per level below the root

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::string DisplayName(const std::string& folder) {
  const std::string name = fs::path(folder).filename().string();
  return name.empty() ? folder : name;
}
}  // namespace

DirListBox::DirListBox(QWidget* parent) : Control(new QListWidget(parent)) {
  Lst(widget())->setSelectionMode(QAbstractItemView::SingleSelection);
  QObject::connect(Lst(widget()), &QListWidget::itemClicked, widget(), [this](QListWidgetItem* it) {
    const int32_t index = Lst(widget())->row(it) - static_cast<int32_t>(ancestors_.size());
    // set_Path throws if the folder has vanished since the list was read; Guarded keeps that
    // exception from passing through Qt's event loop.
    Guarded([this, index] {
      set_ListIndex(index);
      const std::string target = List(index);
      if (!target.empty() && target != path_) set_Path(target);
    });
  });
  std::error_code ec;
  const fs::path cwd = fs::current_path(ec);
  set_Path(ec ? std::string("/") : cwd.string());
}

// Errors go to ec instead of being thrown: an unreadable folder gives an empty list, and a failure
// midway ends the loop with what was found so far.
std::vector<std::string> DirListBox::SubFolders(const fs::path& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    std::error_code dir_ec;
    if (it->is_directory(dir_ec)) out.push_back(it->path().string());
  }
  std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
    const std::string la = Lower(a), lb = Lower(b);
    // Names equal but for case are ordered by their raw bytes, so the result does not depend on
    // the order the directory was read in.
    return la != lb ? la < lb : a < b;
  });
  return out;
}

void DirListBox::set_Path(const std::string& path) {
  std::error_code ec;
  fs::path p = fs::absolute(fs::path(path), ec).lexically_normal();
  if (ec || !fs::is_directory(p, ec)) {
    throw VelkinError(kPathNotFound, "DirListBox", "Path not found");
  }
  std::string text = p.string();
  // "/usr/share/" must lose its slash: its file name would be empty and its parent "/usr/share",
  // so the folder would be listed twice. The size test keeps the root "/".
  if (text.size() > 1 && text.back() == '/') text.pop_back();
  const bool changed = text != path_;
  path_ = text;
  Rebuild();
  // Raised last, so handlers already see the new list. Setting the same path again rebuilds the
  // rows but raises nothing.
  if (changed) Change.Raise();
}

void DirListBox::Refresh() { Rebuild(); }

void DirListBox::Rebuild() {
  ancestors_.clear();
  for (fs::path p = path_;; p = p.parent_path()) {
    ancestors_.insert(ancestors_.begin(), p.string());
    // The root is its own parent, which ends the climb.
    if (p == p.parent_path()) break;
  }
  subfolders_ = SubFolders(path_);
  list_index_ = -1;

  auto* l = Lst(widget());
  const QSignalBlocker block(l);
  l->clear();
  QStyle* style = QApplication::style();
  for (size_t i = 0; i < ancestors_.size(); ++i) {
    auto* item = new QListWidgetItem(style->standardIcon(QStyle::SP_DirOpenIcon),
                                     QString(static_cast<int>(i) * kIndent, ' ') +
                                         QString::fromStdString(DisplayName(ancestors_[i])));
    l->addItem(item);
  }
  const QString sub_indent(static_cast<int>(ancestors_.size()) * kIndent, ' ');
  for (const std::string& s : subfolders_) {
    l->addItem(new QListWidgetItem(style->standardIcon(QStyle::SP_DirClosedIcon),
                                   sub_indent + QString::fromStdString(DisplayName(s))));
  }
  l->setCurrentRow(RowOf(-1));
}

int32_t DirListBox::RowOf(int32_t index) const {
  return static_cast<int32_t>(ancestors_.size()) + index;
}

std::string DirListBox::List(int32_t index) const {
  const int32_t depth = static_cast<int32_t>(ancestors_.size());
  if (index >= 0) return index < ListCount() ? subfolders_[index] : std::string();
  if (-index > depth) return {};
  return ancestors_[depth + index];
}

void DirListBox::set_ListIndex(int32_t index) {
  const int32_t depth = static_cast<int32_t>(ancestors_.size());
  if (index < -depth || index >= ListCount()) {
    throw VelkinError(380, "DirListBox", "Invalid property value");
  }
  // Picking the current index again raises no Click.
  if (index == list_index_) return;
  list_index_ = index;
  {
    const QSignalBlocker block(widget());
    Lst(widget())->setCurrentRow(RowOf(index));
  }
  Click.Raise();
}

}  // namespace velkin::forms
