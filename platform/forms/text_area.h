#pragma once

// A multi-line text box with word wrap and a scroll bar. Read-only by default: shown text, such
// as an agreement, cannot be changed by typing or pasting.

#include <QWidget>
#include <string>

#include "platform/forms/control.h"

namespace velkin::forms {

class TextArea : public Control {
 public:
  explicit TextArea(QWidget* parent);

  std::string Text() const;
  void set_Text(const std::string& text);
  bool Locked() const;
  void set_Locked(bool locked);

  object::Event<> Change;
};

}  // namespace velkin::forms
