#pragma once

// "D2XX Ramp Rate": edits the program-wide ramp rate (88200 at start, never stored).

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/forms/command_button.h"
#include "platform/forms/form.h"
#include "platform/forms/label.h"
#include "platform/forms/text_box.h"

namespace vavoviruv {

inline constexpr int32_t kDefaultD2XXRampRate = 88200;

// The whole number a text stands for (blanks around it allowed, a fraction rounded); nothing when
// it is not a number or does not fit 32 bits.
std::optional<int32_t> WholeNumber(std::string_view text);

class frmD2XXRamp : public velkin::forms::Form {
 public:
  explicit frmD2XXRamp(int32_t& ramp_rate);

  velkin::forms::Label lblRampRate;
  velkin::forms::TextBox txtD2XXRampRate;
  velkin::forms::Label lblDefault;
  velkin::forms::CommandButton cmdDone;

  void cmdDone_Click();

 protected:
  void Form_Load() override;

 private:
  int32_t& ramp_rate_;
};

}  // namespace vavoviruv
