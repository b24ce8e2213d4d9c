/*
 * Edits one number held by the caller, through a reference, so the caller's variable must outlive
 * the form. Loading copies it into the text box; Done stores the text's value if it parses as a
 * number.
 */
#include "vavoviruv/transport_forms/frm_d2xx_ramp.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/base/vb_math.h"
#include "platform/base/velkin_error.h"

namespace vavoviruv {

using namespace velkin::forms;

std::optional<int32_t> WholeNumber(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::nullopt;
  // The copy gives strtod the terminated string it needs, which a string_view does not promise.
  const std::string trimmed(text.substr(first, text.find_last_not_of(' ') - first + 1));
  char* end = nullptr;
  const double value = std::strtod(trimmed.c_str(), &end);
  // The whole text must be used up: "88200x" is refused, while "1e5" passes as 100000.
  if (end != trimmed.c_str() + trimmed.size() || !std::isfinite(value)) return std::nullopt;
  try {
    // A value such as 3000000000 ends in the catch and counts as no number.
    return velkin::vb::CLng(value);
  } catch (const velkin::VelkinError&) {
    return std::nullopt;
  }
}

frmD2XXRamp::frmD2XXRamp(int32_t& ramp_rate)
    : lblRampRate(widget(), "D2XX Ramp Rate:"),
      txtD2XXRampRate(widget()),
      lblDefault(widget(), "(default 88200)"),
      cmdDone(widget(), "Done"),
      ramp_rate_(ramp_rate) {
  set_Caption("D2XX Ramp Rate");
  set_BorderStyle(vbFixedDialog);
  set_ShowInTaskbar(false);
  Move(0, 0, 4560, 1500);
  set_StartUpPosition(vbStartUpOwner);
  lblRampRate.Move(120, 180, 1920, 255);
  txtD2XXRampRate.Move(2040, 135, 1080, 315);
  lblDefault.Move(2040, 510, 1560, 255);
  cmdDone.Move(3240, 900, 1200, 420);
  cmdDone.Click.Connect([this] { cmdDone_Click(); });
  // Return takes the rate typed; Esc leaves it as the close box does.
  cmdDone.set_Default(true);
  set_EscapeCloses(true);
}

void frmD2XXRamp::Form_Load() { txtD2XXRampRate.set_Text(std::to_string(ramp_rate_)); }

void frmD2XXRamp::cmdDone_Click() {
  // Text that does not parse leaves the old rate, and the form still closes.
  if (const auto value = WholeNumber(txtD2XXRampRate.Text())) ramp_rate_ = *value;
  Unload();
}

}  // namespace vavoviruv
