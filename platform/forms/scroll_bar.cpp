/*
 * A thin layer over QScrollBar, which holds the range, value and steps. Changes of value by the
 * user or by code arrive through the same Qt signal and raise Change through Guarded.
 */
#include "platform/forms/scroll_bar.h"

#include <QScrollBar>

#include "platform/base/velkin_error.h"
#include "platform/forms/error_sink.h"

namespace velkin::forms {

namespace {
QScrollBar* Bar(QWidget* w) { return static_cast<QScrollBar*>(w); }
}  // namespace

ScrollBar::ScrollBar(QWidget* parent, bool vertical)
    : Control(new QScrollBar(vertical ? Qt::Vertical : Qt::Horizontal, parent)) {
  Bar(widget())->setRange(0, 32767);
  QObject::connect(Bar(widget()), &QScrollBar::valueChanged, widget(),
                   [this](int) { Guarded([this] { Change.Raise(); }); });
}

int32_t ScrollBar::Min() const { return Bar(widget())->minimum(); }
// Qt moves the value into the new range, so changing a limit can raise Change as well.
void ScrollBar::set_Min(int32_t v) { Bar(widget())->setMinimum(v); }
int32_t ScrollBar::Max() const { return Bar(widget())->maximum(); }
void ScrollBar::set_Max(int32_t v) { Bar(widget())->setMaximum(v); }
int32_t ScrollBar::Value() const { return Bar(widget())->value(); }
void ScrollBar::set_Value(int32_t v) {
  // Checked first because QScrollBar would silently clamp the value. Both ends are allowed: with
  // the initial range, 32767 is accepted and 32768 throws.
  if (v < Min() || v > Max()) throw VelkinError(380, "ScrollBar", "Invalid property value");
  // Setting the value it already has emits no signal, so Change is not raised.
  Bar(widget())->setValue(v);
}
int32_t ScrollBar::SmallChange() const { return Bar(widget())->singleStep(); }
void ScrollBar::set_SmallChange(int32_t v) { Bar(widget())->setSingleStep(v); }
int32_t ScrollBar::LargeChange() const { return Bar(widget())->pageStep(); }
void ScrollBar::set_LargeChange(int32_t v) { Bar(widget())->setPageStep(v); }

}  // namespace velkin::forms
