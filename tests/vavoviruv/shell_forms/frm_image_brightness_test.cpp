// The brightness dialog: only a release of the slider stores and redraws.

#include "vavoviruv/shell_forms/frm_image_brightness.h"

#include <gtest/gtest.h>

namespace vavoviruv {
namespace {

TEST(ImageBrightness, ReleaseStoresAndRedrawsADragAloneChangesNothing) {
  VelkinData3::File file;
  file.ImageBrightness = 70;
  int redraws = 0;
  frmImageBrightness dialog(file, [&] { ++redraws; });
  dialog.Load();
  EXPECT_EQ(dialog.sldImageBrightness.Value(), 70);
  EXPECT_EQ(dialog.sldImageBrightness.Max(), 100);
  EXPECT_EQ(dialog.sldImageBrightness.TickFrequency(), 5);

  dialog.sldImageBrightness.set_Value(0);  // dragged, not yet released
  EXPECT_EQ(file.ImageBrightness, 70);
  EXPECT_EQ(redraws, 0);

  dialog.sldImageBrightness.Release.Raise();
  EXPECT_EQ(file.ImageBrightness, 0);
  EXPECT_EQ(redraws, 1);
  dialog.cmdDone_Click();
  EXPECT_FALSE(dialog.Loaded());
}

}  // namespace
}  // namespace vavoviruv
