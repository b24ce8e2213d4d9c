#include "platform/media/audio_ring.h"

#include <gtest/gtest.h>

#include <thread>

#include "tests/platform/media/media_fixtures.h"

namespace velkin::media {
namespace {

using test::IndexOf;
using test::IndexSamples;

// Writes index frames [first, first + count) and returns what the ring took.
size_t WriteIndexed(AudioRing& ring, int64_t first, size_t count) {
  auto all = IndexSamples(first + static_cast<int64_t>(count));
  return ring.Write(all.data() + first * 2, count, first);
}

TEST(AudioRingTest, FramesAreAddressedByClockPosition) {
  struct Case {
    const char* name;
    int64_t reset_at;
    int64_t write_from;
    size_t write_count;
    int64_t expect_first;  // index heard first; -1 = silence first
  };
  const Case cases[] = {
      {"in place", 1000, 1000, 500, 1000},
      {"overlap behind the read point is dropped", 1000, 900, 500, 1000},
      {"gap before the data is silence", 1000, 1100, 500, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AudioRing ring(4096);
    ring.Reset(c.reset_at);
    EXPECT_EQ(WriteIndexed(ring, c.write_from, c.write_count), c.write_count);
    std::vector<int16_t> out(200 * 2);
    EXPECT_EQ(ring.Read(out.data(), 200, false), 200u);
    if (c.expect_first >= 0) {
      EXPECT_EQ(IndexOf(&out[0]), c.expect_first);
      EXPECT_EQ(IndexOf(&out[199 * 2]), c.expect_first + 199);
    } else {
      EXPECT_EQ(out[0], 0);
      EXPECT_EQ(out[199 * 2 + 1], 0);
      std::vector<int16_t> more(2);
      ring.Read(more.data(), 1, false);  // frame 1200: past the 100-frame gap
      EXPECT_EQ(IndexOf(more.data()), 1200);
    }
  }
}

TEST(AudioRingTest, FullRingTakesPartOfAWriteAndTheRestLater) {
  AudioRing ring(1024);
  ring.Reset(0);
  auto data = IndexSamples(3000);
  EXPECT_EQ(ring.Write(data.data(), 3000, 0), 1024u);
  std::vector<int16_t> out(512 * 2);
  ring.Read(out.data(), 512, false);
  EXPECT_EQ(ring.Write(data.data() + 1024 * 2, 3000 - 1024, 1024), 512u);
  EXPECT_EQ(ring.WriteFrame(), 1536);
}

TEST(AudioRingTest, ShortReadCountsOnlyMediaButEndAndLimitCountSilence) {
  AudioRing ring(4096);
  ring.Reset(0);
  WriteIndexed(ring, 0, 100);
  std::vector<int16_t> out(300 * 2, 7);
  // Underrun: 100 real frames, the rest silence that does not count.
  EXPECT_EQ(ring.Read(out.data(), 300, false), 100u);
  EXPECT_EQ(out[299 * 2], 0);
  EXPECT_EQ(ring.ReadFrame(), 100);

  // Once the end is known, the clock runs on through silence.
  ring.SetEnd(100);
  EXPECT_EQ(ring.Read(out.data(), 300, false), 300u);
  EXPECT_EQ(ring.ReadFrame(), 400);

  // A limit stops reading media at the stop time even with more buffered.
  AudioRing limited(4096);
  limited.Reset(0);
  WriteIndexed(limited, 0, 1000);
  limited.SetLimit(250);
  EXPECT_EQ(limited.StopFrame(), 250);
  EXPECT_EQ(limited.Read(out.data(), 300, false), 300u);
  EXPECT_EQ(IndexOf(&out[249 * 2]), 249);
  EXPECT_EQ(out[250 * 2], 0);
  EXPECT_EQ(out[250 * 2 + 1], 0);
}

TEST(AudioRingTest, WaitingReadGetsDataFromAnotherThreadAndInterruptEndsTheWait) {
  AudioRing ring(4096);
  ring.Reset(0);
  std::thread writer([&] { WriteIndexed(ring, 0, 2000); });
  std::vector<int16_t> out(2000 * 2);
  size_t got = 0;
  while (got < 2000) got += ring.Read(out.data() + got * 2, 2000 - got, true);
  writer.join();
  EXPECT_EQ(IndexOf(&out[1999 * 2]), 1999);

  ring.Interrupt();
  EXPECT_EQ(ring.Read(out.data(), 100, true), 0u);  // returns at once, nothing to read
  ring.Reset(5);
  WriteIndexed(ring, 5, 10);
  EXPECT_EQ(ring.Read(out.data(), 10, true), 10u);
}

}  // namespace
}  // namespace velkin::media
