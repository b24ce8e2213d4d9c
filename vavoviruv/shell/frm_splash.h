#pragma once

// The splash window: the logo and the version line while the editor starts. Hidden afterwards,
// it stays loaded as the store of shared pictures: the icons and the five effect swatches.

#include <array>
#include <functional>
#include <memory>

#include "platform/forms/form.h"
#include "platform/forms/label.h"
#include "platform/forms/picture_box.h"
#include "vavoviruv/shell/icon_art.h"

class frmSplash : public velkin::forms::Form {
 public:
  frmSplash();
  ~frmSplash() override;

  std::unique_ptr<velkin::forms::PictureBox> pbxLogo;
  std::unique_ptr<velkin::forms::Label> lblBuildVersion;
  // Effect swatches, 500 x 20 pixels, outside the visible part of the window.
  std::unique_ptr<velkin::forms::PictureBox> pbxTwinkle, pbxShimmer, pbxSolid, pbxRandomShimmer,
      pbxRandomTwinkle;
  std::unique_ptr<velkin::forms::PictureBox> pbxEmpty;

  // pbxIcons(index); null outside 0..45.
  velkin::gdi::PicturePtr Icon(int32_t index) const;

  // Sizes the window around the logo and centres it on a screen of that size (twips).
  void LayOut(int32_t screen_width, int32_t screen_height);
  // Paints the swatches with `rnd` giving numbers in [0, 1).
  void PaintSwatches(const std::function<double()>& rnd);

 protected:
  void Form_Load() override;

 private:
  std::array<velkin::gdi::PicturePtr, vavoviruv::shell::kIconCount> icons_;
};
