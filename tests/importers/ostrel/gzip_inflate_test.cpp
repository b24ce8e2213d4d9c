/*
 * Checks InflateGzip against streams built by the gzip fixture, some of them joined, cut or
 * altered by hand. Three outcomes are told apart: expanded text, an empty result for bytes without
 * a gzip header, and a VelkinError for damaged members or passed limits. FailureOf turns the last
 * of these into its description, which the tests search for a telling word.
 */
#include "importers/ostrel/gzip_inflate.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/base/velkin_error.h"
#include "tests/importers/ostrel/gzip_fixture.h"

namespace {

using ostrel_test::Gzip;
using ostrel_test::GzipZeros;
using OstrelIntake::InflateGzip;
using OstrelIntake::InflateLimits;

// The first vector is taken by value, so appending leaves the caller's stream unchanged and calls
// can be nested.
std::vector<uint8_t> Join(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The error text for a stream that must be refused with a coded failure.
std::string FailureOf(const std::vector<uint8_t>& bytes, const InflateLimits& limits = {}) {
  try {
    InflateGzip(bytes, limits);
  } catch (const velkin::VelkinError& e) {
    EXPECT_EQ(e.number(), velkin::err::kBadFileFormat);
    return e.description();
  }
  // Reached only when nothing was thrown; the empty text returned then also fails the callers'
  // searches.
  ADD_FAILURE() << "expanded without error";
  return {};
}

TEST(GzipInflate, ExpandsOneMemberAndConcatenatedMembersInTurn) {
  EXPECT_EQ(InflateGzip(Gzip("<Show/>")).value(), "<Show/>");
  EXPECT_EQ(InflateGzip(Gzip("")).value(), "");
  // Each member is read after the one before, as gzip -c a b > ab writes them.
  const auto two = Join(Join(Gzip("<Show>"), Gzip("")), Gzip("</Show>"));
  EXPECT_EQ(InflateGzip(two).value(), "<Show></Show>");
}

TEST(GzipInflate, ExpandsTextLargerThanOneOutputChunk) {
  std::string text;
  // About 1.69 million characters in all: 29 of tags in each round plus one to five digits.
  for (int i = 0; i < 50000; ++i) text += "<TimeInterval>" + std::to_string(i) + "</TimeInterval>";
  EXPECT_EQ(InflateGzip(Gzip(text)).value(), text);
}

TEST(GzipInflate, BytesWithoutAGzipHeaderAreNoArchive) {
  // Plain XML must not pass through as if expanded.
  const std::string xml = "<Show/>";
  EXPECT_FALSE(InflateGzip(std::vector<uint8_t>(xml.begin(), xml.end())).has_value());
  EXPECT_FALSE(InflateGzip(std::vector<uint8_t>{}).has_value());
  // A lone first magic byte is too short to count as a header.
  EXPECT_FALSE(InflateGzip(std::vector<uint8_t>{0x1f}).has_value());
}

TEST(GzipInflate, TrailingBytesThatStartNoMemberAreIgnored) {
  auto bytes = Gzip("<Show/>");
  bytes.insert(bytes.end(), 512, 0);  // padding, as some writers leave
  EXPECT_EQ(InflateGzip(bytes).value(), "<Show/>");
}

TEST(GzipInflate, CorruptOrTruncatedMembersFail) {
  const auto good = Gzip("<Show><AudioFile/></Show>");
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* says;
  };
  auto cut = [&](size_t keep) { return std::vector<uint8_t>(good.begin(), good.begin() + keep); };
  auto flip = [&](size_t at) {
    auto b = good;
    // Inverting all eight bits guarantees a changed byte.
    b[at] ^= 0xff;
    return b;
  };
  // The header takes 10 bytes and the trailer the last 8: CRC at size - 8 to size - 5, length at
  // size - 4 to size - 1. Offset 2 leaves the two magic bytes whole, so the stream still counts as
  // gzip and fails as corrupt.
  const Case cases[] = {
      {"header only", cut(10), "truncated"},
      {"cut in the data", cut(good.size() / 2), "truncated"},
      {"cut before the trailer ends", cut(good.size() - 3), "truncated"},
      {"wrong method byte", flip(2), "corrupt"},
      {"wrong CRC", flip(good.size() - 6), "corrupt"},
      {"wrong length", flip(good.size() - 2), "corrupt"},
      {"second member truncated", Join(good, std::vector<uint8_t>(good.begin(), good.end() - 4)),
       "truncated"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NE(FailureOf(c.bytes).find(c.says), std::string::npos);
  }
}

TEST(GzipInflate, OutputCapIsExactAndCoversAllMembersTogether) {
  InflateLimits limits;
  limits.max_output = 100;
  EXPECT_EQ(InflateGzip(Gzip(std::string(100, 'x')), limits).value().size(), 100u);
  EXPECT_NE(FailureOf(Gzip(std::string(101, 'x')), limits).find("more than"), std::string::npos);
  // Two members of 60 each pass 100 together.
  const auto sixty = Gzip(std::string(60, 'x'));
  EXPECT_NE(FailureOf(Join(sixty, sixty), limits).find("more than"), std::string::npos);
}

TEST(GzipInflate, ZeroFixtureExpandsToItsExactSize) {
  InflateLimits no_ratio;
  // Zeros shrink roughly a thousandfold, so the ratio limit is lifted to let the size be checked.
  no_ratio.max_ratio = SIZE_MAX;
  const std::string out = InflateGzip(GzipZeros(20), no_ratio).value();
  EXPECT_EQ(out.size(), size_t{20} << 20);
  EXPECT_EQ(out.find_first_not_of('\0'), std::string::npos);
  EXPECT_EQ(InflateGzip(GzipZeros(0)).value(), "");
}

TEST(GzipInflate, GigabyteOfZerosStopsEarly) {
  // 1 GB of zeros in one member, and as 1024 members of 1 MB each; about 1 MB on disk either way.
  const auto one = GzipZeros(1024);
  EXPECT_LT(one.size(), size_t{2} << 20);
  const auto mb = GzipZeros(1);
  std::vector<uint8_t> many;
  for (int i = 0; i < 1024; ++i) many.insert(many.end(), mb.begin(), mb.end());
  // Both shapes must fail, so the ratio check has to hold across many small members as well as
  // within one.
  EXPECT_NE(FailureOf(one).find("bomb"), std::string::npos);
  EXPECT_NE(FailureOf(many).find("bomb"), std::string::npos);

  // A bomb that keeps under the ratio limit still stops at the size cap.
  InflateLimits capped;
  // With the ratio limit lifted, the cap of 33,554,432 bytes is what has to stop the gigabyte.
  capped.max_ratio = SIZE_MAX;
  capped.max_output = size_t{32} << 20;
  EXPECT_NE(FailureOf(one, capped).find("more than 32 MB"), std::string::npos);
}

TEST(GzipInflate, RatioLimitLeavesWellCompressingTextAlone) {
  InflateLimits limits;
  limits.ratio_floor = 1000;
  limits.max_ratio = 50;
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "<I><P>" + std::to_string(i * 4410) + "</P></I>";
  EXPECT_EQ(InflateGzip(Gzip(text), limits).value(), text);
  // 100,000 spaces shrink to little more than a hundred bytes, far beyond 50 to 1, while the
  // numbered text above must stay below that.
  EXPECT_NE(FailureOf(Gzip(std::string(100000, ' ')), limits).find("bomb"), std::string::npos);
}

}  // namespace
