/*
 * Lets the user pick one of three matching rules and writes the choice straight into the caller's
 * variable, which must outlive the form. Closing it without "Done" leaves that variable as it was.
 */
#include "vavoviruv/channels/frm_import_ch_options.h"

namespace vavoviruv::channels {

using namespace velkin::forms;

frmImportChOptions::frmImportChOptions(int32_t& option, const Form* main_window)
    : fraImportOptions(widget(), "Import Options"),
      cmdDone(widget(), "Done"),
      option_(option),
      main_window_(main_window) {
  set_Caption("Import Channels From File");
  set_BorderStyle(vbFixedDialog);
  set_ShowInTaskbar(false);
  Move(0, 0, 4935, 2550);
  fraImportOptions.Move(120, 60, 4695, 1770);
  // The empty first entry makes the text index, the optMatch index and the option number the same.
  static const char* const kTexts[] = {nullptr, "Match channels by channel name only",
                                       "Match channels by N/D/C setting only",
                                       "Match channels by name then by N/D/C",
                                       "Custom channel mapping (future version)"};
  for (int32_t i = 1; i <= 4; ++i) {
    auto option_button = std::make_unique<OptionButton>(fraImportOptions.widget(), kTexts[i]);
    option_button->Move(240, 300 + (i - 1) * 360, 4320, 300);
    optMatch[static_cast<size_t>(i)] = std::move(option_button);
  }
  // Not built yet: shown so users see it is coming, never chosen.
  optMatch[4]->set_Enabled(false);
  cmdDone.Move(3480, 1950, 1335, 420);
  cmdDone.Click.Connect([this] { cmdDone_Click(); });
}

void frmImportChOptions::Form_Load() {
  if (main_window_) {
    widget()->setWindowIcon(main_window_->widget()->windowIcon());
    CentreOnScreen();
  }
  // A value outside 1 to 3 selects no button here.
  if (option_ >= 1 && option_ <= 3) optMatch[static_cast<size_t>(option_)]->set_Value(true);
}

void frmImportChOptions::cmdDone_Click() {
  // Starts at 1 because element 0 holds no button. With none selected, option_ keeps its value.
  for (int32_t i = 1; i <= 3; ++i) {
    if (optMatch[static_cast<size_t>(i)]->Value()) option_ = i;
  }
  Unload();
}

}  // namespace vavoviruv::channels
