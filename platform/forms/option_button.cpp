/*
 * A QRadioButton whose Click event is raised by a user's click and by code that sets Value to
 * true. The two paths stay apart: the first comes from Qt's clicked signal, the second from
 * set_Value itself.
 */
#include "platform/forms/option_button.h"

#include <QRadioButton>
#include <QSignalBlocker>

#include "platform/forms/error_sink.h"

namespace velkin::forms {

namespace {
QRadioButton* Opt(QWidget* w) { return static_cast<QRadioButton*>(w); }
}  // namespace

OptionButton::OptionButton(QWidget* parent, const std::string& caption)
    : Control(new QRadioButton(QString::fromStdString(caption), parent)) {
  // Qt emits clicked for the user's clicks but not for setChecked, so set_Value does not raise
  // Click twice.
  QObject::connect(Opt(widget()), &QRadioButton::clicked, widget(), [this](bool checked) {
    if (checked) Guarded([this] { Click.Raise(); });
  });
}

std::string OptionButton::Caption() const { return Opt(widget())->text().toStdString(); }
void OptionButton::set_Caption(const std::string& caption) {
  Opt(widget())->setText(QString::fromStdString(caption));
}

bool OptionButton::Value() const { return Opt(widget())->isChecked(); }

void OptionButton::set_Value(bool value) {
  {
    const QSignalBlocker block(widget());
    if (!value) {
      // Auto-exclusive buttons refuse to uncheck themselves.
      Opt(widget())->setAutoExclusive(false);
      Opt(widget())->setChecked(false);
      Opt(widget())->setAutoExclusive(true);
      return;
    }
    Opt(widget())->setChecked(true);
  }
  // Raised after the blocker's scope has closed, so handlers run with the widget's signals working
  // again. Setting true on a button already chosen raises it too.
  Click.Raise();
}

}  // namespace velkin::forms
