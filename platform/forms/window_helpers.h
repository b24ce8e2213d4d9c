#pragma once

// Window-bound helpers: the pointer position, the screen size, placing a form at the pointer, the
// close button and stay-on-top, and waiting until every key and mouse button is released.

#include <QMargins>
#include <QPoint>
#include <QWidget>
#include <cstdint>

#include "platform/forms/placement.h"

namespace velkin::forms {

class Form;

// The window a dialog without an owner of its own opens over: the modal dialog or the active
// window, else the program's largest shown window (a box raised from a timer while another
// program has the focus); null when no window is shown.
QWidget* DialogParent();

// The window manager's frame around `window`'s client area. A window not yet shown has none
// known: it borrows the frame of `like` (a shown window of the program), as dialogs get the same
// decorations; without either it has none.
QMargins FrameMargins(const QWidget* window, const QWidget* like);

// The pointer in screen pixels.
QPoint CursorPos();
// The primary screen's size in twips.
int32_t ScreenWidth();
int32_t ScreenHeight();

// Where a form placed at the pointer goes, in twips: at the pointer (centred on it when asked,
// by half the form's size, truncated), kept inside the screen's width and above the bottom of
// the main window, never negative.
Placement PlacementAtCursor(QPoint cursor_px, int32_t form_width, int32_t form_height, bool centre,
                            int32_t screen_width, int32_t main_bottom);

// Moves `form` to the pointer. Sizes count the window manager's frame, as the rule's do: centred,
// the whole window is centred on the pointer. Without a main window the screen's bottom stands in
// for its bottom.
void PlaceFormAtCursor(Form& form, bool centre, const Form* main_window);

// Takes the close button from the form's window and makes it refuse close requests from the
// window system, so only its own buttons close it. True when applied.
bool RemoveSystemMenuItems(Form& form);

// Puts the form's window on top of all others (on) or back among them (off) and shows it,
// without moving or sizing it.
void SetTopMost(Form& form, bool on);

// Repeats passes over the codes 1..255 until a pass finds none down, latched, or let go so lately
// that the window system's repeat may still press it again; Shift (16, 160, 161) counts only
// with `include_shift`. Messages are pumped once for each code found, so the releases can
// arrive.
void WaitKeysReleased(bool include_shift);

// Closes the menus and the modal windows standing over `main`: a dialog is rejected, so a message
// box so answered gives Cancel or No. Their loops end, and with them what each held below it.
void CloseWindowsOver(const QWidget* main);

}  // namespace velkin::forms
