#pragma once

// The program's progress indicator: a bordered silver surface on which a navy bar grows from the
// left in proportion to Value between Min and Max. Nothing is checked or persisted: each let
// stores and redraws; a range of zero or less shows an empty bar.

#include <QWidget>
#include <cstdint>
#include <memory>

#include "platform/forms/picture_box.h"
#include "platform/forms/user_control.h"

namespace vavoviruv {

class ProgressBar : public velkin::forms::UserControl {
 public:
  static constexpr int32_t kBackColour = 0xC0C0C0;  // silver
  static constexpr int32_t kBarColour = 0x800000;   // navy

  ProgressBar(QWidget* parent, int32_t width, int32_t height);
  ~ProgressBar() override;

  int32_t Min() const { return min_; }
  void set_Min(int32_t v);
  int32_t Max() const { return max_; }
  void set_Max(int32_t v);
  int32_t Value() const { return value_; }
  void set_Value(int32_t v);
  void Refresh();

  velkin::forms::PictureBox& pbxProgress() { return *progress_; }

 protected:
  void UserControl_Resize() override;

 private:
  std::unique_ptr<velkin::forms::PictureBox> progress_;
  int32_t min_ = 0;
  int32_t max_ = 100;
  int32_t value_ = 0;
};

}  // namespace vavoviruv
