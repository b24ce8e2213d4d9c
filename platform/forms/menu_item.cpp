/*
 * Menu items form a tree in which an item owns its QAction and, from its first sub-item on, a
 * QMenu listing the sub-items' actions. Caption, state and shortcut live in the action itself, so
 * the getters read back what Qt holds. A choice travels from the action's triggered signal through
 * Guarded to Click. AttachMenu gives a top-level item's action to a form's menu bar, while
 * PopupMenu runs the sub-menu directly.
 */
#include "platform/forms/menu_item.h"

#include <QCursor>
#include <QLayout>
#include <QMenuBar>
#include <algorithm>

#include "platform/forms/error_sink.h"
#include "platform/forms/form.h"

namespace velkin::forms {

MenuItem::MenuItem(const std::string& caption) : action_(new QAction()) {
  set_Caption(caption);
  // A shortcut held down acts once.
  action_->setAutoRepeat(false);
  // The action is also the connection's context, so deleting it in the destructor ends the
  // connection and the captured pointer is not used afterwards.
  QObject::connect(action_, &QAction::triggered, action_,
                   [this] { Guarded([this] { Click.Raise(); }); });
}

MenuItem::~MenuItem() {
  // Sub-items go first, while menu_ still exists: they delete their actions, and Qt takes a
  // deleted action out of the menus that list it.
  items_.clear();
  delete action_;
}

MenuItem& MenuItem::Add(const std::string& caption) {
  if (!menu_) {
    menu_ = std::make_unique<QMenu>();
    menu_->setTitle(action_->text());
    action_->setMenu(menu_.get());
  }
  items_.push_back(std::make_unique<MenuItem>(caption));
  menu_->addAction(items_.back()->action_);
  return *items_.back();
}

void MenuItem::Remove(MenuItem& item) {
  auto it =
      std::find_if(items_.begin(), items_.end(), [&](const auto& p) { return p.get() == &item; });
  // An item that is not a direct sub-item is ignored.
  if (it == items_.end()) return;
  if (menu_) menu_->removeAction(item.action_);
  // This destroys the item, so the caller's reference is dead from here on.
  items_.erase(it);
}

std::string MenuItem::Caption() const {
  return action_->isSeparator() ? "-" : action_->text().toStdString();
}
void MenuItem::set_Caption(const std::string& caption) {
  // A separator keeps no text: styles draw a separator's text beside its line.
  const bool separator = caption == "-";
  action_->setSeparator(separator);
  action_->setText(separator ? QString() : QString::fromStdString(caption));
  if (menu_) menu_->setTitle(action_->text());
}
bool MenuItem::Enabled() const { return action_->isEnabled(); }
void MenuItem::set_Enabled(bool on) { action_->setEnabled(on); }
bool MenuItem::Visible() const { return action_->isVisible(); }
void MenuItem::set_Visible(bool on) { action_->setVisible(on); }
bool MenuItem::Checked() const { return action_->isChecked(); }
void MenuItem::set_Checked(bool on) {
  // Qt ignores setChecked on an action that is not checkable, so this must come first.
  action_->setCheckable(true);
  action_->setChecked(on);
}
void MenuItem::set_Shortcut(const QKeySequence& keys) { action_->setShortcut(keys); }

void AttachMenu(Form& form, MenuItem& menu) {
  QWidget* w = form.widget();
  auto* bar = w->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly);
  if (!bar) {
    bar = new QMenuBar(w);
    // Keeps the bar inside the window on platforms that would move it to a system-wide one.
    bar->setNativeMenuBar(false);
    bar->adjustSize();
  }
  bar->addAction(menu.action());
  // Shortcuts of a menu work while the form has focus, whether or not the bar is open.
  w->addAction(menu.action());
  if (menu.menu()) w->addActions(menu.menu()->actions());
}

void PopupMenu(MenuItem& menu, const QPoint* global_pos) {
  if (!menu.menu()) return;
  menu.menu()->exec(global_pos ? *global_pos : QCursor::pos());
}

}  // namespace velkin::forms
