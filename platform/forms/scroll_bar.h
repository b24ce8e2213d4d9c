#pragma once

// A vertical or horizontal scroll bar; Change is raised whenever Value changes, by code too.

#include <QWidget>
#include <cstdint>

#include "platform/forms/control.h"

namespace velkin::forms {

class ScrollBar : public Control {
 public:
  ScrollBar(QWidget* parent, bool vertical);

  int32_t Min() const;
  void set_Min(int32_t v);
  int32_t Max() const;
  void set_Max(int32_t v);
  int32_t Value() const;
  // A value outside Min..Max is error 380, as VB reports it.
  void set_Value(int32_t v);
  int32_t SmallChange() const;
  void set_SmallChange(int32_t v);
  int32_t LargeChange() const;
  void set_LargeChange(int32_t v);

  object::Event<> Change;
};

}  // namespace velkin::forms
