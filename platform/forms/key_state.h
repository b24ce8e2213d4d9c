#pragma once

// Key and mouse-button polling with GetAsyncKeyState semantics. An application-wide event filter
// records every key and button press: "down" while held, and a "pressed" latch that holds each
// press not yet taken by a query, so a key tapped between two polls is seen once and two taps are
// seen twice. A press is the step from up to down: the same event seen again on its way up the
// parent chain, and the window system's repeats of a held key, are no new press. Qt keys map to
// the Windows virtual-key codes the program uses (US layout for the punctuation keys).
//
// X11 repeats a held key as a release and a press that carry one timestamp. Qt flags the pair as
// a repeat only when the press was already queued as it handled the release; otherwise both come
// unflagged. So a press stamped as the key's last release is a repeat whatever its flag and
// however short the repeat delay: it is no new press, and the key reads held again. A release
// reads up at once, so what acts while a key is held stops where it is let go; only a wait for
// the keys to be up asks whether a release may still be the first half of a repeat, and waits a
// short settle time for its press, so that it never sees a held key flicker up. Timestamp 0 (an
// event the program made itself) is unknown and never pairs. Shortcuts follow the same rule: a
// repeat never reaches them.
//
// Only events that reach a window of the program are seen. A release that goes to a window a
// modal dialog blocks, or to no window at all, never arrives; so a key or button counts as
// released, and its latch as taken, once the window it was pressed in is hidden, blocked or no
// longer the active window. Without that a wait for the keys to be up would spin for ever.
// A window manager's shortcut (Alt+F4) grabs the keyboard, so the modifier's release goes to the
// window manager even while the window keeps the focus; a modifier counts as released once the
// window system no longer reports it held.
//
// A pop-up (a menu, a list dropping down) takes every press and release while it is open, but it
// never becomes the active window. What was pressed before it opened (the press that opened it)
// counts as taken once it shows, a press that closes it by landing outside it stays its own (it
// is not passed on to the window beneath), and IsForeground is false while it is open.

#include <QKeyEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/timing/monotonic_clock.h"

namespace velkin::forms {

// Virtual-key codes the program tests by name.
namespace vk {
inline constexpr int32_t kLButton = 1;
inline constexpr int32_t kRButton = 2;
inline constexpr int32_t kCancel = 3;
inline constexpr int32_t kMButton = 4;
inline constexpr int32_t kXButton1 = 5;
inline constexpr int32_t kXButton2 = 6;
inline constexpr int32_t kTab = 9;
inline constexpr int32_t kReturn = 13;
inline constexpr int32_t kShift = 16;
inline constexpr int32_t kControl = 17;
inline constexpr int32_t kMenu = 18;  // Alt
inline constexpr int32_t kEscape = 27;
inline constexpr int32_t kSpace = 32;
inline constexpr int32_t kLShift = 160;
inline constexpr int32_t kRShift = 161;
inline constexpr int32_t kLControl = 162;
inline constexpr int32_t kRControl = 163;
inline constexpr int32_t kLMenu = 164;
inline constexpr int32_t kRMenu = 165;
inline constexpr int32_t kOemPlus = 187;
inline constexpr int32_t kOemMinus = 189;
}  // namespace vk

// The virtual-key code of a Qt key, 0 when the key has none. `keypad` marks keys of the number
// pad; `native_virtual_key` (the X11 keysym) tells left from right Shift, Ctrl and Alt.
int32_t VirtualKeyFromQt(int qt_key, bool keypad = false, uint32_t native_virtual_key = 0);

class KeyState : public QObject {
 public:
  // The one instance, installed on the application on first use.
  static KeyState& Instance();

  // Bit 15 set (a negative value) while the key is down; bit 0 set while a press of this code is
  // not yet taken. Each query takes one press. Codes outside 1..255 give 0.
  int16_t GetAsyncKeyState(int32_t code);
  // Shift was down when the key's last press came: a quick Shift+Space, both let go before
  // anyone looked, is still Shift+Space.
  bool PressedWithShift(int32_t code) const;

