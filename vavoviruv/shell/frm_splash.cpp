/*
 * Builds a borderless window with a drawn logo and a text line, which doubles as a picture store.
 * The constructor creates the controls, the swatches and the icons, so Icon works as soon as the
 * form exists. The swatches get their patterns only when PaintSwatches is called, and LayOut sets
 * the final size and screen position.
 */
#include "vavoviruv/shell/frm_splash.h"

#include "platform/forms/message_pump.h"
#include "platform/forms/units.h"
#include "vavoviruv/shell/start_up.h"

namespace forms = velkin::forms;
using velkin::gdi::ScaleMode;

namespace {

constexpr int32_t kLogoWidthPx = 480;
constexpr int32_t kLogoHeightPx = 270;
constexpr int32_t kYellow = 0x00FFFF;

std::unique_ptr<forms::PictureBox> Swatch(QWidget* parent, int32_t top) {
  auto p = std::make_unique<forms::PictureBox>(parent, 0);
  p->set_BackColor(0);
  p->surface().set_scale_mode(ScaleMode::kPixels);
  p->surface().set_AutoRedraw(true);
  // Below the logo, where the window does not reach.
  p->Move(0, top, 500 * forms::TwipsPerPixelX(), 20 * forms::TwipsPerPixelY());
  return p;
}

}  // namespace

frmSplash::frmSplash() {
  set_BorderStyle(forms::vbBSNone);
  set_ShowInTaskbar(false);
  QWidget* w = widget();
  pbxLogo = std::make_unique<forms::PictureBox>(w, 0);
  pbxLogo->Move(30, 30, kLogoWidthPx * forms::kTwipsPerPixel,
                kLogoHeightPx * forms::kTwipsPerPixel);
  pbxLogo->set_Picture(vavoviruv::shell::DrawLogo(kLogoWidthPx, kLogoHeightPx));
  lblBuildVersion =
      std::make_unique<forms::Label>(w, "Velkin Application Is Starting; Please Wait.");
  lblBuildVersion->set_Alignment(forms::vbCenter);
  lblBuildVersion->set_BackStyle(0);
  lblBuildVersion->set_ForeColor(kYellow);
  lblBuildVersion->set_Font("Sans Serif", 9, true);
  lblBuildVersion->Move(0, 0, pbxLogo->Width(), 330);
  // The label overlaps the logo, so it must be stacked above it to be seen.
  lblBuildVersion->widget()->raise();
  const int32_t below = 100000;
  pbxTwinkle = Swatch(w, below);
  // At 15 twips a pixel a swatch is 300 twips high, so steps of 400 keep them from overlapping.
  pbxShimmer = Swatch(w, below + 400);
  pbxSolid = Swatch(w, below + 800);
  pbxRandomShimmer = Swatch(w, below + 1200);
  pbxRandomTwinkle = Swatch(w, below + 1600);
  pbxEmpty = Swatch(w, below + 2000);
  for (int32_t i = 0; i < vavoviruv::shell::kIconCount; ++i) {
    icons_[static_cast<size_t>(i)] = vavoviruv::shell::DrawIcon(i);
  }
}

frmSplash::~frmSplash() = default;

void frmSplash::Form_Load() { forms::DoEvents(); }

velkin::gdi::PicturePtr frmSplash::Icon(int32_t index) const {
  // The index is cast to unsigned below, where -1 would become a huge subscript.
  if (index < 0 || index >= vavoviruv::shell::kIconCount) return nullptr;
  return icons_[static_cast<size_t>(index)];
}

void frmSplash::LayOut(int32_t screen_width, int32_t screen_height) {
  // Leaves a margin of 30 twips on each side, matching the logo's position of 30, 30.
  const int32_t width = pbxLogo->Width() + 60;
  const int32_t height = pbxLogo->Height() + 60;
  pbxLogo->Move(30, 30, pbxLogo->Width(), pbxLogo->Height());
  // The version line sits on the logo's bottom edge.
  lblBuildVersion->Move(0, pbxLogo->Height() - lblBuildVersion->Height(), width,
                        lblBuildVersion->Height());
  // A window 7260 twips wide on a screen of 15360 gets its left edge at 7680 - 3630 = 4050.
  Move(screen_width / 2 - width / 2, screen_height / 2 - height / 2, width, height);
}

void frmSplash::PaintSwatches(const std::function<double()>& rnd) {
  // The surfaces are passed by position, so their order matters. pbxEmpty is left out of both the
  // painting and the refresh, and so keeps its plain background.
  modMain::PaintSwatches({pbxTwinkle->surface(), pbxShimmer->surface(), pbxSolid->surface(),
                          pbxRandomShimmer->surface(), pbxRandomTwinkle->surface()},
                         rnd);
  for (auto* p : {pbxTwinkle.get(), pbxShimmer.get(), pbxSolid.get(), pbxRandomShimmer.get(),
                  pbxRandomTwinkle.get()}) {
    p->Refresh();
  }
}
