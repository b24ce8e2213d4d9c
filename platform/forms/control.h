#pragma once

// The common part of every control: a Qt widget seen through VB properties (position and size in
// twips, Visible, Enabled, colours, tool tip, pointer) and VB mouse events. The control owns its
// widget; a widget already deleted with its parent is not deleted twice.

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <string>

#include "platform/object/event.h"

namespace velkin::forms {

// Mouse buttons and shift state as VB numbers them.
inline constexpr int16_t vbLeftButton = 1;
inline constexpr int16_t vbRightButton = 2;
inline constexpr int16_t vbMiddleButton = 4;
inline constexpr int16_t vbShiftMask = 1;
inline constexpr int16_t vbCtrlMask = 2;
inline constexpr int16_t vbAltMask = 4;

// Mime type of a control being dragged onto another (VB's Drag / DragDrop).
inline constexpr const char* kControlDragMime = "application/x-velkin-control";

class Control {
 public:
  // Takes ownership of `widget`.
  explicit Control(QWidget* widget);
  virtual ~Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  QWidget* widget() const { return widget_; }

  // Position and size in twips, relative to the container.
  int32_t Left() const;
  int32_t Top() const;
  int32_t Width() const;
  int32_t Height() const;
  void set_Left(int32_t twips);
  void set_Top(int32_t twips);
  void set_Width(int32_t twips);
  void set_Height(int32_t twips);
  void Move(int32_t left, int32_t top, int32_t width, int32_t height);

  bool Visible() const;
  void set_Visible(bool visible);
  bool Enabled() const;
  void set_Enabled(bool enabled);

  // Colours 0x00BBGGRR (or system colours 0x800000nn).
  int32_t BackColor() const { return back_color_; }
  virtual void set_BackColor(int32_t colour);
  int32_t ForeColor() const { return fore_color_; }
  virtual void set_ForeColor(int32_t colour);

  std::string ToolTipText() const;
  void set_ToolTipText(const std::string& text);

  // Pointer shape (0 default, 2 cross, 9 size W-E, 11 busy, 99 custom...), see mouse_pointer.h.
  int32_t MousePointer() const { return mouse_pointer_; }
  void set_MousePointer(int32_t shape);

  std::string Tag;

  void SetFocus();
  void ZOrder(int32_t position = 0);

  // Copies what a control array's new element takes from its template: position, size,
  // Enabled, colours, tool tip and pointer. Visible is left alone (new elements start hidden).
  virtual void CopyPropertiesFrom(const Control& other);

  // Starts dragging this control; a control with DragDrop handlers under the drop point gets it.
  void Drag();

  object::Event<> Click;
  object::Event<> DblClick;
  // Button, Shift, X, Y (X and Y in the control's scale units, twips unless it says otherwise).
  object::Event<int16_t, int16_t, float, float> MouseDown;
  object::Event<int16_t, int16_t, float, float> MouseMove;
  object::Event<int16_t, int16_t, float, float> MouseUp;
  // Source control, X, Y.
  object::Event<Control*, float, float> DragDrop;

  // Conversions of widget pixel positions to the control's scale units; picture boxes in pixel
  // scale override them.
  virtual float ScaleXFromPixels(double x) const;
  virtual float ScaleYFromPixels(double y) const;

 protected:
  // Labels, frames and picture boxes raise Click from the mouse; buttons raise it themselves.
  void set_click_from_mouse(bool on) { click_from_mouse_ = on; }
  // Called after code moves or sizes the control. Qt sends no resize event to a hidden widget
  // until it is shown, while VB controls resize (and redraw) at once, shown or not.
  virtual void GeometryChanged() {}
  void ApplyPalette();

 private:
  friend class MouseRelay;
  bool HandleWidgetEvent(QEvent* event);

  QPointer<QWidget> widget_;
  QObject* relay_ = nullptr;  // child of the widget
  int32_t back_color_;
  int32_t fore_color_;
  bool back_color_set_ = false;
  bool fore_color_set_ = false;
  int32_t mouse_pointer_ = 0;
  bool click_from_mouse_ = false;
  bool pressed_inside_ = false;
};

}  // namespace velkin::forms
