/*
 * Picks what a dialog edits and how it saves: the opener's own settings or function when given,
 * otherwise modParameters.
 */
#include "vavoviruv/shell_forms/shell_dialog_host.h"

#include "vavoviruv/common/mod_parameters.h"

namespace vavoviruv {

AppParameters& ShellDialogHost::Params() const {
  return params ? *params : modParameters::Params();
}

void ShellDialogHost::Save() const {
  if (SaveParams) {
    SaveParams();
  } else {
    modParameters::SaveParameters();
  }
}

}  // namespace vavoviruv
