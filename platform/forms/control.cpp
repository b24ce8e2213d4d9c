/*
 * Translates between VB's view of a control and the Qt widget beneath it. Property calls convert
 * twips to pixels and go straight to the widget, while the colours and the pointer shape are also
 * remembered here. In the other direction, MouseRelay filters the widget's events and passes them
 * to HandleWidgetEvent, which raises the VB events inside Guarded. A property on the widget points
 * back to its Control, which is how a drop finds the control that was dragged.
 */
#include "platform/forms/control.h"

#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>

#include "platform/forms/error_sink.h"
#include "platform/forms/mouse_pointer.h"
#include "platform/forms/units.h"
#include "platform/gdi/colour.h"

namespace velkin::forms {

namespace {
int16_t ButtonNumber(Qt::MouseButton b) {
  switch (b) {
    case Qt::LeftButton:
      return vbLeftButton;
    case Qt::RightButton:
      return vbRightButton;
    case Qt::MiddleButton:
      return vbMiddleButton;
    default:
      return 0;
  }
}

// MouseMove reports the held buttons as a sum of bits, so left and right together give 3.
// MouseDown and MouseUp report the single button that changed, from ButtonNumber.
int16_t ButtonState(Qt::MouseButtons bs) {
  int16_t r = 0;
  if (bs & Qt::LeftButton) r |= vbLeftButton;
  if (bs & Qt::RightButton) r |= vbRightButton;
  if (bs & Qt::MiddleButton) r |= vbMiddleButton;
  return r;
}

int16_t ShiftState(Qt::KeyboardModifiers m) {
  int16_t r = 0;
  if (m & Qt::ShiftModifier) r |= vbShiftMask;
  if (m & Qt::ControlModifier) r |= vbCtrlMask;
  if (m & Qt::AltModifier) r |= vbAltMask;
  return r;
}

constexpr const char* kControlProperty = "velkinControl";

QColor ToQColor(int32_t colour) {
  return QColor::fromRgb(gdi::ToPixel(gdi::ResolveColour(colour)));
}
}  // namespace

// Forwards the widget's mouse and drop events to its control.
class MouseRelay : public QObject {
 public:
  // The widget is the parent, so the relay is deleted along with it.
  explicit MouseRelay(Control* control) : QObject(control->widget()), control_(control) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != control_->widget()) return false;
    return control_->HandleWidgetEvent(event);
  }

 private:
  Control* control_;
};

// The two default colours are only reported, not applied: the "set" flags stay false, so the
// widget keeps Qt's own palette until code sets a colour.
Control::Control(QWidget* widget)
    : widget_(widget),
      back_color_(static_cast<int32_t>(0x8000000F)),
      fore_color_(static_cast<int32_t>(0x80000012)) {
  // The pointer is stored as a void* made from a Control*, so it must be read back as exactly
  // Control*, as the drop code does.
  widget_->setProperty(kControlProperty, QVariant::fromValue<void*>(this));
  relay_ = new MouseRelay(this);
  widget_->installEventFilter(relay_);
}

Control::~Control() {
  // Null when the widget has already gone with its parent; relay_ then dangles too, so it may be
  // used only inside this check.
  if (widget_) {
    widget_->setProperty(kControlProperty, QVariant());
    // The relay filter points back at this control; remove it before the widget outlives us.
    widget_->removeEventFilter(relay_);
    delete widget_.data();
  }
}

int32_t Control::Left() const { return PixelsToTwips(widget_->x()); }
int32_t Control::Top() const { return PixelsToTwips(widget_->y()); }
int32_t Control::Width() const { return PixelsToTwips(widget_->width()); }
int32_t Control::Height() const { return PixelsToTwips(widget_->height()); }
void Control::set_Left(int32_t twips) { widget_->move(TwipsToPixels(twips), widget_->y()); }
void Control::set_Top(int32_t twips) { widget_->move(widget_->x(), TwipsToPixels(twips)); }
void Control::set_Width(int32_t twips) {
  // A negative size is clamped to 0 pixels. Left and Top are not clamped, since a control may lie
  // partly outside its container.
  widget_->resize(std::max(0, TwipsToPixels(twips)), widget_->height());
  GeometryChanged();
}
void Control::set_Height(int32_t twips) {
  widget_->resize(widget_->width(), std::max(0, TwipsToPixels(twips)));
  GeometryChanged();
}
void Control::Move(int32_t left, int32_t top, int32_t width, int32_t height) {
  widget_->setGeometry(TwipsToPixels(left), TwipsToPixels(top), std::max(0, TwipsToPixels(width)),
                       std::max(0, TwipsToPixels(height)));
  GeometryChanged();
}

// Tests the control's own hidden flag. Qt's isVisible would also be false while the window around
// it is not yet shown.
bool Control::Visible() const { return !widget_->isHidden(); }
void Control::set_Visible(bool visible) { widget_->setVisible(visible); }
bool Control::Enabled() const { return widget_->isEnabled(); }
void Control::set_Enabled(bool enabled) { widget_->setEnabled(enabled); }

void Control::set_BackColor(int32_t colour) {
  back_color_ = colour;
  back_color_set_ = true;
  ApplyPalette();
}

void Control::set_ForeColor(int32_t colour) {
  fore_color_ = colour;
  fore_color_set_ = true;
  ApplyPalette();
}

