#pragma once

// The window members of modTypes, for the shared code that holds a form.

#include "platform/forms/form.h"
#include "platform/forms/window_helpers.h"

namespace modTypes {

// The window loses its close button and refuses close requests from the window system, so it is
// left only through its own buttons. True when applied.
inline bool RemoveSystemMenuItems(velkin::forms::Form& form) {
  return velkin::forms::RemoveSystemMenuItems(form);
}

// Stay-on-top on or off; the window is shown, its position and size unchanged.
inline void SetTopMost(velkin::forms::Form& form, bool on) { velkin::forms::SetTopMost(form, on); }

}  // namespace modTypes
