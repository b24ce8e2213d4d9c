#pragma once

// A command button; graphical ones show a picture whose MaskColor pixels are left out.

#include <QWidget>
#include <cstdint>
#include <string>

#include "platform/forms/control.h"
#include "platform/gdi/picture.h"

namespace velkin::forms {

// The widget properties that mark a form's default and cancel buttons (see Form).
inline constexpr const char* kDefaultButtonPart = "velkinDefaultButton";
inline constexpr const char* kCancelButtonPart = "velkinCancelButton";

class CommandButton : public Control {
 public:
  explicit CommandButton(QWidget* parent, const std::string& caption = {});

  std::string Caption() const;
  void set_Caption(const std::string& caption);

  // Setting Value to true clicks the button, as in VB.
  bool Value() const { return false; }
  void set_Value(bool value);

  const gdi::PicturePtr& Picture() const { return picture_; }
  void set_Picture(gdi::PicturePtr picture);
  int32_t MaskColor() const { return mask_color_; }
  void set_MaskColor(int32_t colour);
  bool UseMaskColor() const { return use_mask_color_; }
  void set_UseMaskColor(bool on);

  // The form's default button, which Return presses wherever the focus is but on another
  // button; setting it takes the part from the form's other buttons.
  bool Default() const;
  void set_Default(bool on);
  // The form's cancel button, which Esc presses; setting it takes the part from the others.
  bool Cancel() const;
  void set_Cancel(bool on);

 private:
  void ApplyPicture();

  gdi::PicturePtr picture_;
  int32_t mask_color_ = 0xC0C0C0;
  bool use_mask_color_ = false;
};

}  // namespace velkin::forms
