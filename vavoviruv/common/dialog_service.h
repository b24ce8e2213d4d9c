#pragma once

// Message boxes go through the forms layer's one dialog service. Its interface needs no Qt, so
// the shell's modules share it with the windows, and tests answer it from a script.

#include "platform/forms/dialog_service.h"

namespace vavoviruv {

using velkin::forms::DialogService;
using velkin::forms::MsgBoxResult;
using velkin::forms::MsgBoxStyle;
using velkin::forms::vbCancel;
using velkin::forms::vbNo;
using velkin::forms::vbOK;
using velkin::forms::vbOKCancel;
using velkin::forms::vbOKOnly;
using velkin::forms::vbYes;
using velkin::forms::vbYesNo;
using velkin::forms::vbYesNoCancel;

}  // namespace vavoviruv
