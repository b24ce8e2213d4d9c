// frmMain: the recent-tool history's pictures and its return from a sequence file. The history
// itself lives in vavoviruv/editing; this file gives it the window's buttons and textures.

#include <QBitmap>
#include <QCursor>
#include <QPixmap>
#include <map>
#include <memory>
#include <vector>

#include "vavoviruv/common/mod_error_handler.h"
#include "vavoviruv/document/frm_main.h"
#include "vavoviruv/editing/history_picture.h"
#include "vavoviruv/editing/recent_tools.h"

namespace forms = velkin::forms;

class frmMain::ToolsMount {
 public:
  vavoviruv::HistoryPicture picture;
  vavoviruv::HistoryRestore restore;
  std::map<int32_t, QCursor> pointers;  // PointerIcons by icon index
};

namespace {

// The icons the grid shows as its pointer: pan (0, 1, 3, 4), zoom, the event markers (8, 9), the
// painting and removing tools, event information, selection, grabber, waveform copy and RGB.
constexpr int32_t kPointerIcons[] = {0, 1, 3, 4, 5, 8, 9, 10, 11, 12, 13, 14, 17, 18, 32, 33, 44};

// An icon as a pointer: its face (the colour of its corner) lets the grid show through.
QCursor PointerFromIcon(const velkin::gdi::Picture& icon) {
  const QImage& image = icon.image();
  QPixmap pixmap = QPixmap::fromImage(image);
  if (!image.isNull()) {
    pixmap.setMask(pixmap.createMaskFromColor(image.pixelColor(0, 0), Qt::MaskInColor));
  }
  return QCursor(pixmap);
}

}  // namespace

frmMain::ToolsMount& frmMain::Tools() {
  if (!tools_mount_) tools_mount_ = std::make_shared<ToolsMount>();
  return *tools_mount_;
}

void frmMain::InitializeMousePointers() {
  modErrorHandler::TraceStep("Initialize Mouse Pointers");
  auto& pointers = Tools().pointers;
  pointers.clear();
  for (const int32_t index : kPointerIcons) {
    if (const auto icon = Icon(index)) pointers.emplace(index, PointerFromIcon(*icon));
  }
}

const QCursor* frmMain::PointerIcon(int32_t index) {
  const auto& pointers = Tools().pointers;
  const auto it = pointers.find(index);
  return it == pointers.end() ? nullptr : &it->second;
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

void frmMain::ClearRecentTools() {
  if (editing_) vavoviruv::ClearHistory(HistoryButtons());
}

void frmMain::RestoreLoadedHistory(bool keep) {
  if (!keep) {
    Tools().restore = {};
    return;
  }
  if (Tools().restore.Empty()) return;
  Tools().restore.Replay(State, HistoryButtons());
}
