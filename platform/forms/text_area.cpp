/*
 * A word-wrapped QPlainTextEdit that starts read-only and raises Change through Guarded when Qt
 * reports a text change.
 */
#include "platform/forms/text_area.h"

#include <QPlainTextEdit>

#include "platform/forms/error_sink.h"

namespace velkin::forms {

namespace {
QPlainTextEdit* Edit(QWidget* w) { return static_cast<QPlainTextEdit*>(w); }
}  // namespace

TextArea::TextArea(QWidget* parent) : Control(new QPlainTextEdit(parent)) {
  // Read-only stops the user's edits but not setPlainText, so set_Text works while the box is
  // locked.
  Edit(widget())->setReadOnly(true);
  Edit(widget())->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  // set_Text leaves the signal unblocked, so text set by code reaches Change here too.
  QObject::connect(Edit(widget()), &QPlainTextEdit::textChanged, widget(),
                   [this] { Guarded([this] { Change.Raise(); }); });
}

std::string TextArea::Text() const { return Edit(widget())->toPlainText().toStdString(); }

void TextArea::set_Text(const std::string& text) {
  Edit(widget())->setPlainText(QString::fromStdString(text));
}

bool TextArea::Locked() const { return Edit(widget())->isReadOnly(); }
void TextArea::set_Locked(bool locked) { Edit(widget())->setReadOnly(locked); }

}  // namespace velkin::forms
