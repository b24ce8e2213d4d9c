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

// Stored 8-bit fields: Windows-1252 where it holds the text (the bytes the original program
// writes), else UTF-8; every valid UTF-8 text reads back byte for byte.
TEST(TextCodec, StoredTextIsWindows1252WhereItCanBeAndReadsBackExactly) {
  struct Case {
    const char* text;
    const char* stored;
  } cases[] = {
      {"plain /music/song.wav", "plain /music/song.wav"},
      {"Zoë à Zürich", "Zo\xEB \xE0 Z\xFCrich"},
      {"5 € “quoted”", "5 \x80 \x93quoted\x94"},
      {"\xC2\x81", "\x81"},  // kept as its undefined byte
      {"Święta", "Święta"},  // Polish: not in 1252
      {"Ель ★", "Ель ★"},    // Cyrillic
      {"雪の夜", "雪の夜"},  // CJK
      {"🎄", "🎄"},            // outside the 16-bit plane
      {"Ã©tÃ©", "Ã©tÃ©"},    // its 1252 bytes would read as "été"
      {"/home/ana/Музыка/Noël.wav", "/home/ana/Музыка/Noël.wav"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto stored = EncodeStoredText(c.text);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(*stored, c.stored);
    EXPECT_EQ(DecodeStoredText(*stored), c.text);
  }
  // Fields of older files: Windows-1252, also where a byte is undefined in it.
  EXPECT_EQ(DecodeStoredText("No\xEBl \x81"), "Noël \xC2\x81");
  EXPECT_EQ(DecodeStoredText("\xC3\xA9t\xE9"), "Ã©té");  // not UTF-8 as a whole
  // Bytes that are not UTF-8 text cannot come back as they are.
  for (const char* bad : {"No\xEBl.wav", "\xC3", "\xED\xA0\x80", "\xC0\xAF", "\xF4\x90\x80\x80"}) {
    EXPECT_FALSE(IsValidUtf8(bad)) << bad;
    EXPECT_FALSE(EncodeStoredText(bad).has_value()) << bad;
  }
  EXPECT_TRUE(IsValidUtf8("\xEF\xBF\xBD"));  // U+FFFD itself
}

TEST(TextCodec, CutsFallBetweenCharacters) {
  const std::string s = "aé★🎄";  // 1 + 2 + 3 + 4 bytes
  EXPECT_EQ(Utf8Length(s), 4u);
  EXPECT_EQ(Utf8Length("a\xFF"
                       "b"),
            3u);  // a malformed byte counts as one
  struct Prefix {
    size_t max_bytes;
    const char* kept;
  } prefixes[] = {{0, ""},    {1, "a"},   {2, "a"},     {3, "aé"},   {5, "aé"},
                  {6, "aé★"}, {9, "aé★"}, {10, "aé★🎄"}, {99, "aé★🎄"}};
  for (const Prefix& p : prefixes) EXPECT_EQ(Utf8Prefix(s, p.max_bytes), p.kept) << p.max_bytes;
  EXPECT_EQ(DropLastChars(s, 0), s);
  EXPECT_EQ(DropLastChars(s, 1), "aé★");
  EXPECT_EQ(DropLastChars(s, 3), "a");
  EXPECT_EQ(DropLastChars(s, 9), "");
  EXPECT_EQ(DropLastChars("ab\x82", 1), "ab");  // a stray byte goes alone
}

TEST(TextCodec, IgnoreCaseIsAsciiOnly) {
  EXPECT_TRUE(EqualsIgnoreCase("FileVersion", "fileversion"));
  EXPECT_FALSE(EqualsIgnoreCase("abc", "abd"));
  EXPECT_FALSE(EqualsIgnoreCase("abc", "ab"));
}

}  // namespace
}  // namespace velkin::text
