/*
 * Keeps its entries in a QListWidget, each with a number stored in the item itself, so text and
 * number move together when rows are inserted or removed. Mouse clicks on items arrive as Qt
 * signals and are passed on as Click and DblClick, while a selection set by code raises Click by
 * hand. Changes to columns, row height, font or geometry all end in ApplyColumns, which works out
 * the grid that ItemColumn and ItemRow later divide by.
 */
#include "platform/forms/list_box.h"

#include <QFontMetrics>
#include <QListWidget>
#include <QScrollBar>
#include <algorithm>
#include <QSignalBlocker>

#include "platform/base/velkin_error.h"
#include "platform/forms/error_sink.h"
#include "platform/forms/units.h"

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

// Valid indexes run from 0 to ListCount() - 1, so an empty list rejects them all. The caller picks
// the error number, and 381 also selects the array-index text.
void ListBox::CheckIndex(int32_t index, int32_t number) const {
  if (index < 0 || index >= ListCount()) {
    throw VelkinError(number, "ListBox",
                      number == 381 ? "Invalid property array index" : "Invalid property value");
  }
}

void ListBox::AddItem(const std::string& text, int32_t index) {
  auto* l = Lst(widget());
  // The count itself is a valid position: with 3 entries, 0 to 3 are accepted, and 3 appends just
  // as -1 does.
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
  // takeItem hands ownership to the caller, so the item must be deleted here.
  delete Lst(widget())->takeItem(index);
}

void ListBox::Clear() {
  const QSignalBlocker block(widget());
  Lst(widget())->clear();
  new_index_ = -1;
}

int32_t ListBox::ListCount() const { return Lst(widget())->count(); }

std::string ListBox::List(int32_t index) const {
  // Gives an empty string instead of throwing, so Text() works with no selection (ListIndex -1).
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
  // -1 skips the check because it clears the selection.
  if (index != -1) CheckIndex(index, 380);
  if (index == ListIndex()) return;
  {
    // The block ends before Click is raised, so handlers run with the widget's signals live again.
    const QSignalBlocker block(widget());
    Lst(widget())->setCurrentRow(index);
  }
  Click.Raise();
}

void ListBox::set_Columns(int32_t columns) {
  if (columns < 0) throw VelkinError(380, "ListBox", "Invalid property value");
  columns_ = columns;
  ApplyColumns();
}

void ListBox::set_RowHeight(int32_t twips) {
  row_height_ = std::max(0, twips);
  ApplyColumns();
}

void ListBox::set_Font(const std::string& name, double size, bool bold) {
  QFont f(QString::fromStdString(name));
  f.setPointSizeF(size);
  f.setBold(bold);
  widget()->setFont(f);
  ApplyColumns();
}

void ListBox::GeometryChanged() { ApplyColumns(); }

void ListBox::ApplyColumns() {
  auto* l = Lst(widget());
  if (columns_ == 0) {
    // A plain list is left as Qt made it, unless it had columns before.
    if (l->isWrapping()) {
      l->setFrameShape(QFrame::StyledPanel);
      l->setWrapping(false);
      l->setGridSize(QSize());
      l->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
      l->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }
    return;
  }
  // Borderless, so that a box sized to its rows holds them all.
  l->setFrameShape(QFrame::NoFrame);
  // At least 1 pixel, since the row height is a divisor below.
  int row = row_height_ > 0 ? std::max(1, row_height_ / kTwipsPerPixel)
                            : QFontMetrics(l->font()).height() + 1;
  // The view starts a new column when a row would reach its last pixel: a box exactly n rows
  // high gets its rows a hair closer so that all n fit.
  const int height = Height() / kTwipsPerPixel;
  const int rows = std::max(1, height / row);
  // Height 100 and row 20 give 5 rows that fill all 100 pixels, so row becomes 99 / 5 = 19. At
  // height 105 the rows end at 100 and row stays 20.
  if (height > 1 && rows * row >= height) row = std::max(1, (height - 1) / rows);
  const int width = std::max(1, (Width() / kTwipsPerPixel - 2 * l->frameWidth()) / columns_);
  l->setFlow(QListView::TopToBottom);
  l->setWrapping(true);
  l->setResizeMode(QListView::Adjust);
  l->setUniformItemSizes(true);
  l->setGridSize(QSize(width, row));
  // The box is sized to its rows: a scroll bar would take a row's place.
  l->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  l->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Makes the scroll bar's value count pixels, as ItemColumn needs.
  l->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  // Lays the items out now, so item rectangles read next match the new grid.
  l->doItemsLayout();
}

int32_t ListBox::ItemColumn(int32_t index) const {
  CheckIndex(index, 381);
  auto* l = Lst(widget());
  const QSize grid = l->gridSize();
  // A plain list has no grid size, so everything is in column 0.
  if (grid.width() <= 0) return 0;
  const QRect r = l->visualItemRect(l->item(index));
  // Item rectangles are relative to the visible area, so the scroll offset is added back: left -66
  // scrolled by 132 with columns 66 wide gives column 1.
  return (r.left() + l->horizontalScrollBar()->value()) / grid.width();
}

int32_t ListBox::ItemRow(int32_t index) const {
  CheckIndex(index, 381);
  auto* l = Lst(widget());
  const QSize grid = l->gridSize();
  const QRect r = l->visualItemRect(l->item(index));
  // Without a grid the item's own height serves, kept at 1 or more for the division.
  const int height = grid.height() > 0 ? grid.height() : std::max(1, r.height());
  return r.top() / height;
}

int32_t ListBox::TopIndex() const {
  auto* l = Lst(widget());
  // The entry under the top left pixel of the visible area; 0 when none is there, as in an empty
  // list.
  auto* item = l->itemAt(0, 0);
  return item ? l->row(item) : 0;
}

}  // namespace velkin::forms