// Starts from the widget's current palette so that roles without a set colour keep theirs. Each
// colour goes to several roles because Qt widget classes paint with different ones: Button for
// buttons, Base for text fields, Window for plain widgets.
void Control::ApplyPalette() {
  QPalette p = widget_->palette();
  if (back_color_set_) {
    const QColor c = ToQColor(back_color_);
    p.setColor(QPalette::Window, c);
    p.setColor(QPalette::Button, c);
    p.setColor(QPalette::Base, c);
    widget_->setAutoFillBackground(true);
  }
  if (fore_color_set_) {
    const QColor c = ToQColor(fore_color_);
    p.setColor(QPalette::WindowText, c);
    p.setColor(QPalette::ButtonText, c);
    p.setColor(QPalette::Text, c);
  }
  widget_->setPalette(p);
}

std::string Control::ToolTipText() const { return widget_->toolTip().toStdString(); }
void Control::set_ToolTipText(const std::string& text) {
  widget_->setToolTip(QString::fromStdString(text));
}

void Control::set_MousePointer(int32_t shape) {
  mouse_pointer_ = shape;
  ApplyMousePointer(widget_, shape);
}

void Control::SetFocus() { widget_->setFocus(Qt::OtherFocusReason); }

void Control::ZOrder(int32_t position) {
  if (position == 0) {
    widget_->raise();
  } else {
    widget_->lower();
  }
}

void Control::CopyPropertiesFrom(const Control& other) {
  // Copied in pixels, which avoids a round trip through twips.
  widget_->setGeometry(other.widget_->geometry());
  GeometryChanged();
  widget_->setEnabled(other.widget_->isEnabled());
  widget_->setToolTip(other.widget_->toolTip());
  widget_->setFont(other.widget_->font());
  // A colour is copied only if it was set on the template; otherwise the new control would get a
  // fixed palette in place of the default one. Font and Tag are copied as well.
  if (other.back_color_set_) set_BackColor(other.back_color_);
  if (other.fore_color_set_) set_ForeColor(other.fore_color_);
  set_MousePointer(other.mouse_pointer_);
  Tag = other.Tag;
}

void Control::Drag() {
  auto* drag = new QDrag(widget_);
  auto* mime = new QMimeData;
  // The data is only a marker that tells a control drag from other drags. The target finds the
  // source through the drop event, not through these bytes.
  mime->setData(kControlDragMime, QByteArray("1"));
  drag->setMimeData(mime);
  // Blocks until the drag ends, so the target's DragDrop handlers run before this returns. Qt
  // deletes the QDrag, which owns the mime data.
  drag->exec(Qt::MoveAction);
}

float Control::ScaleXFromPixels(double x) const { return static_cast<float>(x * kTwipsPerPixel); }
float Control::ScaleYFromPixels(double y) const { return static_cast<float>(y * kTwipsPerPixel); }

bool Control::HandleWidgetEvent(QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::MouseButtonDblClick: {
      auto* me = static_cast<QMouseEvent*>(event);
      const float x = ScaleXFromPixels(me->position().x());
      const float y = ScaleYFromPixels(me->position().y());
      const int16_t shift = ShiftState(me->modifiers());
      const auto type = event->type();
      Guarded([&] {
        if (type == QEvent::MouseButtonPress) {
          // Another button's press clears the flag: left down, right down, left up gives no Click.
          pressed_inside_ = me->button() == Qt::LeftButton;
          MouseDown.Raise(ButtonNumber(me->button()), shift, x, y);
        } else if (type == QEvent::MouseMove) {
          MouseMove.Raise(ButtonState(me->buttons()), shift, x, y);
        } else if (type == QEvent::MouseButtonRelease) {
          // Decided before MouseUp is raised, so a handler that moves or resizes the control does
          // not change the outcome. Pressing inside and releasing outside gives MouseUp without
          // Click.
          const bool click = click_from_mouse_ && pressed_inside_ &&
                             me->button() == Qt::LeftButton &&
                             widget_->rect().contains(me->position().toPoint());
          if (me->button() == Qt::LeftButton) pressed_inside_ = false;
          MouseUp.Raise(ButtonNumber(me->button()), shift, x, y);
          if (click) Click.Raise();
        } else {
          // VB sends MouseDown again for the second press, then DblClick.
          MouseDown.Raise(ButtonNumber(me->button()), shift, x, y);
          // The second press does not set pressed_inside_, so its release adds no second Click.
          // For a label the order is MouseDown, MouseUp, Click, MouseDown, DblClick, MouseUp.
          if (me->button() == Qt::LeftButton) DblClick.Raise();
        }
      });
      // Labels, frames and pictures keep their mouse events, as VB controls do; without this a
      // press on a label would also reach the frame around it.
      return click_from_mouse_;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      // Qt's drag enter and drag move events derive from QDropEvent, so one cast serves both.
      auto* de = static_cast<QDropEvent*>(event);
      // Without handlers the event is left to the widget's own handling.
      if (DragDrop.HasHandlers() && de->mimeData()->hasFormat(kControlDragMime)) {
        de->acceptProposedAction();
        return true;
      }
      return false;
    }
    case QEvent::Drop: {
      auto* de = static_cast<QDropEvent*>(event);
      if (!DragDrop.HasHandlers() || !de->mimeData()->hasFormat(kControlDragMime)) return false;
      // The source is looked up from the dragging widget, so a drag from another program or
      // from a control deleted meanwhile names no source.
      Control* source = nullptr;
      // A widget without the property yields a null pointer here, so handlers must expect a null
      // source.
      if (auto* w = de->source())
        source = static_cast<Control*>(w->property(kControlProperty).value<void*>());
      const float x = ScaleXFromPixels(de->position().x());
      const float y = ScaleYFromPixels(de->position().y());
      de->acceptProposedAction();
      Guarded([&] { DragDrop.Raise(source, x, y); });
      return true;
    }
    default:
      return false;
  }
}

}  // namespace velkin::forms
