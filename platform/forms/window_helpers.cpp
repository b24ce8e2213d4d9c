#include "platform/forms/window_helpers.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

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
  return PlaceAtCursor(int64_t{cursor_px.x()} * TwipsPerPixelX(),
                       int64_t{cursor_px.y()} * TwipsPerPixelY(), form_width, form_height, centre,
                       screen_width, main_bottom);
}

void PlaceFormAtCursor(Form& form, bool centre, const Form* main_window) {
  const int32_t main_bottom =
      main_window ? main_window->Top() + main_window->Height() : ScreenHeight();
  const Placement p = PlacementAtCursor(CursorPos(), form.Width(), form.Height(), centre,
                                        ScreenWidth(), main_bottom);
  form.Move(p.left, p.top);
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
      if (keys.GetAsyncKeyState(code) != 0) any = true;
    }
    if (!any) break;
    // A held key is a hand on the keyboard: wait for it without taking a whole core.
    DoEvents();
    Sleep(1);
  }
}

}  // namespace velkin::forms
