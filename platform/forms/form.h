#pragma once

// A form: a top-level window with VB's life cycle. Load runs Form_Load once until the form is
// unloaded; Show loads it first. Show(vbModal) runs a nested event loop until the form is hidden
// or unloaded. Closing with the close box, or Unload from code, asks Form_QueryUnload and then
// Form_Unload, either of which can cancel. Position and size are in twips.
//
// Keys as in a desktop dialog: Esc presses the form's cancel button (CommandButton::set_Cancel)
// or, on a form set to, closes it as its close box does; Return presses the button that has the
// focus, else the form's default button (CommandButton::set_Default). A control that takes
// these keys itself (a cell being edited, a menu, a list open) keeps them. A form without such
// buttons leaves Esc and Return to its controls, as the main windows do.

#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>

class QPushButton;

namespace velkin::forms {

inline constexpr int32_t vbModeless = 0;
inline constexpr int32_t vbModal = 1;

// Why a form is unloading (QueryUnload's UnloadMode).
inline constexpr int16_t vbFormControlMenu = 0;
inline constexpr int16_t vbFormCode = 1;
inline constexpr int16_t vbAppWindows = 2;

// BorderStyle values used by the program.
inline constexpr int32_t vbBSNone = 0;
inline constexpr int32_t vbSizable = 2;
inline constexpr int32_t vbFixedDialog = 3;

// StartUpPosition values: where a form goes when it is shown after loading.
inline constexpr int32_t vbStartUpManual = 0;
inline constexpr int32_t vbStartUpOwner = 1;

class FormWidget;

// Whether Esc or Return (`key`, a Qt key) typed in `inside` is the form's: it presses the form's
// cancel or default button, or closes the form. A control that reads its keys itself leaves these
// to the form, as a desktop dialog's controls do.
bool FormTakesKey(const QWidget* inside, int key);

class Form {
 public:
  Form();
  virtual ~Form();
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  // The window; controls are created with it as their parent.
  QWidget* widget() const;

  std::string Caption() const;
  void set_Caption(const std::string& caption);

  // Outer position and client size in twips (the window manager's frame is not counted).
  int32_t Left() const;
  int32_t Top() const;
  int32_t Width() const;
  int32_t Height() const;
  void set_Left(int32_t twips);
  void set_Top(int32_t twips);
  void Move(int32_t left, int32_t top, int32_t width = -1, int32_t height = -1);
  double ScaleWidth() const { return Width(); }
  double ScaleHeight() const { return Height(); }

  int32_t BorderStyle() const { return border_style_; }
  // Fixed dialogs get no minimise or maximise box and keep their size.
  void set_BorderStyle(int32_t style);
  bool ShowInTaskbar() const { return show_in_taskbar_; }
  void set_ShowInTaskbar(bool on);
  // Without a control box the window has no close button and refuses close requests from the
  // window system, so it is left only through its own buttons (Unload from code).
  bool ControlBox() const { return control_box_; }
  void set_ControlBox(bool on);
  // Stay on top of other windows; position and size are kept.
  bool TopMost() const { return top_most_; }
  void set_TopMost(bool on);
  // Centres the form on the screen that holds it.
  void CentreOnScreen();
  // Centres the form over `owner`'s window (DialogParent's when null), kept on its screen; on
  // the screen when there is no such window.
  void CentreOver(const QWidget* owner);
  // vbStartUpOwner: the first Show after loading centres the form over its owner, or over the
  // active window when shown without one. vbStartUpManual keeps the place the form was moved to.
  int32_t StartUpPosition() const { return start_up_position_; }
  void set_StartUpPosition(int32_t position) { start_up_position_ = position; }

  // Esc closes the form as its close box does when it has no cancel button: for a form whose
  // close keeps nothing typed in it.
  bool EscapeCloses() const { return escape_closes_; }
  void set_EscapeCloses(bool on) { escape_closes_ = on; }

  int32_t MousePointer() const { return mouse_pointer_; }
  void set_MousePointer(int32_t shape);

  bool Loaded() const { return loaded_; }
  bool Visible() const;

  // Runs Form_Load when the form is not loaded.
  void Load();
  // vbModal blocks until the form hides or unloads; `owner` keeps the form above it.
  void Show(int32_t modal = vbModeless, Form* owner = nullptr);
  void Hide();
  // Returns false when QueryUnload or Unload cancelled.
  bool Unload();
  void Refresh();

 protected:
  virtual void Form_Load() {}
  virtual void Form_QueryUnload(int16_t& cancel, int16_t unload_mode) {
    (void)cancel;
    (void)unload_mode;
  }
  virtual void Form_Unload(int16_t& cancel) { (void)cancel; }
  virtual void Form_Resize() {}
  virtual void Form_Activate() {}

 private:
  friend class FormWidget;
  bool RunUnload(int16_t mode);
  friend bool FormTakesKey(const QWidget* inside, int key);
  struct KeyAction {
    QPushButton* button = nullptr;  // the button the key presses
    bool close = false;             // or Esc closes the form
  };
  KeyAction ActionFor(int key) const;
  // Esc or Return as the form's buttons take them; false when the form has none for the key.
  bool PressFor(int key);
  void ApplyWindowFlags();

  FormWidget* widget_;
  bool loaded_ = false;
  bool unloading_ = false;
  int32_t border_style_ = vbSizable;
  bool show_in_taskbar_ = true;
  bool control_box_ = true;
  bool top_most_ = false;
  bool escape_closes_ = false;
  int32_t mouse_pointer_ = 0;
  int32_t start_up_position_ = vbStartUpManual;
  bool placed_since_load_ = false;
  Form* owner_ = nullptr;
};

}  // namespace velkin::forms
