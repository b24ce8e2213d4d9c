// frmMain: the audio strip as its mouse handlers see it: the document's media, the video
// preview, the readout timer and the audio view's drawing and notes.

#include <QWidget>
#include <memory>

#include "platform/forms/mouse_pointer.h"
#include "platform/forms/units.h"
#include "platform/forms/window_helpers.h"
#include "vavoviruv/common/mod_parameters.h"
#include "vavoviruv/document/frm_main.h"
#include "vavoviruv/editing/audio_strip_mouse.h"
#include "vavoviruv/media/viewer.h"

namespace forms = velkin::forms;

// Answers the audio strip's mouse handlers from the window's state at the moment of each call,
// keeping nothing but the window reference. The audio view is fetched anew every time because it
// can be absent, and each method that needs it then has a neutral result or does nothing. One
// instance is made on first use and held by the window.
class frmMain::StripMount final : public vavoviruv::AudioStripHost {
 public:
  explicit StripMount(frmMain& w) : w_(w) {}

  std::string MediaFile() override { return w_.CurrentFile() ? w_.CurrentFile()->AVFile : ""; }
  bool PreviewFromTimeline() override {
    return modParameters::Params().EnablePreviewFromTimeline;
  }
  vavoviruv::VideoFrames* Video() override { return w_.video_frames; }
  // The song plays only during playback.
  bool MediaRunning() override { return w_.State.PlayState != 0; }
  void ArmNoteReadout() override { w_.tmrUpdateNoteData.set_Enabled(true); }
  velkin::gdi::Surface* StripDrawing() override {
    auto* view = w_.AudioView();
    return view ? &view->Drawing().surface() : nullptr;
  }
  vavoviruv::TwipsPoint StripPointer() override {
    auto* view = w_.AudioView();
    if (!view) return {};
    QWidget* drawing = view->Drawing().widget();
    const QPoint p = drawing->mapFromGlobal(forms::CursorPos());
    // Position relative to the drawing, turned from pixels to twips: at 15 twips per pixel, (10,
    // 4) gives (150, 60). Outside the drawing it is still reported, negative to the left or above,
    // so the last field tells whether the pointer is inside.
    return {p.x() * forms::TwipsPerPixelX(), p.y() * forms::TwipsPerPixelY(),
            drawing->rect().contains(p)};
  }
  void SetStripCrosshair() override {
    if (auto* view = w_.AudioView()) forms::ApplyMousePointer(view->Drawing().widget(), 2);
  }
  int32_t TwipsPerPixelY() override { return forms::TwipsPerPixelY(); }
  int32_t NotesUbound() override {
    auto* view = w_.AudioView();
    // An upper bound, so -1 stands for no notes: 0 would mean one.
    return view ? view->NotesUbound() : -1;
  }
  std::string NoteName(int32_t index) override {
    auto* view = w_.AudioView();
    return view ? view->NoteName(index) : std::string();
  }

 private:
  frmMain& w_;
};

vavoviruv::AudioStripHost& frmMain::StripHost() {
  if (!strip_mount_) strip_mount_ = std::make_shared<StripMount>(*this);
  return *strip_mount_;
}
