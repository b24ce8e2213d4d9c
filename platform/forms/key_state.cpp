#include "platform/forms/key_state.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <utility>

namespace velkin::forms {

namespace {
// X11 keysyms of the right-hand modifier keys.
constexpr uint32_t kXkShiftR = 0xFFE2;
constexpr uint32_t kXkControlR = 0xFFE4;
constexpr uint32_t kXkAltR = 0xFFEA;

// How long a wait for the keys to be up waits for the press that may follow a held key's release
// (clock milliseconds): the window system sends a repeat's two halves together, but a busy
// machine may hand them to the program a little apart.
constexpr int64_t kSettleMs = 60;

QPointer<QWidget>& MainWindow() {
  static QPointer<QWidget> w;
  return w;
}

int32_t MouseCode(Qt::MouseButton b) {
  switch (b) {
    case Qt::LeftButton:
      return vk::kLButton;
    case Qt::RightButton:
      return vk::kRButton;
    case Qt::MiddleButton:
      return vk::kMButton;
    case Qt::XButton1:
      return vk::kXButton1;
    case Qt::XButton2:
      return vk::kXButton2;
    default:
      return 0;
  }
}

bool IsModifierCode(size_t code) {
  return (code >= vk::kShift && code <= vk::kMenu) || (code >= vk::kLShift && code <= vk::kRMenu);
}
}  // namespace

int32_t VirtualKeyFromQt(int k, bool keypad, uint32_t native) {
  if (keypad) {
    if (k >= Qt::Key_0 && k <= Qt::Key_9) return 96 + (k - Qt::Key_0);
    switch (k) {
      case Qt::Key_Asterisk:
        return 106;
      case Qt::Key_Plus:
        return 107;
      case Qt::Key_Minus:
        return 109;
      case Qt::Key_Period:
        return 110;
      case Qt::Key_Slash:
        return 111;
      default:
        break;
    }
  }
  if (k >= Qt::Key_A && k <= Qt::Key_Z) return 65 + (k - Qt::Key_A);
  if (k >= Qt::Key_0 && k <= Qt::Key_9) return 48 + (k - Qt::Key_0);
  if (k >= Qt::Key_F1 && k <= Qt::Key_F24) return 112 + (k - Qt::Key_F1);
  switch (k) {
    case Qt::Key_Cancel:
      return vk::kCancel;
    case Qt::Key_Backspace:
      return 8;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      return vk::kTab;
    case Qt::Key_Clear:
      return 12;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return vk::kReturn;
    case Qt::Key_Shift:
      return native == kXkShiftR ? vk::kRShift : vk::kLShift;
    case Qt::Key_Control:
      return native == kXkControlR ? vk::kRControl : vk::kLControl;
    case Qt::Key_Alt:
      return native == kXkAltR ? vk::kRMenu : vk::kLMenu;
    case Qt::Key_AltGr:
      return vk::kRMenu;
    case Qt::Key_Pause:
      return 19;
    case Qt::Key_CapsLock:
      return 20;
    case Qt::Key_Escape:
      return vk::kEscape;
    case Qt::Key_Space:
      return vk::kSpace;
    case Qt::Key_PageUp:
      return 33;
    case Qt::Key_PageDown:
      return 34;
    case Qt::Key_End:
      return 35;
    case Qt::Key_Home:
      return 36;
    case Qt::Key_Left:
      return 37;
    case Qt::Key_Up:
      return 38;
    case Qt::Key_Right:
      return 39;
    case Qt::Key_Down:
      return 40;
    case Qt::Key_Print:
      return 44;
    case Qt::Key_Insert:
      return 45;
    case Qt::Key_Delete:
      return 46;
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
      return 91;
    case Qt::Key_Super_R:
      return 92;
    case Qt::Key_Menu:
      return 93;
    case Qt::Key_NumLock:
      return 144;
    case Qt::Key_ScrollLock:
      return 145;
    // Shifted digits on a US keyboard arrive as their symbols.
    case Qt::Key_Exclam:
      return 49;
    case Qt::Key_At:
      return 50;
    case Qt::Key_NumberSign:
      return 51;
    case Qt::Key_Dollar:
      return 52;
    case Qt::Key_Percent:
      return 53;
    case Qt::Key_AsciiCircum:
      return 54;
    case Qt::Key_Ampersand:
      return 55;
    case Qt::Key_Asterisk:
      return 56;
    case Qt::Key_ParenLeft:
      return 57;
    case Qt::Key_ParenRight:
      return 48;
    case Qt::Key_Semicolon:
    case Qt::Key_Colon:
      return 186;
    case Qt::Key_Equal:
    case Qt::Key_Plus:
      return vk::kOemPlus;
    case Qt::Key_Comma:
    case Qt::Key_Less:
      return 188;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
      return vk::kOemMinus;
    case Qt::Key_Period:
    case Qt::Key_Greater:
      return 190;
    case Qt::Key_Slash:
    case Qt::Key_Question:
      return 191;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde:
      return 192;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft:
      return 219;
    case Qt::Key_Backslash:
    case Qt::Key_Bar:
      return 220;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight:
      return 221;
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl:
      return 222;
    default:
      return 0;
  }
}

KeyState& KeyState::Instance() {
  static KeyState* instance = new KeyState;  // lives as long as the application
  return *instance;
}

KeyState::KeyState() : clock_(timing::SteadyClock::Shared()) {
  released_at_.fill(-1);
  if (auto* app = QCoreApplication::instance()) {
    app->installEventFilter(this);
    if (auto* gui = qobject_cast<QGuiApplication*>(app)) {
      QObject::connect(gui, &QGuiApplication::applicationStateChanged, this,
                       [this](Qt::ApplicationState s) {
                         if (s != Qt::ApplicationActive) Reset();
                       });
    }
  }
}

void KeyState::SetClock(std::shared_ptr<timing::MonotonicClock> clock) {
  clock_ = clock ? std::move(clock) : timing::SteadyClock::Shared();
  stamp_offset_known_ = false;
}

int64_t KeyState::NowMs() const { return clock_->NowMs(); }

void KeyState::NoteArrival(uint64_t timestamp) {
  if (timestamp == 0) return;
  const int64_t offset = NowMs() - static_cast<int64_t>(timestamp);
  // An event never arrives before it happened, so the least lag is the truest. The window
  // system's 32-bit milliseconds wrap after 49 days: a stamp that jumps back that far starts anew.
  constexpr int64_t kWrap = int64_t{1} << 31;
  if (!stamp_offset_known_ || offset < stamp_offset_ || offset > stamp_offset_ + kWrap) {
    stamp_offset_ = offset;
    stamp_offset_known_ = true;
  }
}

int64_t KeyState::PressedAtMs(uint64_t timestamp) {
  if (timestamp == 0) return NowMs();
  NoteArrival(timestamp);
  return static_cast<int64_t>(timestamp) + stamp_offset_;
}

bool KeyState::ReleaseMayBeRepeat(int32_t code) {
  if (code < 1 || code > 255) return false;
  const auto i = static_cast<size_t>(code);
  if (released_at_[i] < 0) return false;
  if (NowMs() - released_at_[i] < kSettleMs) return true;
  released_at_[i] = -1;
  return false;
}

void KeyState::ForgetRelease(size_t i) {
  released_at_[i] = -1;
  repeat_holds_[i] = false;
}

void KeyState::SetHeldModifiersQuery(std::function<Qt::KeyboardModifiers()> query) {
  held_modifiers_ = std::move(query);
}

void KeyState::DropModifierReleasedElsewhere(int32_t code) {
  struct Group {
    int32_t generic, left, right;
    Qt::KeyboardModifiers held_as;
  };
  static constexpr Group kGroups[] = {
      {vk::kShift, vk::kLShift, vk::kRShift, Qt::ShiftModifier},
      {vk::kControl, vk::kLControl, vk::kRControl, Qt::ControlModifier},
      // AltGr reports as the group switch on X11.
      {vk::kMenu, vk::kLMenu, vk::kRMenu, Qt::AltModifier | Qt::GroupSwitchModifier},
  };
  for (const Group& g : kGroups) {
    if (code != g.generic && code != g.left && code != g.right) continue;
    const Qt::KeyboardModifiers held =
        held_modifiers_ ? held_modifiers_() : QGuiApplication::queryKeyboardModifiers();
    if (held & g.held_as) return;
    // The latch stays: a tap is still seen once.
    for (int32_t c : {g.generic, g.left, g.right}) down_[static_cast<size_t>(c)] = false;
    return;
  }
}

int16_t KeyState::GetAsyncKeyState(int32_t code) {
  if (code < 1 || code > 255) return 0;
  const auto i = static_cast<size_t>(code);
  // Presses fed directly, without a window, have no window-system state to compare with.
  if (down_[i] && press_window_known_[i]) DropModifierReleasedElsewhere(code);
  if (press_window_known_[i] && (press_window_[i].isNull() || !press_window_[i]->isVisible())) {
    down_[i] = false;
    latched_[i] = 0;
    press_window_known_[i] = false;
    ForgetRelease(i);
  }
  uint16_t r = 0;
  if (down_[i]) r |= 0x8000u;
  if (latched_[i] > 0) {
    r |= 0x0001u;
    --latched_[i];
  }
  return static_cast<int16_t>(r);
}

bool KeyState::PressedWithShift(int32_t code) const {
  return code >= 1 && code <= 255 && shifted_[static_cast<size_t>(code)];
}

void KeyState::Press(int32_t code, uint64_t timestamp) {
  if (code < 1 || code > 255) return;
  const auto i = static_cast<size_t>(code);
  if (timestamp != 0 && timestamp == repeat_time_[i]) {
    // The second half of a repeat, however Qt flagged it: the key is down again if it was.
    released_at_[i] = -1;
    if (repeat_holds_[i]) down_[i] = true;
    return;
  }
  released_at_[i] = -1;
  // Only the step from up to down is a press; a key pressed again and again quicker than the
  // polls keeps each press.
  if (!down_[i] && latched_[i] < 255) ++latched_[i];
  if (!down_[i]) {
    press_time_[i] = timestamp;
    shifted_[i] = down_[static_cast<size_t>(vk::kShift)];
  }
  down_[i] = true;
  NoteWindow(code);
}

bool KeyState::IsRepeatPress(int32_t code, const QKeyEvent& e) const {
  if (e.isAutoRepeat()) return true;
  if (code < 1 || code > 255) return false;
  const uint64_t t = e.timestamp();
  return t != 0 && t == repeat_time_[static_cast<size_t>(code)];
}

void KeyState::NoteWindow(int32_t code) {
  const auto i = static_cast<size_t>(code);
  // Only a window on screen can take the release; direct feeds and hidden widgets stay held.
  const bool known = pressing_in_ && pressing_in_->isVisible();
  press_window_known_[i] = known;
  press_window_[i] = known ? pressing_in_ : nullptr;
}

void KeyState::Release(int32_t code, uint64_t timestamp) {
  if (code < 1 || code > 255) return;
  const auto i = static_cast<size_t>(code);
  if (timestamp != 0) {
    // Seen again up the parent chain, the release is done with.
    if (timestamp == release_time_[i] && !down_[i]) return;
    release_time_[i] = timestamp;
    // A key released later than it was pressed may be repeating, whatever the repeat delay: its
    // press may follow with this timestamp. So may a key that reads up, discarded while held or
    // pressed before the program saw it. A tap within one millisecond is no repeat.
    const bool may_repeat = press_time_[i] == 0 ? !down_[i] : timestamp != press_time_[i];
    repeat_time_[i] = may_repeat ? timestamp : 0;
    if (may_repeat) {
      // Up at once for every reader; the press window stays noted for the repeat's press.
      repeat_holds_[i] = down_[i];
      released_at_[i] = down_[i] ? NowMs() : -1;
      down_[i] = false;
      return;
    }
  }
  // The press window stays noted: the latch still belongs to it.
  ForgetRelease(i);
  down_[i] = false;
}

void KeyState::Reset() {
  down_.fill(false);
  latched_.fill(0);
  press_window_known_.fill(false);
  for (size_t i = 0; i < down_.size(); ++i) ForgetRelease(i);
}

void KeyState::Discard() {
  for (size_t i = 0; i < down_.size(); ++i) {
    latched_[i] = 0;
    if (IsModifierCode(i)) continue;
    down_[i] = false;
    // A repeat of a held key taken here leaves it up.
    ForgetRelease(i);
  }
}

int16_t KeyState::GetAsyncKeyStateIn(const QWidget* window, int32_t code) {
  const int16_t state = GetAsyncKeyState(code);
  if (state == 0) return 0;
  const auto i = static_cast<size_t>(code);
  // Presses fed directly belong to no window in particular.
  if (!press_window_known_[i] || press_window_[i] == window) return state;
  return 0;
}

void KeyState::ReleaseWindow(const QWidget* window) {
  for (size_t i = 0; i < down_.size(); ++i) {
    if (!press_window_known_[i] || press_window_[i] != window) continue;
    down_[i] = false;
    latched_[i] = 0;
    press_window_known_[i] = false;
    ForgetRelease(i);
  }
}

void KeyState::SetModifierKeys(int qt_key, uint32_t native, bool down) {
  // The generic code (16, 17, 18) is down while either side is.
  int32_t generic = 0, left = 0, right = 0;
  switch (qt_key) {
    case Qt::Key_Shift:
      generic = vk::kShift;
      left = vk::kLShift;
      right = vk::kRShift;
      break;
    case Qt::Key_Control:
      generic = vk::kControl;
      left = vk::kLControl;
      right = vk::kRControl;
      break;
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
      generic = vk::kMenu;
      left = vk::kLMenu;
      right = vk::kRMenu;
      break;
    default:
      return;
  }
  const int32_t side = VirtualKeyFromQt(qt_key, false, native);
  if (down) {
    Press(side);
    Press(generic);
  } else {
    Release(side);
    if (!down_[static_cast<size_t>(left)] && !down_[static_cast<size_t>(right)]) Release(generic);
  }
}

bool KeyState::eventFilter(QObject* watched, QEvent* event) {
  // Key and mouse events travel up the parent chain when ignored; recording them again is
  // harmless, since press and release are idempotent.
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      auto* ke = static_cast<QKeyEvent*>(event);
      const bool down = event->type() == QEvent::KeyPress;
      NoteArrival(ke->timestamp());
      // A key event reaches the window object first, then the focus widget, whose window the
      // press is noted against.
      auto* widget = qobject_cast<QWidget*>(watched);
      pressing_in_ = widget ? widget->window() : nullptr;
      if (ke->key() == Qt::Key_Shift || ke->key() == Qt::Key_Control || ke->key() == Qt::Key_Alt ||
          ke->key() == Qt::Key_AltGr) {
        SetModifierKeys(ke->key(), ke->nativeVirtualKey(), down);
      } else {
        const int32_t code = VirtualKeyFromQt(ke->key(), ke->modifiers() & Qt::KeypadModifier,
                                              ke->nativeVirtualKey());
        // The window system's repeats of a held key are no press: a key taken by Discard stays
        // up until it is pressed again. Qt flags only some of them; the rest pair by timestamp.
        if (!ke->isAutoRepeat()) {
          if (down) {
            Press(code, ke->timestamp());
          } else {
            Release(code, ke->timestamp());
          }
        }
      }
      pressing_in_ = nullptr;
      break;
    }
    case QEvent::ShortcutOverride: {
      // Qt tries the shortcuts on every press of a held key, and flags only some repeats; a
      // repeat taken here is no shortcut and goes on as a plain key press, which is no press
      // either. Seen again up the parent chain, the press gives the same answer.
      auto* ke = static_cast<QKeyEvent*>(event);
      const int32_t code = VirtualKeyFromQt(ke->key(), ke->modifiers() & Qt::KeypadModifier,
                                            ke->nativeVirtualKey());
      if (IsRepeatPress(code, *ke)) {
        event->accept();
        return true;
      }
      // A shortcut that takes the press keeps it from the filter, but the key's release comes:
      // it pairs its repeats by the press's timestamp alone.
      if (code >= 1 && code <= 255 && !down_[static_cast<size_t>(code)])
        press_time_[static_cast<size_t>(code)] = ke->timestamp();
      break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      NoteArrival(static_cast<QMouseEvent*>(event)->timestamp());
      auto* widget = qobject_cast<QWidget*>(watched);
      pressing_in_ = widget ? widget->window() : nullptr;
      Press(MouseCode(static_cast<QMouseEvent*>(event)->button()));
      pressing_in_ = nullptr;
      break;
    }
    case QEvent::MouseButtonRelease:
      Release(MouseCode(static_cast<QMouseEvent*>(event)->button()));
      break;
    case QEvent::Show: {
      // A pop-up grabs the input without becoming the active window: what was pressed before
      // (the press that opened it) is done with, and a press outside it that closes it is its
      // own, not replayed to the window beneath.
      auto* widget = qobject_cast<QWidget*>(watched);
      if (widget && widget->isWindow() && widget->windowType() == Qt::Popup) {
        widget->setAttribute(Qt::WA_NoMouseReplay);
        Discard();
      }
      break;
    }
    case QEvent::Hide:
    case QEvent::WindowBlocked:
    case QEvent::WindowDeactivate: {
      // Releases in this window no longer reach it (a modal dialog took the input, the focus
      // went elsewhere, or it closed).
      auto* widget = qobject_cast<QWidget*>(watched);
      if (widget && widget->isWindow()) ReleaseWindow(widget);
      break;
    }
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

void SetMainWindow(QWidget* window) {
  MainWindow() = window;
  KeyState::Instance();
}

bool IsForeground() {
  QWidget* w = MainWindow();
  if (!w) return true;
  // A pop-up never becomes the active window, and a modal window may not be yet.
  if (QApplication::activePopupWidget()) return false;
  if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->window() != w->window())
    return false;
  return QApplication::activeWindow() == w->window();
}

int16_t MainWindowKeyState(int32_t code) {
  KeyState& keys = KeyState::Instance();
  QWidget* w = MainWindow();
  return w ? keys.GetAsyncKeyStateIn(w->window(), code) : keys.GetAsyncKeyState(code);
}

}  // namespace velkin::forms
