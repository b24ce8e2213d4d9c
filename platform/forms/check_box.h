#pragma once

// A check box. Value 0 unchecked, 1 checked, 2 grayed; Click is raised whenever Value changes,
// by the user or by code, as in VB.

#include <QWidget>
#include <cstdint>
#include <string>

#include "platform/forms/control.h"

namespace velkin::forms {

class CheckBox : public Control {
 public:
  explicit CheckBox(QWidget* parent, const std::string& caption = {});

  std::string Caption() const;
  void set_Caption(const std::string& caption);
  int32_t Value() const { return value_; }
  // Values other than 0..2 are an invalid property value (error 380).
  void set_Value(int32_t value);

 private:
  int32_t value_ = 0;
};

}  // namespace velkin::forms
