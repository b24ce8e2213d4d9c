#include "platform/forms/form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <algorithm>

#include "platform/forms/command_button.h"
#include "platform/forms/error_sink.h"
#include "platform/forms/mouse_pointer.h"
#include "platform/forms/units.h"
#include "platform/forms/window_helpers.h"

namespace velkin::forms {

constexpr Qt::WindowStates kNotForADialog =
    Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;

class FormWidget : public QWidget {
 public:
  explicit FormWidget(Form* form) : form_(form) {}
  void Detach() { form_ = nullptr; }
  Form* form() const { return form_; }

 protected:
  void closeEvent(QCloseEvent* event) override {
    if (!form_) return;
    // Unload from code hides the window itself; a close box press asks first.
    if (form_->unloading_) {
      event->accept();
      return;
    }
    event->ignore();
    if (!form_->control_box_) return;
    Form* f = form_;
    Guarded([f] { f->RunUnload(vbFormControlMenu); });
  }
  void resizeEvent(QResizeEvent*) override {
    if (form_ && form_->loaded_) Guarded([this] { form_->Form_Resize(); });
  }
  // Reached by the keys the focused control did not take.
  void keyPressEvent(QKeyEvent* e) override {
    const auto mods = e->modifiers() & ~Qt::KeypadModifier;
    // A held key's repeats press nothing: the key that closed one form is no answer to the next.
    if (form_ && mods == Qt::NoModifier && !e->isAutoRepeat()) {
      Form* f = form_;
      bool pressed = false;
      Guarded([&] { pressed = f->PressFor(e->key()); });
      if (pressed) {
        e->accept();
        return;
      }
    }
    QWidget::keyPressEvent(e);
  }
  // A fixed dialog is never minimised, maximised or full screen. Its hints say so, but a window
  // manager may offer them all the same (openbox draws both buttons whatever the hints, and
  // minimising a modal dialog there takes the whole program off the screen with no way back):
  // the window is put back at once.
  void changeEvent(QEvent* e) override {
    if (e->type() == QEvent::WindowStateChange && form_ &&
        form_->border_style_ == vbFixedDialog && (windowState() & kNotForADialog)) {
      QTimer::singleShot(0, this, [this] {
        if (!isVisible() || !(windowState() & kNotForADialog)) return;
        showNormal();
        raise();
        activateWindow();
      });
    }
    QWidget::changeEvent(e);
  }
  bool event(QEvent* e) override {
    if (e->type() == QEvent::WindowActivate && form_ && form_->loaded_) {
      Guarded([this] { form_->Form_Activate(); });
    }
    return QWidget::event(e);
  }

