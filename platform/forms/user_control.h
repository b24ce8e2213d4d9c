#pragma once

// The base of the program's own controls: a plain container widget whose constituent controls
// are children of widget(). Resize reaches UserControl_Resize.

#include <QWidget>

#include "platform/forms/control.h"

namespace velkin::forms {

class UserControl : public Control {
 public:
  // `width` and `height` in twips: the size the control is placed with.
  UserControl(QWidget* parent, int32_t width, int32_t height);
  ~UserControl() override;

 protected:
  virtual void UserControl_Resize() {}
  void GeometryChanged() override;

 private:
  QSize last_size_;
  friend class ResizeRelay;
  QObject* resize_relay_ = nullptr;
};

}  // namespace velkin::forms
