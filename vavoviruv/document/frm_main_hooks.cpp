// frmMain: places where other subsystems mount. Each definition here stands in until the owning
// subsystem adds its own file; that subsystem then deletes the stand-in.

#include <cmath>

#include "platform/media/media_decoder.h"
#include "vavoviruv/common/mod_error_handler.h"
#include "vavoviruv/document/frm_main.h"
#include "vavoviruv/document/window_rules.h"

// ---- Grid view ----------------------------------------------------------------------------------
void frmMain::ReloadPicture() {}

// ---- Audio view and media cache -----------------------------------------------------------------
// The media's length in samples of 1/88200 s, read straight from the file.
void frmMain::InitWAV() {
  lblStatus->set_Caption("Loading Audio/Video Media Files");
  pbrStatus->set_Value(0);
  try {
    velkin::media::MediaDecoder decoder;
    decoder.Open(current_file_->AVFile, false);
    const double seconds = decoder.Duration();
    if (seconds > 0) {
      current_file_->Length = static_cast<int32_t>(std::nearbyint(seconds * 88200.0));
    }
  } catch (const std::exception& e) {
    vavoviruv::document::LogQuietly(std::string("Media not loaded: ") + e.what());
  }
  LoadAudioView(current_file_->AVFile);
}

// ---- Editor loop, editing tools and undo --------------------------------------------------------

// ---- Channel configuration ----------------------------------------------------------------------
void frmMain::ShowChannelOptions(bool) {}
void frmMain::mnuAddController_Click() {}
void frmMain::mnuBulkChannelEditor_Click() {}
void frmMain::ShowImportChannelOptions() {}
