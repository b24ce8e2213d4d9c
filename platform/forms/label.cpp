/*
 * Shows a caption through a QLabel: the setters keep caption, alignment and back style in members,
 * which the getters read, and push the Qt equivalent to the widget.
 */
#include "platform/forms/label.h"

#include <QLabel>

namespace velkin::forms {

namespace {
QLabel* Lbl(QWidget* w) { return static_cast<QLabel*>(w); }
}  // namespace

Label::Label(QWidget* parent, const std::string& caption)
    : Control(new QLabel(QString::fromStdString(caption), parent)), caption_(caption) {
  Lbl(widget())->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Lbl(widget())->setWordWrap(true);
  set_click_from_mouse(true);
}

void Label::set_Caption(const std::string& caption) {
  // An equal caption stops here, so Change is raised only for a new text.
  if (caption == caption_) return;
  caption_ = caption;
  Lbl(widget())->setText(QString::fromStdString(caption));
  Change.Raise();
}

void Label::set_Alignment(int32_t alignment) {
  alignment_ = alignment;
  // Any value other than right or centre falls back to left.
  Qt::Alignment h = alignment == vbRightJustify ? Qt::AlignRight
                    : alignment == vbCenter     ? Qt::AlignHCenter
                                                : Qt::AlignLeft;
  Lbl(widget())->setAlignment(h | Qt::AlignTop);
}

void Label::set_BackStyle(int32_t style) {
  back_style_ = style;
  widget()->setAutoFillBackground(style != 0);
}

void Label::set_BackColor(int32_t colour) {
  Control::set_BackColor(colour);
  // Applied again after the base sets the colour, so style 0 stays unfilled.
  widget()->setAutoFillBackground(back_style_ != 0);
}

void Label::set_Font(const std::string& name, double size, bool bold) {
  QFont f(QString::fromStdString(name));
  f.setPointSizeF(size);
  f.setBold(bold);
  widget()->setFont(f);
}

}  // namespace velkin::forms
