// frmMain: the light-layout drawing mode. The grid picture shows the display picture with one
// channel's light objects; the palette gives way to the drawing buttons; tool 14 draws.

#include <QFont>
#include <QWidget>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/forms/command_button.h"
#include "platform/forms/dialog_service.h"
#include "platform/forms/message_pump.h"
#include "platform/gdi/blit.h"
#include "platform/gdi/colour.h"
#include "vavoviruv/common/mod_error_handler.h"
#include "vavoviruv/document/frm_main.h"
#include "vavoviruv/editing/editor_loop.h"
#include "vavoviruv/editing/pointer_feedback.h"
#include "vavoviruv/editing/tool_machines.h"
#include "vavoviruv/grid_view/light_drawing_tool.h"
#include "vavoviruv/shell_forms/frm_arch.h"
#include "vavoviruv/shell_forms/frm_image_brightness.h"

namespace forms = velkin::forms;
using velkin::gdi::Surface;
namespace style = modGraphics::style;

namespace {

struct StyleButton {
  const char* name;
  const char* tip;
  int32_t style;
  int32_t icon;         // the picture, from the program's icon store
  const char* caption;  // shown only when the icon store has no picture
};

// The drawing buttons in palette order; style 0 marks the buttons that set no style.
constexpr StyleButton kButtons[] = {
    {"cmdDottedLine", "Draw Mini Lights", style::kMiniLights, 23, "Mini"},
    {"cmdC7C9", "Draw C7/C9 Lights", style::kC7C9, 24, "C7/C9"},
    {"cmdFlood", "Draw Flood Lights", style::kFlood, 25, "Flood"},
    {"cmdMiniTree", "Draw Mini-tree", style::kMiniTree, 27, "Tree"},
    {"cmdSolidLine", "Draw Ropelight", style::kRopelight, 26, "Rope"},
    {"cmdCurtainStrobe", "Draw Curtain Strobe", style::kCurtainStrobe, 34, "Strobe"},
    {"cmdArch", "Draw Leaping Arch", style::kLeapingArch, 35, "Arch"},
    {"cmdSnowflake", "Draw Snowflake", style::kSnowflake, 38, "Flake"},
    {"cmdIcicle", "Draw Icicle Lights", style::kIcicles, 39, "Icicle"},
    {"cmdCircle", "Draw Circle/Wreath", style::kWreath, 40, "Wreath"},
    {"cmdStar", "Draw Star", style::kStar, 41, "Star"},
    {"cmdResize", "Resize/Move Drawing Object", vavoviruv::drawing::kResizeMove, 43, "Move"},
    {"cmdDeleteDrawobject", "Delete Drawing Object", vavoviruv::drawing::kDelete, 42, "Delete"},
    {"cmdImageBrightness", "Adjust Image Brightness", 0, 37, "Bright"},
    {"cmdClearLines", "Reset All Drawing For This Channel", 0, 28, "Clear"},
    {"cmdDoneLines", "Done (Keyboard \"d\")", 0, 36, "Done"},
};
// Idle buttons are light blue (0xBBGGRR), the chosen style's red.
constexpr int32_t kIdle = 0xFFBB90;
constexpr int32_t kChosen = 0x0000FF;

// The transport buttons and the labels beside the palette.
void ShowTransport(frmMain& w, bool on) {
  const std::initializer_list<forms::Control*> controls = {
      w.cmdPlay.get(),          w.cmdStop.get(),      w.cmdLights.get(), w.cmdMonitor.get(),
      w.lblPlaybackTitle.get(), w.lblTimeIndex.get(), w.lblHistory.get()};
  for (forms::Control* c : controls) {
    if (c) c->set_Visible(on);
  }
}
}  // namespace

// The window as the drawing tool's host, with the mode's buttons and saved palette state.
class frmMain::DrawingMount final : public vavoviruv::LightDrawingHost {
 public:
  explicit DrawingMount(frmMain& w) : w_(w), tool_(*this, w.State) {
    int32_t n = 0;
    for (const StyleButton& b : kButtons) {
      auto button = std::make_unique<forms::CommandButton>(w.Client());
      if (const auto picture = w.Icon(b.icon)) {
        // The icon's face (the colour of its corner) lets the button's colour, and so the
        // highlight of the chosen style, show through.
        button->set_MaskColor(velkin::gdi::FromPixel(picture->image().pixel(0, 0)));
        button->set_UseMaskColor(true);
        button->set_Picture(picture);
      } else {
        button->set_Caption(b.caption);
        QFont font = button->widget()->font();
        font.setPixelSize(9);  // keep the short captions whole on the small buttons
        button->widget()->setFont(font);
      }
      button->set_ToolTipText(b.tip);
      button->set_BackColor(kIdle);
      button->Move((n % 2) * 525 + 100, 300 + (n / 2) * 540, 510, 510);
      button->set_Visible(false);
      const int32_t index = n++;
      button->Click.Connect([this, index] { w_.DrawingButton_Click(index); });
      buttons_.push_back(std::move(button));
    }
  }

