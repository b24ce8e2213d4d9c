#include "platform/forms/list_box.h"

#include <QListWidget>
#include <QSignalBlocker>

#include "platform/base/velkin_error.h"
#include "platform/forms/error_sink.h"

namespace velkin::forms {

namespace {
QListWidget* Lst(QWidget* w) { return static_cast<QListWidget*>(w); }
constexpr int kItemDataRole = Qt::UserRole + 1;
}  // namespace

ListBox::ListBox(QWidget* parent) : Control(new QListWidget(parent)) {
  Lst(widget())->setSelectionMode(QAbstractItemView::SingleSelection);
  QObject::connect(Lst(widget()), &QListWidget::itemClicked, widget(),
                   [this](QListWidgetItem*) { Guarded([this] { Click.Raise(); }); });
  QObject::connect(Lst(widget()), &QListWidget::itemDoubleClicked, widget(),
                   [this](QListWidgetItem*) { Guarded([this] { DblClick.Raise(); }); });
}

void ListBox::CheckIndex(int32_t index, int32_t number) const {
  if (index < 0 || index >= ListCount()) {
    throw VelkinError(number, "ListBox",
                      number == 381 ? "Invalid property array index" : "Invalid property value");
  }
}

void ListBox::AddItem(const std::string& text, int32_t index) {
  auto* l = Lst(widget());
  if (index < -1 || index > l->count()) {
    throw VelkinError(err::kInvalidCall, "AddItem", "Invalid procedure call or argument");
  }
  const int at = index == -1 ? l->count() : index;
  const QSignalBlocker block(l);
  auto* item = new QListWidgetItem(QString::fromStdString(text));
  item->setData(kItemDataRole, 0);
  l->insertItem(at, item);
  new_index_ = at;
}

void ListBox::RemoveItem(int32_t index) {
  CheckIndex(index, err::kInvalidCall);
  const QSignalBlocker block(widget());
  delete Lst(widget())->takeItem(index);
}

void ListBox::Clear() {
  const QSignalBlocker block(widget());
  Lst(widget())->clear();
  new_index_ = -1;
}

int32_t ListBox::ListCount() const { return Lst(widget())->count(); }

std::string ListBox::List(int32_t index) const {
  if (index < 0 || index >= ListCount()) return {};
  return Lst(widget())->item(index)->text().toStdString();
}

void ListBox::set_List(int32_t index, const std::string& text) {
  CheckIndex(index, 381);
  Lst(widget())->item(index)->setText(QString::fromStdString(text));
}

int32_t ListBox::ItemData(int32_t index) const {
  CheckIndex(index, 381);
  return Lst(widget())->item(index)->data(kItemDataRole).toInt();
}

void ListBox::set_ItemData(int32_t index, int32_t value) {
  CheckIndex(index, 381);
  Lst(widget())->item(index)->setData(kItemDataRole, value);
}

int32_t ListBox::ListIndex() const { return Lst(widget())->currentRow(); }

void ListBox::set_ListIndex(int32_t index) {
  if (index != -1) CheckIndex(index, 380);
  if (index == ListIndex()) return;
  {
    const QSignalBlocker block(widget());
    Lst(widget())->setCurrentRow(index);
  }
  Click.Raise();
}

int32_t ListBox::TopIndex() const {
  auto* l = Lst(widget());
  auto* item = l->itemAt(0, 0);
  return item ? l->row(item) : 0;
}

}  // namespace velkin::forms
