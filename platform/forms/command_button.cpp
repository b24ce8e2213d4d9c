/*
 * Wraps a Qt push button as a VB command button. The default and cancel parts are stored as
 * dynamic properties on the widgets themselves, so the buttons of a window can be searched and
 * updated without a shared list. The picture setters store their value and call ApplyPicture,
 * which rebuilds the icon from the stored picture, so they may be called in any order.
 */
#include "platform/forms/command_button.h"

#include <QBitmap>
#include <QPixmap>
#include <QPushButton>

#include "platform/forms/error_sink.h"
#include "platform/gdi/colour.h"

namespace velkin::forms {

namespace {
QPushButton* Btn(QWidget* w) { return static_cast<QPushButton*>(w); }
}  // namespace

CommandButton::CommandButton(QWidget* parent, const std::string& caption)
    : Control(new QPushButton(QString::fromStdString(caption), parent)) {
  QObject::connect(Btn(widget()), &QPushButton::clicked, widget(),
                   [this] { Guarded([this] { Click.Raise(); }); });
}

std::string CommandButton::Caption() const { return Btn(widget())->text().toStdString(); }
void CommandButton::set_Caption(const std::string& caption) {
  Btn(widget())->setText(QString::fromStdString(caption));
}

namespace {
// One button of a window holds each part: the others in the window lose it.
void TakePart(QWidget* button, const char* part, bool on) {
  if (on) {
    // The search covers the whole window, nested containers included. Turning a part off skips it
    // and changes this button alone.
    for (auto* other : button->window()->findChildren<QPushButton*>()) {
      if (other != button) other->setProperty(part, false);
    }
  }
  button->setProperty(part, on);
}
}  // namespace

bool CommandButton::Default() const { return widget()->property(kDefaultButtonPart).toBool(); }
void CommandButton::set_Default(bool on) {
  TakePart(widget(), kDefaultButtonPart, on);
  // The loop visits the other buttons too, because TakePart may just have cleared one. If A was
  // the default and B takes over, A is redrawn plain and B as the default.
  for (auto* b : widget()->window()->findChildren<QPushButton*>()) {
    b->setDefault(b->property(kDefaultButtonPart).toBool());  // drawn as the default
  }
}

bool CommandButton::Cancel() const { return widget()->property(kCancelButtonPart).toBool(); }
void CommandButton::set_Cancel(bool on) { TakePart(widget(), kCancelButtonPart, on); }

void CommandButton::set_Value(bool value) {
  // False does nothing, and Value reads false again at once, so setting true twice clicks twice.
  if (value) Click.Raise();
}

void CommandButton::set_Picture(gdi::PicturePtr picture) {
  picture_ = std::move(picture);
  ApplyPicture();
}

void CommandButton::set_MaskColor(int32_t colour) {
  mask_color_ = colour;
  ApplyPicture();
}

void CommandButton::set_UseMaskColor(bool on) {
  use_mask_color_ = on;
  ApplyPicture();
}

void CommandButton::ApplyPicture() {
  auto* b = Btn(widget());
  if (!picture_) {
    b->setIcon(QIcon());
    return;
  }
  QPixmap pm = QPixmap::fromImage(picture_->image());
  if (use_mask_color_) {
    // The stored colour is resolved and converted to Qt's pixel layout before the comparison. The
    // match is exact: a pixel one step away from the key stays visible.
    const QColor key = QColor::fromRgb(gdi::ToPixel(gdi::ResolveColour(mask_color_)));
    pm.setMask(QBitmap::fromImage(picture_->image().createMaskFromColor(key.rgb())));
  }
  b->setIcon(QIcon(pm));
  // Without this Qt would shrink a larger picture to the style's default icon size.
  b->setIconSize(pm.size());
}

}  // namespace velkin::forms
