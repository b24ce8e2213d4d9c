/*
 * Tests the parts of the socket code that need no socket: error texts, the conversion between
 * typed values and bytes, and the cutting of received bytes into lines. Values are encoded
 * little-endian for sending and rebuilt from bytes according to the type asked for. Line cutting
 * works on a buffer the caller keeps: complete lines are taken out of it and the unfinished tail
 * stays for the next call.
 */
#include <gtest/gtest.h>

#include "transport/sock_errors.h"
#include "transport/sock_value.h"
#include "transport/text_lines.h"

namespace velkin::transport {
namespace {

using Bytes = std::vector<uint8_t>;

// Different numbers may share a text, as 10102 and 10110 do. An unknown number, 0 included, gives
// an empty text and no error.
TEST(SockErrors, TableTextsAndUnknownNumbers) {
  EXPECT_EQ(ErrorDescription(10048), "Address already in use.");
  EXPECT_EQ(ErrorDescription(40020), "Invalid operation at current state.");
  EXPECT_EQ(ErrorDescription(40014),
            "The argument passed to a function was not in the correct format or in the specified "
            "range.");
  EXPECT_EQ(ErrorDescription(6), "Specified event object handle is invalid.");
  EXPECT_EQ(ErrorDescription(11031), "Reserved policy QOS element type.");
  EXPECT_EQ(ErrorDescription(10102), ErrorDescription(10110));
  EXPECT_EQ(ErrorDescription(12345), "");
  EXPECT_EQ(ErrorDescription(0), "");
}

TEST(SockValue, SendBytesPerType) {
  struct Case {
    SockValue value;
    Bytes bytes;
  };
  // True is the 16-bit value -1, hence two 0xFF bytes. Text goes out in one byte per character, so
  // the two UTF-8 bytes C3 A9 become E9. An array of texts gets the separator between its items
  // and none after the last.
  const Case cases[] = {
      {SockValue::Bool(true), {0xFF, 0xFF}},
      {SockValue::Bool(false), {0x00, 0x00}},
      {SockValue::Int16(1), {0x01, 0x00}},
      {SockValue::Int32(-2), {0xFE, 0xFF, 0xFF, 0xFF}},
      {SockValue::Byte(0x7F), {0x7F}},
      {SockValue::Double(1.0), {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
      {SockValue::Text("caf\xC3\xA9"), {'c', 'a', 'f', 0xE9}},  // ANSI is Windows-1252
      {SockValue::TextArray({"a", "b", "c"}), {'a', '\r', '\n', 'b', '\r', '\n', 'c'}},
      {SockValue::Bytes({0, 1, 2}), {0, 1, 2}},
      {SockValue::Bytes({}), {}},
  };
  for (const auto& c : cases) {
    const auto got = EncodeForSend(c.value, "\r\n");
    ASSERT_TRUE(got.has_value()) << c.value.type();
    EXPECT_EQ(*got, c.bytes) << c.value.type();
  }
  // No value at all means the type cannot be sent. That differs from the empty byte array above,
  // which encodes to zero bytes.
  EXPECT_FALSE(EncodeForSend(SockValue(), "\r\n").has_value());
  EXPECT_FALSE(EncodeForSend(SockValue::NumericArray(9, {}), "\r\n").has_value());
}

TEST(SockValue, ReceivedBytesFillArraysAndScalars) {
  const Bytes five = {1, 2, 3, 4, 5};
  // Two 32-bit elements: the second holds the fifth byte in its low byte.
  const SockValue arr = DecodeReceived(vt::kArray + vt::kInt32, five, 5);
  EXPECT_EQ(arr.raw(), Bytes({1, 2, 3, 4, 5, 0, 0, 0}));
  // Two bytes for a four-byte number: they fill the low end and the rest is zero, giving 0x0201.
  const SockValue i32 = DecodeReceived(vt::kInt32, Bytes{0x01, 0x02}, 2);
  EXPECT_EQ(i32.AsInt32(), 0x0201);
  const SockValue bytes = DecodeReceived(vt::kByteArray, five, 5);
  EXPECT_EQ(bytes.raw(), five);
  const SockValue lines = DecodeReceived(vt::kTextArray, Bytes{'a', '\n', 'b'}, 3);
  EXPECT_EQ(lines.texts(), std::vector<std::string>({"a", "b"}));
  // A text array is also split at NUL, not just at line ends.
  const SockValue nul_split = DecodeReceived(vt::kTextArray, Bytes{'a', 0, 'b'}, 3);
  EXPECT_EQ(nul_split.texts(), std::vector<std::string>({"a", "b"}));
}

// Plays one arrival of data: appends it to what was held over and takes out the lines that are now
// complete. Afterwards `held` has the unfinished rest.
std::vector<TextLine> Feed(std::vector<uint8_t>& held, std::string_view more) {
  held.insert(held.end(), more.begin(), more.end());
  return TakeLines(held);
}

TEST(TextLines, CutsAtTheFirstKindAndKeepsTheTail) {
  std::vector<uint8_t> held;
  auto lines = Feed(held, "one\r\ntwo\r\nthr");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, "one");
  EXPECT_EQ(lines[1].text, "two");
  // Kind 1 stands for CR LF and kind 2, further down, for a lone LF.
  EXPECT_EQ(lines[0].kind, 1);
  EXPECT_FALSE(lines[0].ansi);
  EXPECT_EQ(held, Bytes({'t', 'h', 'r'}));
  // The held "thr" joins the new "ee", so a line split over two arrivals comes out whole.
  lines = Feed(held, "ee\r\n");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "three");
  EXPECT_TRUE(held.empty());

  held.clear();
  lines = Feed(held, "ab\nc");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "ab");
  EXPECT_EQ(lines[0].kind, 2);
  EXPECT_EQ(held, Bytes({'c'}));

