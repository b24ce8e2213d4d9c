#include "platform/base/text_codec.h"

#include <gtest/gtest.h>

namespace velkin::text {
namespace {

TEST(TextCodec, EveryCp1252ByteRoundTripsThroughUtf8) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all)), all);
  EXPECT_EQ(Cp1252ToUtf8("\x80"), "\xE2\x82\xAC");  // euro sign
  EXPECT_EQ(Utf8ToCp1252("\xE4\xB8\xAD"), "?");     // not in the code page
}

TEST(TextCodec, Utf16RoundTripAndMalformedInput) {
  const std::string s = "a\xC3\xA9\xF0\x9F\x8E\x84";  // a, e-acute, a surrogate pair
  const std::u16string w = Utf8ToUtf16(s);
  ASSERT_EQ(w.size(), 4u);
  EXPECT_EQ(Utf16ToUtf8(w), s);
  EXPECT_EQ(Utf8ToUtf16("\xFF\xC3"), std::u16string(u"\uFFFD\uFFFD"));
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

TEST(TextCodec, IgnoreCaseIsAsciiOnly) {
  EXPECT_TRUE(EqualsIgnoreCase("FileVersion", "fileversion"));
  EXPECT_FALSE(EqualsIgnoreCase("abc", "abd"));
  EXPECT_FALSE(EqualsIgnoreCase("abc", "ab"));
}

}  // namespace
}  // namespace velkin::text