  vavoviruv::LightDrawingTool& Tool() { return tool_; }
  forms::CommandButton& Button(int32_t index) { return *buttons_[static_cast<size_t>(index)]; }
  void ShowButtons(bool on) {
    for (auto& b : buttons_) b->set_Visible(on);
  }
  // The brightness button is an action, never a chosen style, and keeps its colour.
  void Highlight(int32_t index) {
    for (size_t i = 0; i < buttons_.size(); ++i) {
      if (std::string_view(kButtons[i].name) == "cmdImageBrightness") continue;
      buttons_[i]->set_BackColor(static_cast<int32_t>(i) == index ? kChosen : kIdle);
    }
  }

  int32_t tool_before_drawing = 0;
  std::vector<int32_t> history_shown;
  std::string drawing_counted;  // the drawing objects as last counted (UndoData)

  VelkinData3::File& CurrentFile() override { return *w_.CurrentFile(); }
  Surface& EditorDisplay() override { return w_.EDITOR_DISPLAY->surface(); }
  Surface& EditorDisplayBackbuffer() override { return w_.EDITOR_DISPLAY_BACKBUFFER->surface(); }
  // The display picture, loaded on first use; without one objects are placed on the whole grid
  // picture over black.
  velkin::gdi::PicturePtr ResizePreviewPicture() override {
    if (w_.PreviewPicture()) {
      w_.ResizePreviewPicture();
    } else {
      w_.ReloadPicture();
    }
    auto& a = w_.State.PreviewPictureArea;
    if (a.Width <= 0 || a.Height <= 0) a = {0, 0, 1, 1};
    return w_.FittedPreviewPicture();
  }
  void RunNestedPass() override { w_.Loop().RunPassNow(); }
  void DoEvents() override { forms::DoEvents(); }
  void DrawPointerCursor() override { w_.Pointer().DrawPointerCursor(); }

 private:
  frmMain& w_;
  vavoviruv::LightDrawingTool tool_;
  std::vector<std::unique_ptr<forms::CommandButton>> buttons_;
};

frmMain::DrawingMount& frmMain::Drawing() {
  if (!drawing_mount_) drawing_mount_ = std::make_shared<DrawingMount>(*this);
  return *drawing_mount_;
}

vavoviruv::LightDrawingTool& frmMain::LightTool() { return Drawing().Tool(); }

forms::CommandButton& frmMain::DrawingButton(int32_t index) { return Drawing().Button(index); }

void frmMain::DrawChannelPreview(int32_t channel, bool show_channel_data) {
  try {
    LightTool().DrawChannelPreview(channel, show_channel_data);
  } catch (const velkin::VelkinError& e) {
    modErrorHandler::ReportError(e.number(), e.source(), e.description());
  }
}

void frmMain::RefreshDrawing() {
  DrawChannelPreview(State.ContextChannel, true);
  const Surface& bb = EDITOR_DISPLAY_BACKBUFFER->surface();
  velkin::gdi::BitBlt(EDITOR_DISPLAY->surface(), 0, 0, bb.PixelWidth(), bb.PixelHeight(), bb, 0,
                      0, velkin::gdi::kSrcCopy);
  EDITOR_DISPLAY->Refresh();
}

void frmMain::PickDrawingChannel(int32_t channel) {
  State.ContextChannel = channel;
  RefreshDrawing();
}

void frmMain::mnuDrawLightsForChannel_Click() {
  try {
    // Objects go to real channels only: a row below the last channel does not start the mode.
    const int32_t ctx = State.ContextChannel;
    if (ctx < 1 || ctx > current_file_->Channels()->GetBounds()) return;
    // The session is one edit for Undo. Without its own snapshot, Undo after drawing went back
    // past it to the edit before and the drawing was lost with that edit.
    if (!State.InDrawingMode) SaveUndo(true);
    DrawingMount& m = Drawing();
    if (!State.InDrawingMode) m.drawing_counted = current_file_->DrawObjects()->UndoData();
    m.tool_before_drawing = State.CurrentTool;
    State.RedrawBlocked = true;
    // Parked wholly off the picture: a cell as wide as the grid would still cross it.
    shpActiveCell->Move(-200, shpActiveCell->Top(), 100, shpActiveCell->Height());
    cmdTool.ForEach([](int32_t, forms::PictureBox& t) { t.set_Visible(false); });
    ShowTransport(*this, false);
    if (!State.InDrawingMode) m.history_shown.clear();
    for (int32_t i = 1; i <= 12; ++i) {
      if (!cmdHistory.Exists(i)) continue;
      if (!State.InDrawingMode && cmdHistory(i).Visible()) m.history_shown.push_back(i);
      cmdHistory(i).set_Visible(false);
    }
    m.ShowButtons(true);
    EDITOR_DISPLAY->Cls();
    RefreshDrawing();
    State.CurrentTool = vavoviruv::tool::kDrawLights;
    State.ToolMode = 0;
    State.DrawingStyle = style::kMiniLights;
    m.Highlight(0);
    State.InDrawingMode = true;
  } catch (const velkin::VelkinError& e) {
    modErrorHandler::ReportError(e.number(), e.source(), e.description());
  }
}

