#include "platform/forms/frame.h"

#include <QGroupBox>

namespace velkin::forms {

namespace {
QGroupBox* Box(QWidget* w) { return static_cast<QGroupBox*>(w); }
}  // namespace

Frame::Frame(QWidget* parent, const std::string& caption)
    : Control(new QGroupBox(QString::fromStdString(caption), parent)) {
  widget()->setAcceptDrops(true);
  // Opaque, as a frame laid over other controls (a wizard's second panel) must hide them.
  widget()->setAutoFillBackground(true);
  set_click_from_mouse(true);
}

std::string Frame::Caption() const { return Box(widget())->title().toStdString(); }
void Frame::set_Caption(const std::string& caption) {
  Box(widget())->setTitle(QString::fromStdString(caption));
}

void Frame::set_BorderStyle(int32_t style) {
  border_style_ = style;
  Box(widget())->setFlat(style == 0);
  widget()->setStyleSheet(style == 0 ? "QGroupBox { border: 0px; margin: 0px; padding: 0px; }"
                                     : QString());
}

}  // namespace velkin::forms
