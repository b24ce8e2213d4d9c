/*
 * Ties forms to the screen, the pointer and the input queue. Placement gathers the pointer, the
 * screen size and the frame margins, converts them from pixels to twips and leaves the rule itself
 * to PlaceAtCursor. The search for a dialog's parent also lends that window's frame to a form that
 * is not yet shown. The key wait pumps messages, so other handlers can run before it returns.
 */
#include "platform/forms/window_helpers.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "platform/base/vb_math.h"
#include "platform/forms/form.h"
#include "platform/forms/key_state.h"
#include "platform/forms/message_pump.h"
#include "platform/forms/units.h"

namespace velkin::forms {

QPoint CursorPos() { return QCursor::pos(); }

int32_t ScreenWidth() {
  QScreen* s = QGuiApplication::primaryScreen();
  return s ? PixelsToTwips(s->geometry().width()) : 0;
}

int32_t ScreenHeight() {
  QScreen* s = QGuiApplication::primaryScreen();
  return s ? PixelsToTwips(s->geometry().height()) : 0;
}

Placement PlacementAtCursor(QPoint cursor_px, int32_t form_width, int32_t form_height, bool centre,
                            int32_t screen_width, int32_t main_bottom) {
  // Widened before multiplying, so the product cannot overflow 32 bits.
  return PlaceAtCursor(int64_t{cursor_px.x()} * TwipsPerPixelX(),
                       int64_t{cursor_px.y()} * TwipsPerPixelY(), form_width, form_height, centre,
                       screen_width, main_bottom);
}

QWidget* DialogParent() {
  if (QWidget* w = QApplication::activeModalWidget()) return w;
  if (QWidget* w = QApplication::activeWindow()) return w;
  QWidget* best = nullptr;
  const auto area = [](const QWidget* x) { return x->width() * x->height(); };
  for (QWidget* w : QApplication::topLevelWidgets()) {
    // Tooltips and pop-ups are short-lived and would take a dialog parented to them along.
    if (!w->isVisible() || w->windowType() == Qt::ToolTip || w->windowType() == Qt::Popup) continue;
    if (!best || area(w) > area(best)) best = w;
  }
  return best;
}

QMargins FrameMargins(const QWidget* window, const QWidget* like) {
  const auto frame = [](const QWidget* w) {
    // QRect's right and bottom edges are one less than left plus width, or top plus height; both
    // rectangles share that offset, so the differences are exact.
    const QRect f = w->frameGeometry(), g = w->geometry();
    return QMargins(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(),
                    f.bottom() - g.bottom());
  };
  if (window && window->isVisible()) return frame(window);
  if (like && like->window()->isVisible()) return frame(like->window());
  return {};
}

void PlaceFormAtCursor(Form& form, bool centre, const Form* main_window) {
  const QWidget* main = main_window ? main_window->widget() : nullptr;
  const QMargins m = FrameMargins(form.widget(), main ? main : DialogParent());
  const int32_t width = form.Width() + PixelsToTwips(m.left() + m.right());
  const int32_t height = form.Height() + PixelsToTwips(m.top() + m.bottom());
  // bottom() is the last row inside the frame: a frame at top 0 and 600 high gives 599, so adding
  // 1 yields 600 pixels, or 9000 twips.
  const int32_t main_bottom =
      main ? PixelsToTwips(main->frameGeometry().bottom() + 1) : ScreenHeight();
  const Placement p =
      PlacementAtCursor(CursorPos(), width, height, centre, ScreenWidth(), main_bottom);
  form.Move(p.left, p.top);  // the frame's corner
}

bool RemoveSystemMenuItems(Form& form) {
  form.set_ControlBox(false);
  return !form.ControlBox();
}

void SetTopMost(Form& form, bool on) {
  form.set_TopMost(on);
  form.widget()->show();
}

void WaitKeysReleased(bool include_shift) {
  KeyState& keys = KeyState::Instance();
  bool any = true;
  while (any) {
    any = false;
    for (int32_t code = 1; code <= 255; ++code) {
      if (!include_shift && (code == vk::kShift || code == vk::kLShift || code == vk::kRShift)) {
        continue;
      }
      // A held key's repeat comes as a release and a press: between them it is still held.
      if (keys.GetAsyncKeyState(code) != 0 || keys.ReleaseMayBeRepeat(code)) any = true;
    }
    // A pass that finds nothing ends the wait at once; otherwise one pump and a short sleep come
    // before all codes are checked afresh.
    if (!any) break;
    // A held key is a hand on the keyboard: wait for it without taking a whole core.
    DoEvents();
    Sleep(1);
  }
}

void CloseWindowsOver(const QWidget* main) {
  // The count is bounded so that a pop-up that stays active even after being hidden cannot hold
  // the loop forever.
  for (int i = 0; i < 16; ++i) {  // menus and their submenus, innermost first
    QWidget* popup = QApplication::activePopupWidget();
    if (!popup) break;
    if (!popup->close()) popup->hide();
  }
  for (QWidget* w : QApplication::topLevelWidgets()) {
    // Only modal windows block input to main, so modeless ones are left open.
    if (w == main || !w->isVisible() || w->windowModality() == Qt::NonModal) continue;
    if (auto* dialog = qobject_cast<QDialog*>(w)) {
      dialog->reject();
    } else {
      w->hide();
    }
  }
}

}  // namespace velkin::forms
