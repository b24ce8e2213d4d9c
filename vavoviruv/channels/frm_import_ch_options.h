#pragma once

// "Import Channels From File": how imported channels are matched with the present ones.

#include <array>
#include <cstdint>
#include <memory>

#include "platform/forms/command_button.h"
#include "platform/forms/form.h"
#include "platform/forms/frame.h"
#include "platform/forms/option_button.h"

namespace vavoviruv::channels {

class frmImportChOptions : public velkin::forms::Form {
 public:
  // `option` is frmMain.ImportChannelsOption: read at load, written by "Done" only (1 by name,
  // 2 by address, 3 by name then address). `main_window` gives the icon (null in tests).
  frmImportChOptions(int32_t& option, const velkin::forms::Form* main_window);

  velkin::forms::Frame fraImportOptions;
  // optMatch(1) to optMatch(4); element 0 is unused.
  std::array<std::unique_ptr<velkin::forms::OptionButton>, 5> optMatch;
  velkin::forms::CommandButton cmdDone;

  void cmdDone_Click();

 protected:
  void Form_Load() override;

 private:
  int32_t& option_;
  const velkin::forms::Form* main_window_;
};

}  // namespace vavoviruv::channels
