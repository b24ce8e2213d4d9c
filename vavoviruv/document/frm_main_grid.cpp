// frmMain: the grid view on the window's pictures.

#include <memory>

#include "platform/forms/dialog_service.h"
#include "vavoviruv/common/mod_error_handler.h"
#include "vavoviruv/document/frm_main.h"
#include "vavoviruv/grid_view/grid_view.h"
#include "vavoviruv/media/viewer.h"

using velkin::gdi::Surface;

// The window as the grid view's host, with the scratch picture of two-colour cells.
class frmMain::GridMount final : public vavoviruv::GridViewHost {
 public:
  explicit GridMount(frmMain& w)
      : w_(w),
        negative_(500, 20),
        view_(*this, w.State,
              {w.EDITOR_DISPLAY->surface(), w.EDITOR_DISPLAY_BACKBUFFER->surface(),
               w.EDITOR_TIMELINE->surface(), w.EDITOR_TIMELINE_BACKBUFFER->surface(),
               w.EDITOR_CHANNELBUTTONS->surface(), w.EDITOR_CHANNELBUTTONS_BACKBUFFER->surface(),
               w.EDITOR_WAVEFORM->surface(), negative_}) {
    negative_.set_scale_mode(velkin::gdi::ScaleMode::kPixels);
    // Without the splash window's swatches every effect shows as solid colour.
    solid_.set_scale_mode(velkin::gdi::ScaleMode::kPixels);
    solid_.set_BackColor(0xFFFFFF);
    empty_.set_scale_mode(velkin::gdi::ScaleMode::kPixels);
    empty_.set_BackColor(0);
  }

  vavoviruv::GridView& View() { return view_; }

  VelkinData3::File* CurrentFile() override { return w_.current_file_.get(); }
  vavoviruv::EffectSwatches Swatches() override {
    if (w_.startup_.swatches) return w_.startup_.swatches();
    return {&solid_, &solid_, &solid_, &solid_, &solid_, &empty_};
  }
  // The audio view redraws the song; before it is mounted the strip is a plain black picture on
  // which the grid draws its ticks, snap lines and legend.
  void ShowWaveform(int32_t start, int32_t span) override {
    if (vavoviruv::Viewer* view = w_.AudioView()) {
      view->ShowWaveform(start, span);
    } else if (Surface* z = AudioDrawing()) {
      z->Cls();
    }
  }
  Surface* AudioDrawing() override {
    if (vavoviruv::Viewer* view = w_.AudioView()) return &view->Drawing().surface();
    auto* strip = dynamic_cast<velkin::forms::PictureBox*>(w_.WAVSpy.get());
    return strip ? &strip->surface() : nullptr;
  }
  int32_t AudioViewWidth() override { return w_.WAVSpy->Width(); }
  int32_t AudioViewHeight() override { return w_.WAVSpy->Height(); }
  bool MediaRunning() override { return false; }  // no media graph runs yet
  // The snap point at or left of the sample (the first when none is), or the one after it.
  int32_t SnapX(int32_t sample, bool snap_right) override {
    const auto& timeline = *w_.current_file_->Timeline();
    int32_t i = timeline.FindLeft(sample);
    if (i < 0) i = 0;
    if (snap_right) i = std::min(i + 1, timeline.GetBounds());
    return i < 0 || i > timeline.GetBounds() ? -1 : timeline.SampleNumber(i);
  }
  void MsgBox(std::string_view prompt) override {
    velkin::forms::MsgBox(prompt, velkin::forms::vbOKOnly);
  }
  void ReportError(int32_t number, std::string_view source,
                   std::string_view description) override {
    modErrorHandler::ReportError(number, source, description);
  }
  void GridPictureRedrawn() override { w_.ForgetTimeCursor(); }

 private:
  frmMain& w_;
  Surface negative_;
  Surface solid_{500, 20};
  Surface empty_{500, 20};
  vavoviruv::GridView view_;
};

vavoviruv::GridPainter& frmMain::Grid() {
  if (!grid_mount_) grid_mount_ = std::make_shared<GridMount>(*this);
  return grid_mount_->View();
}

void frmMain::RefreshGrid(int32_t generate_x, bool no_refresh_wav) {
  Grid().RefreshGrid(generate_x, no_refresh_wav);
  if (Surface* z = grid_mount_->AudioDrawing()) z->Refresh();
}

void frmMain::RefreshChannelButtons(bool back_buffer_only) {
  Grid().RefreshChannelButtons(back_buffer_only);
}

void frmMain::AudioOverlay() {
  Grid();
  grid_mount_->View().AudioOverlay();
}

int32_t frmMain::ChannelRowHeight() { return Grid().ChannelRowHeight(); }

int32_t frmMain::ChannelRowTop(int32_t row) { return Grid().ChannelRowTop(row); }