 private:
  Form* form_;
};

Form::Form() : widget_(new FormWidget(this)) { widget_->setAttribute(Qt::WA_QuitOnClose, false); }

Form::~Form() {
  widget_->Detach();
  delete widget_;
}

QWidget* Form::widget() const { return widget_; }

std::string Form::Caption() const { return widget_->windowTitle().toStdString(); }
void Form::set_Caption(const std::string& caption) {
  widget_->setWindowTitle(QString::fromStdString(caption));
}

int32_t Form::Left() const { return PixelsToTwips(widget_->x()); }
int32_t Form::Top() const { return PixelsToTwips(widget_->y()); }
int32_t Form::Width() const { return PixelsToTwips(widget_->width()); }
int32_t Form::Height() const { return PixelsToTwips(widget_->height()); }
void Form::set_Left(int32_t twips) { widget_->move(TwipsToPixels(twips), widget_->y()); }
void Form::set_Top(int32_t twips) { widget_->move(widget_->x(), TwipsToPixels(twips)); }

void Form::Move(int32_t left, int32_t top, int32_t width, int32_t height) {
  widget_->move(TwipsToPixels(left), TwipsToPixels(top));
  if (width >= 0 || height >= 0) {
    const int w = width >= 0 ? TwipsToPixels(width) : widget_->width();
    const int h = height >= 0 ? TwipsToPixels(height) : widget_->height();
    if (border_style_ == vbFixedDialog) {
      widget_->setFixedSize(w, h);
    } else {
      widget_->resize(w, h);
    }
  }
}

void Form::set_BorderStyle(int32_t style) {
  border_style_ = style;
  if (style == vbFixedDialog) widget_->setFixedSize(widget_->size());
  ApplyWindowFlags();
}

void Form::set_ShowInTaskbar(bool on) {
  show_in_taskbar_ = on;
  ApplyWindowFlags();
}

void Form::set_ControlBox(bool on) {
  control_box_ = on;
  ApplyWindowFlags();
}

void Form::set_TopMost(bool on) {
  top_most_ = on;
  ApplyWindowFlags();
}

void Form::ApplyWindowFlags() {
  const bool visible = widget_->isVisible();
  // New flags re-create the native window, which Qt leaves hidden and may place anew.
  const QPoint pos = widget_->pos();
  const QSize size = widget_->size();
  Qt::WindowFlags f = show_in_taskbar_ ? Qt::Window : Qt::Dialog;
  if (border_style_ == vbBSNone) {
    f |= Qt::FramelessWindowHint;
  } else if (!control_box_) {
    f |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  } else if (border_style_ == vbFixedDialog) {
    f |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
  }
  if (top_most_) f |= Qt::WindowStaysOnTopHint;
  QWindow* handle = widget_->windowHandle();
  if (visible && handle && handle->handle()) {
    // A shown window changes in place: hidden and shown again at once, it may be mapped before
    // the window manager has seen it go, and the manager then drops states such as
    // stay-on-top and leaves the window behind the others.
    widget_->overrideWindowFlags(f);
    handle->setFlags(f);
    return;
  }
  widget_->setWindowFlags(f);
  widget_->move(pos);
  widget_->resize(size);
  if (visible) widget_->show();
}

void Form::CentreOnScreen() {
  QScreen* s = widget_->screen() ? widget_->screen() : QGuiApplication::primaryScreen();
  if (!s) return;
  const QRect g = s->availableGeometry();
  // The whole window, frame included; a form not yet shown has the frame of the program's others.
  const QSize outer = widget_->size().grownBy(FrameMargins(widget_, DialogParent()));
  widget_->move(g.x() + (g.width() - outer.width()) / 2, g.y() + (g.height() - outer.height()) / 2);
}

void Form::CentreOver(const QWidget* owner) {
  const QWidget* over = owner ? owner->window() : DialogParent();
  if (!over || over == widget_ || !over->isVisible()) {
    CentreOnScreen();
    return;
  }
  // Client centred on client; a form not yet shown has the owner's frame.
  const QRect o = over->geometry();
  const QMargins m = FrameMargins(widget_, over);
  const QSize frame = widget_->size().grownBy(m);
  QPoint pos(o.x() + (o.width() - widget_->width()) / 2 - m.left(),
             o.y() + (o.height() - widget_->height()) / 2 - m.top());
  if (QScreen* s = over->screen()) {
    const QRect g = s->availableGeometry();
    pos.setX(std::max(g.left(), std::min(pos.x(), g.right() + 1 - frame.width())));
    pos.setY(std::max(g.top(), std::min(pos.y(), g.bottom() + 1 - frame.height())));
  }
  widget_->move(pos);
}

void Form::set_MousePointer(int32_t shape) {
  mouse_pointer_ = shape;
  ApplyMousePointer(widget_, shape);
}

bool Form::Visible() const { return widget_->isVisible(); }

void Form::Load() {
  if (loaded_) return;
  loaded_ = true;
  placed_since_load_ = false;
  Form_Load();
}

void Form::Show(int32_t modal, Form* owner) {
  Load();
  if (!loaded_) return;  // Form_Load unloaded the form again
  owner_ = owner;
  if (!placed_since_load_ && start_up_position_ == vbStartUpOwner) {
    CentreOver(owner ? owner->widget() : nullptr);
  }
  placed_since_load_ = true;
  if (owner && widget_->parentWidget() != owner->widget()) {
    const Qt::WindowFlags f = widget_->windowFlags();
    widget_->setParent(owner->widget(), f | Qt::Dialog);
  }
  if (modal != vbModal) {
    widget_->show();
    widget_->raise();
    return;
  }
  widget_->setWindowModality(Qt::ApplicationModal);
  widget_->show();
  widget_->raise();
  widget_->activateWindow();
  // Wait until the form is hidden or unloaded; handlers keep running in this loop.
  QEventLoop loop;
  QPointer<QWidget> guard(widget_);
  struct HideWatch : QObject {
    QEventLoop* loop;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Hide) loop->quit();
      return false;
    }
  } watch;
  watch.loop = &loop;
  widget_->installEventFilter(&watch);
  if (widget_->isVisible()) loop.exec();
  if (guard) {
    widget_->removeEventFilter(&watch);
    widget_->setWindowModality(Qt::NonModal);
  }
}

void Form::Hide() { widget_->hide(); }

bool Form::Unload() { return RunUnload(vbFormCode); }

namespace {
// The window's button of that part that could be clicked now.
QPushButton* ButtonFor(QWidget* window, const char* part) {
  for (auto* b : window->findChildren<QPushButton*>()) {
    if (b->property(part).toBool() && b->isVisibleTo(window) && b->isEnabled()) return b;
  }
  return nullptr;
}
}  // namespace

Form::KeyAction Form::ActionFor(int key) const {
  KeyAction a;
  if (!loaded_ || !widget_->isVisible()) return a;
  if (key == Qt::Key_Escape) {
    a.button = ButtonFor(widget_, kCancelButtonPart);
    a.close = !a.button && escape_closes_ && control_box_;
    return a;
  }
  if (key != Qt::Key_Return && key != Qt::Key_Enter) return a;
  a.button = ButtonFor(widget_, kDefaultButtonPart);
  // The focused button is the one Return presses, as in any dialog.
  auto* focused = qobject_cast<QPushButton*>(widget_->focusWidget());
  if (a.button && focused && focused->isEnabled() && focused->isVisibleTo(widget_)) {
    a.button = focused;
  }
  return a;
}

bool Form::PressFor(int key) {
  const KeyAction a = ActionFor(key);
  if (a.button) {
    a.button->click();
    return true;
  }
  if (!a.close) return false;
  RunUnload(vbFormControlMenu);
  return true;
}

bool FormTakesKey(const QWidget* inside, int key) {
  const auto* w = inside ? dynamic_cast<const FormWidget*>(inside->window()) : nullptr;
  if (!w || !w->form()) return false;
  const Form::KeyAction a = w->form()->ActionFor(key);
  return a.button || a.close;
}

bool Form::RunUnload(int16_t mode) {
  if (!loaded_ && !widget_->isVisible()) return true;
  int16_t cancel = 0;
  Form_QueryUnload(cancel, mode);
  if (cancel != 0) return false;
  Form_Unload(cancel);
  if (cancel != 0) return false;
  unloading_ = true;
  widget_->hide();
  unloading_ = false;
  loaded_ = false;
  return true;
}

void Form::Refresh() { widget_->update(); }

}  // namespace velkin::forms
