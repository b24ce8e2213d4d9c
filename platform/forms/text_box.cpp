/*
 * A QLineEdit holds the text, limit and selection, and this code turns its activity into the box's
 * events. KeyFilter sees key presses before the edit does, so a KeyPress handler can pass, drop or
 * replace them. Typed changes reach Change through Qt's textChanged signal, while set_Text blocks
 * that signal and raises Change itself.
 */
#include "platform/forms/text_box.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>

#include "platform/forms/error_sink.h"
#include "platform/forms/form.h"

namespace velkin::forms {

namespace {
QLineEdit* Edit(QWidget* w) { return static_cast<QLineEdit*>(w); }

// Turns key presses into KeyPress(KeyAscii) and focus changes into GotFocus/LostFocus.
class KeyFilter : public QObject {
 public:
  KeyFilter(TextBox* box, QObject* parent) : QObject(parent), box_(box) {}
  // Returning true keeps the event from the edit; false lets the edit handle it as usual. Focus
  // events are therefore passed on after their event is raised.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::FocusOut) {
      Guarded([this] { box_->LostFocus.Raise(); });
      return false;
    }
    if (event->type() == QEvent::FocusIn) {
      Guarded([this] { box_->GotFocus.Raise(); });
      return false;
    }
    if (event->type() != QEvent::KeyPress) return false;
    auto* ke = static_cast<QKeyEvent*>(event);
    int16_t code = 0;
    switch (ke->key()) {
      case Qt::Key_Tab:
        code = 9;
        break;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        code = 13;
        break;
      case Qt::Key_Escape:
        code = 27;
        break;
      case Qt::Key_Backspace:
        code = 8;
        break;
      default: {
        // Ctrl with a letter is its control character (Ctrl+A is 1) on every platform: some
        // give the letter itself as the key's text.
        if ((ke->modifiers() & Qt::ControlModifier) && ke->key() >= Qt::Key_A &&
            ke->key() <= Qt::Key_Z) {
          // For Ctrl+V this is 86 - 65 + 1 = 22.
          code = static_cast<int16_t>(ke->key() - Qt::Key_A + 1);
          break;
        }
        const QString t = ke->text();
        if (t.size() == 1 && t.at(0).unicode() < 256)
          code = static_cast<int16_t>(t.at(0).unicode());
      }
    }
    // Keys without a code here, such as the arrows or a character above 255, go straight to the
    // edit and raise no KeyPress.
    if (code == 0) return false;
    // Esc and Return that press the form's Cancel or default button are not the box's to read.
    if ((code == 27 || code == 13) && FormTakesKey(box_->widget(), ke->key())) return false;
    // The handler writes to code through a reference, so the old value is kept to tell an
    // untouched key from a replaced one.
    const int16_t original = code;
    Guarded([&] { box_->KeyPress.Raise(code); });
    if (code == 0) return true;
    // An untouched key is typed by the edit itself. If a handler turns 97 into 65, "A" is inserted
    // and the press is consumed; a new code below 32 inserts nothing.
    if (code == original) return false;
    // A handler changed the key: type the new character instead of the pressed one.
    if (code >= 32) Edit(box_->widget())->insert(QString(QChar(code)));
    return true;
  }

 private:
  TextBox* box_;
};
}  // namespace

TextBox::TextBox(QWidget* parent) : Control(new QLineEdit(parent)) {
  key_filter_ = new KeyFilter(this, widget());
  widget()->installEventFilter(key_filter_);
  QObject::connect(Edit(widget()), &QLineEdit::textChanged, widget(),
                   [this](const QString&) { Guarded([this] { Change.Raise(); }); });
}

TextBox::~TextBox() {
  // The filter is a child of the widget and holds a pointer to this box, so it is detached before
  // the box goes away.
  if (widget()) widget()->removeEventFilter(key_filter_);
}

std::string TextBox::Text() const { return Edit(widget())->text().toStdString(); }

void TextBox::set_Text(const std::string& text) {
  const QString t = QString::fromStdString(text);
  // Setting the text already shown raises no Change.
  if (t == Edit(widget())->text()) return;
  {
    const QSignalBlocker block(widget());
    Edit(widget())->setText(t);
  }
  // Raised once, after the blocker is gone, and directly instead of through Guarded as for typed
  // changes.
  Change.Raise();
}

int32_t TextBox::MaxLength() const {
  const int m = Edit(widget())->maxLength();
  // 32767 is QLineEdit's default limit and stands for "no limit" here, so a limit of exactly 32767
  // reads back as 0.
  return m == 32767 ? 0 : m;
}
void TextBox::set_MaxLength(int32_t length) {
  Edit(widget())->setMaxLength(length <= 0 ? 32767 : length);
}

bool TextBox::Locked() const { return Edit(widget())->isReadOnly(); }
void TextBox::set_Locked(bool locked) { Edit(widget())->setReadOnly(locked); }

int32_t TextBox::SelStart() const {
  auto* e = Edit(widget());
  // Without a selection Qt gives -1 as its start, so the cursor position is used.
  return e->hasSelectedText() ? e->selectionStart() : e->cursorPosition();
}
void TextBox::set_SelStart(int32_t start) { Edit(widget())->setCursorPosition(start); }
int32_t TextBox::SelLength() const { return Edit(widget())->selectedText().size(); }
void TextBox::set_SelLength(int32_t length) {
  auto* e = Edit(widget());
  // The selection runs from the cursor, so set SelStart first: start 2 and length 3 select the
  // characters at 2, 3 and 4.
  e->setSelection(e->cursorPosition(), length);
}
void TextBox::SelectAll() { Edit(widget())->selectAll(); }

}  // namespace velkin::forms
