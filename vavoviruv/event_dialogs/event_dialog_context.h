#pragma once

// What every dialog of the event editing is built with.

#include "platform/forms/form.h"
#include "vavoviruv/common/dialog_service.h"
#include "vavoviruv/editing/editor_state.h"
#include "vavoviruv/event_dialogs/event_edit_host.h"

namespace vavoviruv::events {

struct EventDialogContext {
  EditorState& state;
  EventEditHost& host;
  GridEditTools& tools;
  DialogService& dialogs;
  // The editor's main window: its icon, and the bottom a dialog placed at the pointer keeps
  // above (null in tests).
  const velkin::forms::Form* main_window = nullptr;
};

// The main window's icon on `form`, when there is a main window.
void TakeMainIcon(velkin::forms::Form& form, const velkin::forms::Form* main_window);

}  // namespace vavoviruv::events
