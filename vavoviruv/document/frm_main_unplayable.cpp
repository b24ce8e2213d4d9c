// frmMain: the warning a save gives when events lie on circuits the sequence file cannot hold.

#include "data_model/mod_compose.h"
#include "platform/forms/dialog_service.h"
#include "vavoviruv/document/frm_main.h"

void frmMain::oVelkinData_UnplayableEventsFound(int32_t events, int32_t channels) {
  // Raised before the file is written; the save goes on and the events stay in memory, so the
  // user can still move them to circuits 1 to 16 and save again.
  velkin::forms::MsgBox(
      VelkinData3::modCompose::UnplayableWarning({events, channels}) +
          ". They stay in the open sequence but are left out of the saved file.",
      velkin::forms::vbOKOnly + velkin::forms::vbExclamation, "Events Not Saved");
}
