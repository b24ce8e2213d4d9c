/*
 * Presents a Qt combo box as a VB one, with the entries, their numbers and the selection held in
 * the Qt widget. User actions reach Click and Change through Qt signals, inside Guarded. Changes
 * by code run with the widget's signals blocked, and the setters then raise the matching event
 * themselves. new_index_ is kept here because Qt has no counterpart for it.
 */
#include "platform/forms/combo_box.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>

#include "platform/base/velkin_error.h"
#include "platform/forms/error_sink.h"

namespace velkin::forms {

namespace {
QComboBox* Cbo(QWidget* w) { return static_cast<QComboBox*>(w); }
constexpr int kItemDataRole = Qt::UserRole + 1;
}  // namespace

ComboBox::ComboBox(QWidget* parent, int32_t style) : Control(new QComboBox(parent)), style_(style) {
  auto* c = Cbo(widget());
  c->setEditable(style != vbComboDropdownList);
  // Without this, Return in an editable combo would add the typed text to the list.
  c->setInsertPolicy(QComboBox::NoInsert);
  // Qt sends activated for a user's choice, even of the entry already selected, and not for
  // changes made by code.
  QObject::connect(c, &QComboBox::activated, widget(),
                   [this](int) { Guarded([this] { Click.Raise(); }); });
  // A drop-down list has no line edit, so it gets no Change from typing.
  if (c->lineEdit()) {
    QObject::connect(c->lineEdit(), &QLineEdit::textEdited, widget(),
                     [this](const QString&) { Guarded([this] { Change.Raise(); }); });
  }
}

// The caller passes the error number, since the same bad index is a different error for each
// member: 5 in RemoveItem, 380 in set_ListIndex, 381 for ItemData.
void ComboBox::CheckIndex(int32_t index, int32_t number) const {
  if (index < 0 || index >= ListCount()) {
    throw VelkinError(number, "ComboBox",
                      number == 381 ? "Invalid property array index" : "Invalid property value");
  }
}

void ComboBox::AddItem(const std::string& text, int32_t index) {
  auto* c = Cbo(widget());
  if (index < -1 || index > c->count())
    throw VelkinError(err::kInvalidCall, "AddItem", "Invalid procedure call or argument");
  const int at = index == -1 ? c->count() : index;
  const QSignalBlocker block(c);
  // The selection must stay on the same entry, not the same position. With entry 2 selected,
  // inserting at 1 or 2 moves the selection to 3, while inserting at 3 leaves it at 2.
  const int keep = c->currentIndex();
  c->insertItem(at, QString::fromStdString(text), 0);
  c->setItemData(at, 0, kItemDataRole);
  // Inserting into an empty list must not select the new entry, as a VB list does not.
  c->setCurrentIndex(keep == -1 ? -1 : (at <= keep ? keep + 1 : keep));
  new_index_ = at;
}

void ComboBox::RemoveItem(int32_t index) {
  CheckIndex(index, err::kInvalidCall);
  const QSignalBlocker block(widget());
  Cbo(widget())->removeItem(index);
}

void ComboBox::Clear() {
  const QSignalBlocker block(widget());
  Cbo(widget())->clear();
  new_index_ = -1;
}

int32_t ComboBox::ListCount() const { return Cbo(widget())->count(); }

std::string ComboBox::List(int32_t index) const {
  if (index < 0 || index >= ListCount()) return {};
  return Cbo(widget())->itemText(index).toStdString();
}

int32_t ComboBox::ItemData(int32_t index) const {
  CheckIndex(index, 381);
  return Cbo(widget())->itemData(index, kItemDataRole).toInt();
}

void ComboBox::set_ItemData(int32_t index, int32_t value) {
  CheckIndex(index, 381);
  Cbo(widget())->setItemData(index, value, kItemDataRole);
}

int32_t ComboBox::ListIndex() const { return Cbo(widget())->currentIndex(); }

void ComboBox::set_ListIndex(int32_t index) {
  // -1 skips the range check because it is the valid way to clear the selection.
  if (index != -1) CheckIndex(index, 380);
  if (index == ListIndex()) return;
  {
    const QSignalBlocker block(widget());
    Cbo(widget())->setCurrentIndex(index);
  }
  Click.Raise();
}

std::string ComboBox::Text() const { return Cbo(widget())->currentText().toStdString(); }

void ComboBox::set_Text(const std::string& text) {
  auto* c = Cbo(widget());
  if (c->isEditable()) {
    const QSignalBlocker block(c);
    c->setEditText(QString::fromStdString(text));
    Change.Raise();
    return;
  }
  // MatchFixedString compares the whole text but ignores case, so "abc" selects an entry "ABC".
  // Going on through set_ListIndex means Click is raised only when the selection really moves.
  const int i = c->findText(QString::fromStdString(text), Qt::MatchFixedString);
  if (i < 0) throw VelkinError(383, "ComboBox", "'Text' property is read-only");
  set_ListIndex(i);
}

}  // namespace velkin::forms
