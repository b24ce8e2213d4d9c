#pragma once

// A label: caption, alignment, font and colours; Click and DblClick from the mouse, Change when
// the caption changes.

#include <QWidget>
#include <cstdint>
#include <string>

#include "platform/forms/control.h"

namespace velkin::forms {

inline constexpr int32_t vbLeftJustify = 0;
inline constexpr int32_t vbRightJustify = 1;
inline constexpr int32_t vbCenter = 2;

class Label : public Control {
 public:
  explicit Label(QWidget* parent, const std::string& caption = {});

  const std::string& Caption() const { return caption_; }
  void set_Caption(const std::string& caption);
  int32_t Alignment() const { return alignment_; }
  void set_Alignment(int32_t alignment);
  // 0 transparent, 1 opaque.
  int32_t BackStyle() const { return back_style_; }
  void set_BackStyle(int32_t style);
  void set_BackColor(int32_t colour) override;

  void set_Font(const std::string& name, double size, bool bold = false);

  object::Event<> Change;

 private:
  std::string caption_;
  int32_t alignment_ = vbLeftJustify;
  int32_t back_style_ = 1;
};

}  // namespace velkin::forms
