#include "platform/forms/frame.h"

#include <QGroupBox>
#include <QPainter>
#include <algorithm>

namespace velkin::forms {

namespace {

// The caption sits on the frame's top line, interrupting it, with the controls placed under it
// as their twips assume; the platform style (Fusion) would put it above a box drawn lower down.
class FrameBox : public QGroupBox {
 public:
  FrameBox(const QString& caption, QWidget* parent) : QGroupBox(caption, parent) {}

 protected:
  void paintEvent(QPaintEvent* event) override {
    if (isFlat()) {
      QGroupBox::paintEvent(event);
      return;
    }
    QPainter p(this);
    const QFontMetrics fm = fontMetrics();
    const int line = fm.height() / 2;
    // An etched line: shadow, then light one pixel in.
    const QRect r = rect().adjusted(0, line, -2, -2);
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(r);
    p.setPen(palette().color(QPalette::Light));
    p.drawRect(r.translated(1, 1));
    if (title().isEmpty()) return;
    const QString text = fm.elidedText(title(), Qt::ElideRight, std::max(0, width() - 16));
    const QRect label(6, 0, fm.horizontalAdvance(text) + 4, fm.height());
    p.fillRect(label, palette().color(backgroundRole()));
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                             foregroundRole()));
    p.drawText(label, Qt::AlignCenter | Qt::TextSingleLine, text);
  }
};

QGroupBox* Box(QWidget* w) { return static_cast<QGroupBox*>(w); }

}  // namespace

Frame::Frame(QWidget* parent, const std::string& caption)
    : Control(new FrameBox(QString::fromStdString(caption), parent)) {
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
