/*
 * Round-trips values through Writer and Reader, pins the leading bytes to literals so that the
 * same mistake in both cannot pass unseen, and checks that reads and seeks past the end throw
 * without moving the position.
 */
#include "platform/base/le_bytes.h"

#include <gtest/gtest.h>

#include "platform/base/velkin_error.h"

namespace velkin::le {
namespace {

TEST(LeBytes, WriterAndReaderAgreeFieldByField) {
  Writer w;
  w.U8(0xAB);
  w.I16(-2);
  w.I32(-123456789);
  w.U32(0x80000001u);
  w.F64(-0.25);
  w.F32(3.5f);
  // The literals cover the first three fields: -2 is 0xFFFE, stored FE FF, and -123456789 is
  // 0xF8A432EB, stored EB 32 A4 F8.
  const std::vector<uint8_t> expected_head = {0xAB, 0xFE, 0xFF, 0xEB, 0x32, 0xA4, 0xF8};
  ASSERT_GE(w.size(), expected_head.size());
  EXPECT_TRUE(std::equal(expected_head.begin(), expected_head.end(), w.data().begin()));
  Reader r(w.data());
  EXPECT_EQ(r.U8(), 0xAB);
  EXPECT_EQ(r.I16(), -2);
  EXPECT_EQ(r.I32(), -123456789);
  EXPECT_EQ(r.U32(), 0x80000001u);
  EXPECT_EQ(r.F64(), -0.25);
  EXPECT_EQ(r.F32(), 3.5f);
  EXPECT_TRUE(r.AtEnd());
}

TEST(LeBytes, ReaderRefusesToReadPastTheEnd) {
  const std::vector<uint8_t> bytes = {1, 2, 3};
  Reader r(bytes, "test");
  EXPECT_THROW(r.U32(), VelkinError);
  EXPECT_EQ(r.pos(), 0u);  // a failed read consumes nothing
  EXPECT_EQ(r.U16(), 0x0201);
  EXPECT_THROW(r.Bytes(2), VelkinError);
  EXPECT_THROW(r.Seek(4), VelkinError);
  try {
    r.U16();
    FAIL();
  } catch (const VelkinError& e) {
    EXPECT_EQ(e.number(), err::kBadFileFormat);
    EXPECT_EQ(e.source(), "test");
  }
}

}  // namespace
}  // namespace velkin::le
