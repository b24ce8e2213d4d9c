#pragma once

// Menus: items with "&" access keys, separators ("-"), Enabled, Visible, Checked, shortcuts and
// Click; sub-items make a sub-menu. A form's menu bar holds top-level items; PopupMenu shows an
// item's sub-menu at the pointer and returns after the choice (its Click has run by then).

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/object/event.h"

namespace velkin::forms {

class Form;

class MenuItem {
 public:
  explicit MenuItem(const std::string& caption = {});
  ~MenuItem();
  MenuItem(const MenuItem&) = delete;
  MenuItem& operator=(const MenuItem&) = delete;

  // Adds a sub-item (a separator when the caption is "-").
  MenuItem& Add(const std::string& caption);
  // Removes a sub-item added at run time (runtime menu arrays).
  void Remove(MenuItem& item);
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  MenuItem& Item(int32_t index) const { return *items_.at(static_cast<size_t>(index)); }

  std::string Caption() const;
  void set_Caption(const std::string& caption);
  bool Enabled() const;
  void set_Enabled(bool on);
  bool Visible() const;
  void set_Visible(bool on);
  bool Checked() const;
  void set_Checked(bool on);
  void set_Shortcut(const QKeySequence& keys);

  QAction* action() const { return action_; }
  // The sub-menu, created with the first sub-item.
  QMenu* menu() const { return menu_.get(); }

  object::Event<> Click;

 private:
  QAction* action_;
  std::unique_ptr<QMenu> menu_;
  std::vector<std::unique_ptr<MenuItem>> items_;
};

// Puts a top-level menu on the form's menu bar.
void AttachMenu(Form& form, MenuItem& menu);

// Shows the item's sub-menu at the pointer (or at `global_pos` when given) and returns after the
// choice or the dismissal.
void PopupMenu(MenuItem& menu, const QPoint* global_pos = nullptr);

}  // namespace velkin::forms
