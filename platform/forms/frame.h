#pragma once

// A frame: a container with an optional caption; borderless frames draw only their back colour.
// Frames take controls dragged onto them (DragDrop).

#include <QWidget>
#include <cstdint>
#include <string>

#include "platform/forms/control.h"

namespace velkin::forms {

class Frame : public Control {
 public:
  explicit Frame(QWidget* parent, const std::string& caption = {});

  std::string Caption() const;
  void set_Caption(const std::string& caption);
  // 0 none, 1 fixed single.
  int32_t BorderStyle() const { return border_style_; }
  void set_BorderStyle(int32_t style);

 private:
  int32_t border_style_ = 1;
};

}  // namespace velkin::forms
