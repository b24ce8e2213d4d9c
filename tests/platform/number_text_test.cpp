/*
 * Checks that numbers are written and parsed with a decimal point whatever the process locale
 * says. Both tests run under a locale with a decimal comma, where the C library's own formatting
 * gives different text. The first goes from value to text and back, the second covers which texts
 * are accepted or refused.
 */
#include "platform/base/number_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>

#include "tests/support/comma_locale.h"

namespace velkin::text {
namespace {

TEST(NumberText, SameTextUnderACommaDecimalLocale) {
  velkin::test::CommaDecimalLocale comma;
  ASSERT_TRUE(comma.active());
  char native[32];
  std::snprintf(native, sizeof native, "%.15g", 1.5);
  ASSERT_STREQ(native, "1,5") << "the locale does not use a comma: the test shows nothing";

  struct Case {
    double value;
    const char* text;
  } cases[] = {{1.5, "1.5"},   {-2.042, "-2.042"}, {0.1, "0.1"},  {1e21, "1e+21"},
               {2, "2"},       {0.333333333333333, "0.333333333333333"},  {123456789.25, "123456789.25"}};
  for (const Case& c : cases) {
    EXPECT_EQ(FormatDouble(c.value), c.text);
    double back = 0;
    ASSERT_TRUE(ParseDouble(c.text, back)) << c.text;
    EXPECT_DOUBLE_EQ(back, c.value) << c.text;
  }
  // The default stops at 15 significant digits, as with 0.1 above; asking for 17 shows the digits
  // where the stored double departs from one third.
  EXPECT_EQ(FormatDouble(1.0 / 3), "0.333333333333333");
  EXPECT_EQ(FormatDouble(1.0 / 3, 17), "0.33333333333333331");
}

TEST(NumberText, ParseTakesWholeNumbersOnly) {
  velkin::test::CommaDecimalLocale comma;
  struct Case {
    const char* text;
    bool ok;
    double value;
  } cases[] = {{" 1.5\t", true, 1.5}, {"+7", true, 7},     {"-.5", true, -0.5},
               {"5.", true, 5},       {"1e3", true, 1000},  {"1,5", false, 0},
               {"", false, 0},        {"  ", false, 0},     {"inf", false, 0},
               {"nan", false, 0},     {"-inf", false, 0},   {"0x10", false, 0},
               {"1.5x", false, 0},    {"+-1", false, 0},    {"1e999", false, 0},
               {"- 1", false, 0}};
  for (const Case& c : cases) {
    // -99 is not an expected value of any case, so a write made despite a refusal would show.
    double v = -99;
    EXPECT_EQ(ParseDouble(c.text, v), c.ok) << '"' << c.text << '"';
    // A refused text leaves the output alone.
    EXPECT_DOUBLE_EQ(v, c.ok ? c.value : -99) << c.text;
  }
}

}  // namespace
}  // namespace velkin::text
