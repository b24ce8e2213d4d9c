// frmMain: the recent-tool history's pictures and its return from a sequence file. The history
// itself lives in vavoviruv/editing; this file gives it the window's buttons and textures.

#include <memory>
#include <vector>

#include "vavoviruv/document/frm_main.h"
#include "vavoviruv/editing/history_picture.h"
#include "vavoviruv/editing/recent_tools.h"

namespace forms = velkin::forms;

class frmMain::ToolsMount {
 public:
  vavoviruv::HistoryPicture picture;
  vavoviruv::HistoryRestore restore;
};

frmMain::ToolsMount& frmMain::Tools() {
  if (!tools_mount_) tools_mount_ = std::make_shared<ToolsMount>();
  return *tools_mount_;
}

void frmMain::RenderHistoryPicture(forms::PictureBox& picture, double start_percent,
                                   double end_percent, int32_t command) {
  vavoviruv::HistoryTextures textures;
  if (startup_.swatches) {
    const vavoviruv::EffectSwatches s = startup_.swatches();
    textures = {s.Solid, s.Shimmer, s.RandomShimmer, s.Twinkle, s.RandomTwinkle};
  }
  Tools().picture.Render(picture.surface(), State.CurrentCommand, start_percent, end_percent,
                         command, textures);
}

void frmMain::oVelkinData_ToolInitialize(int32_t tool_id, int32_t start, int32_t end,
                                         const std::vector<int32_t>& parameters) {
  vavoviruv::RestoreToolDefault(State, tool_id, start, end, parameters);
}

void frmMain::oVelkinData_HistoryInitialize(int32_t tool_id, int32_t start, int32_t end,
                                            const std::vector<int32_t>& parameters) {
  Tools().restore.Add(tool_id, start, end, parameters);
}

void frmMain::RestoreLoadedHistory(bool keep) {
  if (!keep) {
    Tools().restore = {};
    return;
  }
  if (Tools().restore.Empty()) return;
  Tools().restore.Replay(State, HistoryButtons());
}
