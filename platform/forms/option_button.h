#pragma once

// An option button. Setting Value to true clears the other option buttons of the same container
// and raises Click, as a user click does; setting false raises nothing.

#include <QWidget>
#include <string>

#include "platform/forms/control.h"

namespace velkin::forms {

class OptionButton : public Control {
 public:
  explicit OptionButton(QWidget* parent, const std::string& caption = {});

  std::string Caption() const;
  void set_Caption(const std::string& caption);
  bool Value() const;
  void set_Value(bool value);
};

}  // namespace velkin::forms