  // Mixed ends: only the first kind found (CR LF) cuts.
  held.clear();
  lines = Feed(held, "a\nb\r\nc");
  ASSERT_EQ(lines.size(), 1u);
  // The lone LF stays inside the text: "a\nb\r\nc" gives the one line "a\nb" and leaves "c".
  EXPECT_EQ(lines[0].text, "a\nb");

  held.clear();
  EXPECT_TRUE(Feed(held, "no end yet").empty());
  EXPECT_EQ(held.size(), 10u);
}

TEST(TextLines, Utf8DecodesAndAnythingElseTravelsRaw) {
  std::vector<uint8_t> held;
  auto lines = Feed(held, "\xC3\xA9\n");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "\xC3\xA9");
  EXPECT_FALSE(lines[0].ansi);

  held.clear();
  // E9 announces a three-byte UTF-8 character, but 41 cannot continue it, so the line is handed
  // over unchanged and marked ansi.
  lines = Feed(held, "\xE9\x41\n");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "\xE9\x41");
  EXPECT_TRUE(lines[0].ansi);

  // Looks like a lead byte but does not decode: raw bytes, never an empty line.
  held.clear();
  lines = Feed(held, "ok\xF8\x80\x80\x80\x80\n");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].ansi);
  // Two letters and the five undecodable bytes: nothing is dropped or replaced.
  EXPECT_EQ(lines[0].text.size(), 7u);
}

TEST(TextLines, Utf16LineEndsWinOverBytes) {
  // In UTF-16 a zero byte separates CR from LF, so a search by bytes would meet just a lone LF and
  // report kind 2. Kind 1 and the clean "hi" show that the wide line end was matched first; the
  // tail keeps both bytes of "x".
  const Bytes wide = {'h', 0, 'i', 0, '\r', 0, '\n', 0, 'x', 0};
  std::vector<uint8_t> held = wide;
  const auto lines = TakeLines(held);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "hi");
  EXPECT_EQ(lines[0].kind, 1);
  EXPECT_EQ(held, Bytes({'x', 0}));
}

}  // namespace
}  // namespace velkin::transport
