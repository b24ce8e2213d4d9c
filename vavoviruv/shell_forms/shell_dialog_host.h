#pragma once

// What a shell dialog reaches of the program that opens it: the settings it edits, the main
// window's SaveParams, and the main window itself (owner, icon, placement). The editor and the
// scheduler each fill it in; tests give their own settings and a recording SaveParams.

#include <functional>

#include "vavoviruv/common/app_parameters.h"

namespace velkin::forms {
class Form;
}

namespace vavoviruv {

struct ShellDialogHost {
  // The settings edited; the program's own (modParameters::Params) when null.
  AppParameters* params = nullptr;
  // Writes "config.dat"; modParameters::SaveParameters when empty.
  std::function<void()> SaveParams;
  // The main window, when there is one.
  velkin::forms::Form* main_window = nullptr;

  AppParameters& Params() const;
  void Save() const;
};

}  // namespace vavoviruv
