#pragma once

// A list box with ItemData per entry; setting ListIndex raises Click when the selection changes.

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

 private:
  void CheckIndex(int32_t index, int32_t number) const;
  int32_t new_index_ = -1;
};

}  // namespace velkin::forms
