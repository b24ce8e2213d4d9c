#include "platform/forms/user_control.h"

#include <QEvent>

#include "platform/forms/error_sink.h"
#include "platform/forms/units.h"

namespace velkin::forms {

class ResizeRelay : public QObject {
 public:
  ResizeRelay(UserControl* control, QObject* parent) : QObject(parent), control_(control) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Resize) Guarded([this] { control_->GeometryChanged(); });
    return false;
  }

 private:
  UserControl* control_;
};

UserControl::UserControl(QWidget* parent, int32_t width, int32_t height)
    : Control(new QWidget(parent)) {
  widget()->resize(TwipsToPixels(width), TwipsToPixels(height));
  last_size_ = widget()->size();
  // Installed after the first size, so a subclass's handler never runs before it is built.
  resize_relay_ = new ResizeRelay(this, widget());
  widget()->installEventFilter(resize_relay_);
}

UserControl::~UserControl() {
  if (widget()) widget()->removeEventFilter(resize_relay_);
}

}  // namespace velkin::forms

namespace velkin::forms {

// Code sizing the control and Qt's resize event both land here; the handler runs once per size.
void UserControl::GeometryChanged() {
  if (!resize_relay_ || widget()->size() == last_size_) return;
  last_size_ = widget()->size();
  UserControl_Resize();
}

}  // namespace velkin::forms