  // Direct feed, for events the filter cannot see; also what the filter itself calls with the
  // window system's timestamp (milliseconds, 0 when unknown).
  void Press(int32_t code, uint64_t timestamp = 0);
  void Release(int32_t code, uint64_t timestamp = 0);
  // The key's last release came within the settle time, the key held until then, and may be the
  // first half of the window system's repeat: its press may yet follow. The key reads up
  // meanwhile; what waits for the keys to be up waits this out too.
  bool ReleaseMayBeRepeat(int32_t code);
  // The clock the settle time of a release is measured on; null restores the steady clock.
  void SetClock(std::shared_ptr<timing::MonotonicClock> clock);
  // When, on that clock, a key or button stamped `timestamp` by the window system was pressed:
  // the stamp shifted by the shortest lag yet seen between an input event's stamp and its
  // arrival, as the window system counts its own milliseconds. Now when the stamp is 0.
  int64_t PressedAtMs(uint64_t timestamp);
  // Now, on that clock.
  int64_t NowMs() const;
  // Forgets every key: used when the program loses the focus, since releases made in other
  // programs never reach it.
  void Reset();
  // Every key and button pressed in `window` counts as released and its latch as taken: the
  // window is hidden, blocked or inactive, so what follows the press goes elsewhere.
  void ReleaseWindow(const QWidget* window);
  // Every key and button pressed so far counts as taken: its latch is cleared and it reads as up
  // until pressed again. Shift, Ctrl and Alt keep their held state, which modifies what comes
  // next rather than acting by itself.
  void Discard();
  // As GetAsyncKeyState, for the tools of `window`: a key or button whose press went to another
  // window of the program reads as up there, and its latch is taken.
  int16_t GetAsyncKeyStateIn(const QWidget* window, int32_t code);
  // The modifiers the window system reports held now; asked only while a Shift, Ctrl or Alt the
  // program saw pressed is still down. An empty function restores the platform's answer.
  void SetHeldModifiersQuery(std::function<Qt::KeyboardModifiers()> query);

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  KeyState();
  void SetModifierKeys(int qt_key, uint32_t native, bool down);
  void NoteWindow(int32_t code);
  // The press is the window system's repeat of a held key: flagged so, or stamped as the key's
  // last release.
  bool IsRepeatPress(int32_t code, const QKeyEvent& e) const;
  // Releases Shift, Ctrl or Alt (both sides) when `code` is one of them, held here, and no longer
  // held in the window system.
  void DropModifierReleasedElsewhere(int32_t code);
  // Forgets the repeat pairing of a key taken as released or discarded.
  void ForgetRelease(size_t i);
  void NoteArrival(uint64_t timestamp);

  std::array<bool, 256> down_{};
  std::array<uint8_t, 256> latched_{};  // presses not yet taken
  std::array<bool, 256> shifted_{};      // Shift was down at the last press
  // The window-system timestamp of the press that put a key down (0 when unknown).
  std::array<uint64_t, 256> press_time_{};
  // The timestamp a repeat press pairs with: the last release's, when it may be a repeat's.
  std::array<uint64_t, 256> repeat_time_{};
  // The window-system timestamp of the key's last release, so the same release seen again up
  // the parent chain is known.
  std::array<uint64_t, 256> release_time_{};
  // When a release of a held key that may be the first half of a repeat arrived (clock
  // milliseconds), -1 when none may be.
  std::array<int64_t, 256> released_at_{};
  // The key was down when its last release came, so a repeat press pairing with it is down again;
  // a key discarded before stays up.
  std::array<bool, 256> repeat_holds_{};
  std::shared_ptr<timing::MonotonicClock> clock_;
  // Clock time less window-system time, the least yet seen (unknown until an event has a stamp).
  int64_t stamp_offset_ = 0;
  bool stamp_offset_known_ = false;
  // The window a key or button was last pressed in, while it is held or its latch is set. A key
  // that closes its window (Return in a file dialog) is released wherever the focus went next,
  // often nowhere the program sees; once that window is gone the key counts as up, or
  // WaitKeysReleased would wait for ever.
  std::array<QPointer<QWidget>, 256> press_window_{};
  std::array<bool, 256> press_window_known_{};
  QWidget* pressing_in_ = nullptr;
  std::function<Qt::KeyboardModifiers()> held_modifiers_;
};

inline int16_t GetAsyncKeyState(int32_t code) {
  return KeyState::Instance().GetAsyncKeyState(code);
}

// The main window whose activity IsForeground reports.
void SetMainWindow(QWidget* window);
// True when the main window is the active window and no pop-up or modal window of the program
// has the input (true when no main window has been set).
bool IsForeground();
// GetAsyncKeyStateIn for the main window (plain GetAsyncKeyState when none has been set).
int16_t MainWindowKeyState(int32_t code);

}  // namespace velkin::forms
