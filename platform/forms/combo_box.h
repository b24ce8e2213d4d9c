#pragma once

// A combo box: a drop-down combo (Style 0, editable) or a drop-down list (Style 2, only its own
// entries). Each entry carries an ItemData number. Setting ListIndex raises Click when the
// selection changes, as a user choice does.

#include <QWidget>
#include <cstdint>
#include <string>

#include "platform/forms/control.h"

namespace velkin::forms {

inline constexpr int32_t vbComboDropdown = 0;
inline constexpr int32_t vbComboDropdownList = 2;

class ComboBox : public Control {
 public:
  explicit ComboBox(QWidget* parent, int32_t style = vbComboDropdownList);

  int32_t Style() const { return style_; }

  // Adds at `index` (at the end when -1); an index beyond the end is error 5.
  void AddItem(const std::string& text, int32_t index = -1);
  void RemoveItem(int32_t index);
  void Clear();
  int32_t ListCount() const;
  // The text of entry `index`; empty outside the list.
  std::string List(int32_t index) const;
  int32_t NewIndex() const { return new_index_; }

  // ItemData of an entry outside the list is error 381.
  int32_t ItemData(int32_t index) const;
  void set_ItemData(int32_t index, int32_t value);

  // -1 for no selection; other values outside the list are error 380.
  int32_t ListIndex() const;
  void set_ListIndex(int32_t index);

  std::string Text() const;
  // A drop-down list selects the entry with that text (error 383 when there is none).
  void set_Text(const std::string& text);

  object::Event<> Change;

 private:
  void CheckIndex(int32_t index, int32_t number) const;
  int32_t style_;
  int32_t new_index_ = -1;
};

}  // namespace velkin::forms