void frmMain::cmdDoneLines_Click() {
  try {
    DrawingMount& m = Drawing();
    ++State.EditCounter;  // the layout may have changed
    State.RedrawBlocked = false;
    cmdTool.ForEach([](int32_t i, forms::PictureBox& t) {
      if (i > 0) t.set_Visible(true);
    });
    ShowTransport(*this, true);
    for (int32_t i : m.history_shown) {
      if (cmdHistory.Exists(i)) cmdHistory(i).set_Visible(true);
    }
    m.ShowButtons(false);
    EDITOR_CHANNELBUTTONS->set_Enabled(true);
    // Through the palette, so the button shown red is the tool that paints.
    const int32_t before = m.tool_before_drawing;
    PaletteTools().ToolSelect(
        before == vavoviruv::tool::kDrawLights ? vavoviruv::tool::kNone : before, false);
    State.InDrawingMode = false;
    RefreshGrid(-1, false);
  } catch (const velkin::VelkinError& e) {
    modErrorHandler::ReportError(e.number(), e.source(), e.description());
  }
}

void frmMain::CountDrawingEdits() {
  if (!State.InDrawingMode || !current_file_) return;
  DrawingMount& m = Drawing();
  std::string now = current_file_->DrawObjects()->UndoData();
  if (now == m.drawing_counted) return;
  ++State.EditCounter;
  m.drawing_counted = std::move(now);
}

void frmMain::cmdClearLines_Click() {
  try {
    if (forms::MsgBox("This will delete all drawing for this channel.  Are you sure?",
                      forms::vbYesNo, "Delete drawing for channel") != forms::vbYes) {
      return;
    }
    const auto& channels = *current_file_->Channels();
    const int32_t ctx = State.ContextChannel;
    current_file_->DrawObjects()->RemoveGroup(channels.Network(ctx), channels.Device(ctx),
                                              channels.Channel(ctx));
    DrawChannelPreview(ctx, false);
    const Surface& bb = EDITOR_DISPLAY_BACKBUFFER->surface();
    velkin::gdi::BitBlt(EDITOR_DISPLAY->surface(), 0, 0, bb.PixelWidth(), bb.PixelHeight(), bb,
                        0, 0, velkin::gdi::kSrcCopy);
    EDITOR_DISPLAY->Refresh();
  } catch (const velkin::VelkinError& e) {
    modErrorHandler::ReportError(e.number(), e.source(), e.description());
  }
}

void frmMain::DrawingButton_Click(int32_t index) {
  const StyleButton& b = kButtons[index];
  const std::string name = b.name;
  if (name == "cmdDoneLines") return cmdDoneLines_Click();
  if (name == "cmdClearLines") return cmdClearLines_Click();
  DrawingMount& m = Drawing();
  // Leaving a chosen or dragged shape ends its edit (Resize/Move keeps it).
  const auto end_edit = [&] {
    if (State.DrawingStyle > vavoviruv::drawing::kHandleDragged) {
      LightTool().Editor().EndEdit();
      RefreshDrawing();
    }
  };
  if (name == "cmdImageBrightness") {
    end_edit();
    vavoviruv::frmImageBrightness dialog(
        *current_file_,
        [this] {
          ReloadPicture();
          mnuDrawLightsForChannel_Click();
        },
        this);
    if (brightness_dialog) {
      brightness_dialog(dialog);
    } else {
      dialog.Show(forms::vbModal, this);
    }
    mnuDrawLightsForChannel_Click();  // re-entering: the tool before it is now the drawing tool
    return;
  }
  if (b.style != vavoviruv::drawing::kResizeMove) end_edit();
  if (b.style == style::kLeapingArch) {
    vavoviruv::frmArch arch(State.ArchSegmentCount, State.ArchChannels,
                            *current_file_->Channels());
    if (arch_dialog) {
      arch_dialog(arch);
    } else {
      arch.Show(forms::vbModal, this);
    }
    DrawChannelPreview(State.ContextChannel, true);  // into the back buffer only
  }
  State.DrawingStyle = b.style;
  if (b.style >= style::kMiniLights && b.style <= style::kMiniTree) {
    State.CurrentTool = vavoviruv::tool::kDrawLights;
  }
  m.Highlight(index);
}
