#pragma once

// A list box with ItemData per entry; setting ListIndex raises Click when the selection changes.
// With Columns > 0 the items flow top to bottom into columns of equal width across the box, each
// row RowHeight high; there are no scroll bars, so the box is sized to hold its items.

#include <QWidget>
#include <cstdint>
#include <string>

#include "platform/forms/control.h"

namespace velkin::forms {

class ListBox : public Control {
 public:
  explicit ListBox(QWidget* parent);

  void AddItem(const std::string& text, int32_t index = -1);
  void RemoveItem(int32_t index);
  void Clear();
  int32_t ListCount() const;
  std::string List(int32_t index) const;
  void set_List(int32_t index, const std::string& text);
  int32_t NewIndex() const { return new_index_; }
  int32_t ItemData(int32_t index) const;
  void set_ItemData(int32_t index, int32_t value);
  int32_t ListIndex() const;
  void set_ListIndex(int32_t index);
  int32_t TopIndex() const;
  std::string Text() const { return List(ListIndex()); }

  int32_t Columns() const { return columns_; }
  void set_Columns(int32_t columns);
  // Row height in twips for the column flow (0: the font's).
  int32_t RowHeight() const { return row_height_; }
  void set_RowHeight(int32_t twips);
  void set_Font(const std::string& name, double size, bool bold = false);

  // Column and row (from 0) at which item `index` is shown in the column flow.
  int32_t ItemColumn(int32_t index) const;
  int32_t ItemRow(int32_t index) const;

 protected:
  void GeometryChanged() override;

 private:
  void ApplyColumns();
  int32_t columns_ = 0;
  int32_t row_height_ = 0;
  void CheckIndex(int32_t index, int32_t number) const;
  int32_t new_index_ = -1;
};

}  // namespace velkin::forms
