#include "vavoviruv/editing/audio_strip_mouse.h"

#include <gtest/gtest.h>

#include "tests/vavoviruv/editing/editing_fakes.h"

namespace vavoviruv {
namespace {

// A strip of 15000 x 975 twips over 705600 samples from 0.
class StripTest : public ::testing::Test {
 protected:
  StripTest() { s.ViewSpan = 705600; }
  EditorState s;
  testing::FakeEditor f;
  AudioStripMouse strip{s, {f, f, f}};
};

TEST_F(StripTest, ClickSetsTheMarkerAndDragChoosesARange) {
  strip.MouseDown(1, 7500, 500, 15000, 975);
  strip.MouseUp(1);
  EXPECT_EQ(s.PlayStartMarker, 352800);
  EXPECT_FALSE(s.PlayRange.Active);

  // Press at 100000, drag to 80000 then 90000: the range runs from the earlier to the later.
  const auto x_of = [](double sample) { return sample / 705600 * 15000; };
  s.GridSelection.Active = true;
  strip.MouseDown(1, x_of(100000), 500, 15000, 975);
  EXPECT_FALSE(s.GridSelection.Active);
  strip.MouseMove(1, x_of(80000), 15000);
  strip.MouseMove(1, x_of(90000), 15000);
  strip.MouseUp(1);
  EXPECT_TRUE(s.PlayRange.Active);
  EXPECT_EQ(s.PlayRange.StartSample, 90000);
  EXPECT_EQ(s.PlayRange.EndSample, 100000);
  EXPECT_EQ(s.PlayStartMarker, 0);

  strip.MouseDown(2, 100, 500, 15000, 975);
  EXPECT_FALSE(s.PlayRange.Active);
  EXPECT_EQ(s.PlayStartMarker, 0);
}

TEST_F(StripTest, OptionsAreaOnlyWhileStoppedAndTheNextDragStillWorks) {
  s.PlayState = 1;
  strip.MouseDown(1, 14000, 500, 15000, 975);
  EXPECT_FALSE(f.Logged("AudioView"));
  EXPECT_EQ(s.PlayStartMarker, strip.SampleAt(14000, 15000)) << "a plain press while playing";

  s.PlayState = 0;
  strip.MouseDown(1, 14000, 500, 15000, 975);
  EXPECT_TRUE(f.Logged("AudioView"));
  strip.MouseUp(1);
  strip.MouseDown(1, 1000, 500, 15000, 975);
  strip.MouseMove(1, 3000, 15000);
  EXPECT_TRUE(s.PlayRange.Active) << "the drag after the options dialog is not swallowed";
}

}  // namespace
}  // namespace vavoviruv
