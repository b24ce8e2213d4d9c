/*
 * Tables of inputs and results fix how the importers turn text and percentages into numbers.
 * ParseDecimal reads the text, ParseLong must agree with it after rounding, and AttributeLong is
 * checked for the same rounding on XML attributes. Unreadable or oversized input raises
 * VelkinError, except in the clamped percent conversion, which limits it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <string>

#include "importers/shared/intensity.h"
#include "importers/shared/xml_values.h"
#include "platform/base/vb_math.h"
#include "platform/base/velkin_error.h"

namespace velkin::importers {
namespace {

// The results lie on a line from 240 at 0 percent to 1 at 100 percent, 2.39 per percent. So 50
// gives 120.5, rounded to the even 120, and 150 gives -118.5, rounded to -118.
TEST(PercentToIntensity, RoundsHalvesToEvenWithoutLimit) {
  const struct {
    double percent;
    int32_t intensity;
  } cases[] = {{0, 240}, {100, 1},  {50, 120},   {25, 180},
               {75, 61}, {10, 216}, {150, -118}, {-20, 288}};
  for (const auto& c : cases) EXPECT_EQ(PercentToIntensity(c.percent), c.intensity) << c.percent;
  EXPECT_THROW(PercentToIntensity(1e12), VelkinError);
}

TEST(PercentToIntensity, ClampedFormStaysInsideOneTo240) {
  const struct {
    double percent;
    int32_t intensity;
  } cases[] = {{0, 240}, {100, 1}, {50, 120}, {150, 1}, {-20, 240}, {1e12, 1}, {-1e300, 240}};
  // Here 1e12 gives 1 where the plain form throws, so the limit must apply before the conversion
  // to an integer.
  for (const auto& c : cases) {
    EXPECT_EQ(PercentToClampedIntensity(c.percent), c.intensity) << c.percent;
  }
  // Within 0..100 nothing is clamped, whole or not, so both forms agree.
  for (int tenths = 0; tenths <= 1000; ++tenths) {
    // Dividing a whole counter avoids the error that adding 0.1 again and again would build up.
    const double percent = tenths / 10.0;
    EXPECT_EQ(PercentToClampedIntensity(percent), PercentToIntensity(percent)) << percent;
  }
}

TEST(ParseDecimal, ReadsCLocaleDecimalsOnly) {
  const struct {
    const char* text;
    double value;
  } good[] = {{"50", 50}, {" 12.5 ", 12.5}, {"+7", 7},        {"-3", -3},      {".5", 0.5},
              {"5.", 5},  {"1e2", 100},     {"\t42\r\n", 42}, {"-0.25", -0.25},
              // Whole numbers on both sides of the 15 digits read without a floating parse.
              {"007", 7}, {"999999999999999", 999999999999999.0},
              {"12345678901234567", 12345678901234567.0}, {"-2147483648", -2147483648.0}};
  for (const auto& c : good) EXPECT_DOUBLE_EQ(ParseDecimal(c.text), c.value) << c.text;
  // The sign bit is tested because -0.0 compares equal to 0.0.
  EXPECT_TRUE(std::signbit(ParseDecimal("-0")));

  const char* bad[] = {"",    "  ", "abc", "0x10", "&H10", "1,5", "inf",
                       "nan", "1e", "--1", "1 2",  ".",    "e5",  "12%"};
  for (const char* text : bad) EXPECT_THROW(ParseDecimal(text), VelkinError) << text;
  // Well formed, but beyond the largest double, about 1.8e308.
  EXPECT_THROW(ParseDecimal("1e400"), VelkinError);
}

// ParseLong reads plain digits itself; every text must give what the general reading gives,
// the same number or the same failure.
TEST(ParseLong, MatchesTheDecimalReadingRounded) {
  // Several texts sit at the int32_t limits: 2147483647 fits and 2147483648 does not, while
  // 4294967296 would become 0 if it wrapped at 32 bits.
  const char* texts[] = {"0",          "7",          "007",         "123456789",  "999999999",
                         "1234567890", "2147483647", "2147483648",  "0000000012", "-5",
                         "+5",         " 5",         "5 ",          "2.5",        "3.5",
                         "-2.5",       "1e3",        "99999999999", "",           "x",
                         "5x",         "-",          "4294967296",  "-2147483648"};
  for (const char* text : texts) {
    int32_t expected = 0;
    bool fails = false;
    try {
      // The slower route supplies the expected result, so no separate list of answers is needed.
      expected = vb::CLng(ParseDecimal(text));
    } catch (const VelkinError&) {
      fails = true;
    }
    if (fails) {
      EXPECT_THROW(ParseLong(text), VelkinError) << text;
    } else {
      EXPECT_EQ(ParseLong(text), expected) << text;
    }
  }
}

TEST(AttributeLong, RoundsHalvesToEvenAndFailsOnMissingOrHuge) {
  pugi::xml_document doc;
  ASSERT_TRUE(
      doc.load_string(R"(<e a="2.5" b="3.5" c="-2.5" big="3000000000" word="ten" empty=""/>)"));
  const pugi::xml_node e = doc.first_child();
  EXPECT_EQ(AttributeLong(e, "a"), 2);
  EXPECT_EQ(AttributeLong(e, "b"), 4);
  EXPECT_EQ(AttributeLong(e, "c"), -2);
  for (const char* name : {"big", "word", "empty", "missing"}) {
    EXPECT_THROW(AttributeLong(e, name), VelkinError) << name;
  }
  // An empty attribute counts as present although AttributeLong cannot read it, and the null node
  // below simply has no attributes.
  EXPECT_TRUE(HasAttribute(e, "empty"));
  EXPECT_FALSE(HasAttribute(e, "A"));  // names match letter case
  EXPECT_FALSE(HasAttribute(pugi::xml_node(), "a"));
}

}  // namespace
}  // namespace velkin::importers
