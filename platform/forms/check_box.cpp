/*
 * Keeps the VB value in value_ beside the Qt check box and raises Click when it changes. A user
 * click arrives through Qt's clicked signal; a change by code goes through set_Value, which
 * updates the widget with its signals blocked and then raises Click itself.
 */
#include "platform/forms/check_box.h"

#include <QCheckBox>
#include <QSignalBlocker>

#include "platform/base/velkin_error.h"
#include "platform/forms/error_sink.h"

namespace velkin::forms {

namespace {
QCheckBox* Chk(QWidget* w) { return static_cast<QCheckBox*>(w); }
Qt::CheckState State(int32_t v) {
  return v == 1 ? Qt::Checked : v == 2 ? Qt::PartiallyChecked : Qt::Unchecked;
}
}  // namespace

CheckBox::CheckBox(QWidget* parent, const std::string& caption)
    : Control(new QCheckBox(QString::fromStdString(caption), parent)) {
  // A user click toggles between checked and unchecked only; grayed is set by code.
  QObject::connect(Chk(widget()), &QCheckBox::clicked, widget(), [this](bool checked) {
    // Stored before Click is raised, so a handler that reads Value sees the new state.
    value_ = checked ? 1 : 0;
    Guarded([this] { Click.Raise(); });
  });
}

std::string CheckBox::Caption() const { return Chk(widget())->text().toStdString(); }
void CheckBox::set_Caption(const std::string& caption) {
  Chk(widget())->setText(QString::fromStdString(caption));
}

void CheckBox::set_Value(int32_t value) {
  if (value < 0 || value > 2) throw VelkinError(380, "CheckBox", "Invalid property value");
  // Setting the current value again raises no Click, which also ends the recursion when a handler
  // sets the same value.
  if (value == value_) return;
  value_ = value;
  {
    const QSignalBlocker block(widget());
    Chk(widget())->setTristate(value == 2 || Chk(widget())->isTristate());
    Chk(widget())->setCheckState(State(value));
  }
  Click.Raise();
}

}  // namespace velkin::forms
