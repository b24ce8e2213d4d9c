/*
 * Pins the numeric values of the event command and device type constants, and checks through
 * tables of inputs and expected results the helper functions that classify or convert those codes.
 */
#include <gtest/gtest.h>

#include "data_model/device_type.h"
#include "data_model/event_command.h"

namespace {
namespace cmd = VelkinData3::EventCommand;
namespace type = VelkinData3::DeviceType;

// These codes are stored in sequence files and sent to the servers: they never change.
TEST(EventCommand, CodesAreThoseOfStoredFiles) {
  EXPECT_EQ(cmd::kSetIntensity, 33);
  EXPECT_EQ(cmd::kFade, 34);
  EXPECT_EQ(cmd::kTwinkle, 36);
  EXPECT_EQ(cmd::kShimmer, 37);
  EXPECT_EQ(cmd::kRgb, 38);
  // The short forms lie 10000 away from a plain code, on the side of its sign: 34 gives 10034, and
  // -34 gives -10034.
  EXPECT_EQ(cmd::kShortFade, 10034);
  EXPECT_EQ(cmd::kComponentShortFade, -10034);
  EXPECT_EQ(cmd::kHold, -33);
  EXPECT_EQ(cmd::kBlackRefresh, -40);
  EXPECT_EQ(cmd::kHighSetIntensity, 23);
  EXPECT_EQ(cmd::kHighShimmer, 27);
}

// The range depends on the sign: 10033 loses its offset and becomes 33, while -10033 comes back
// unchanged although -10034 becomes -34.
TEST(EventCommand, WithoutShortFadeTakesOnlyTheOffsetCodes) {
  const struct {
    int32_t in, out;
  } cases[] = {
      {10033, 33}, {10034, 34}, {10038, 38}, {-10034, -34},  // offset forms
      {10032, 10032}, {10039, 10039}, {-10033, -10033},       // just outside the range
      {33, 33}, {-40, -40}, {0, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(cmd::WithoutShortFade(c.in), c.out) << c.in;
}

TEST(DeviceType, CodesAndFamilies) {
  const struct {
    int32_t type;
    // Written as a literal beside the named constant, so renumbering a constant fails here even if
    // the helpers still agree with it.
    int32_t code;
    bool colour;
    int32_t channels;
  } cases[] = {
      {type::kAllOptions, -1, false, 16},   {type::kGenericLor1, 1, false, 16},
      {type::kKestroPl8Pre113, 2, false, 8}, {type::kKestroQb16Pre113, 4, false, 16},
      {type::kKestroPl8, 5, false, 8},       {type::kKestroQb16, 7, false, 16},
      {type::kLorCtb08, 9, false, 8},        {type::kLorCmb16, 10, false, 16},
      {type::kEmberlet, 11, true, 16},       {type::kRgbChannel, 12, true, 16},
      {type::kHsv, 13, false, 16},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.type, c.code);
    // True for codes 11 and 12 only among these rows; 13 is expected to be false.
    EXPECT_EQ(type::IsColour(c.type), c.colour) << c.code;
    // Codes 2, 5 and 9 give 8 channels; the other rows, -1 included, give 16.
    EXPECT_EQ(type::ChannelsPerDevice(c.type), c.channels) << c.code;
  }
}

}  // namespace
