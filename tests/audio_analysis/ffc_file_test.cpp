/*
 * Runs the real analysis on a short tone, then damages, cuts or extends the resulting cache and
 * checks what FfcFile reads back. The expected numbers share one layout: a header, a band table
 * from byte 1023 with 9 bytes a band, 86-byte rows from byte 1788, 16-bit waveform entries, then
 * optional pages. Position fields inside the file count from 1 while the offsets used here count
 * from 0, hence 1789 beside 1788. Row and waveform counts are stored as the last index, so 5 rows
 * are written as 4.
 */
#include "audio_analysis/ffc_file.h"

#include <gtest/gtest.h>

#include <limits>

#include "audio_analysis/analysis.h"
#include "platform/base/le_bytes.h"
#include "platform/base/velkin_error.h"
#include "tests/audio_analysis/wav_fixture.h"
#include "tests/platform/riff/wav_builder.h"
#include "tests/support/temp_home.h"

namespace VelkinAudio3 {
namespace {

namespace fs = std::filesystem;
using velkin::test::FileBytes;
using velkin::test::FreshDir;

// An analysed cache of 2000 values of a loud tone: 5 rows, 23 waveform entries.
fs::path MakeCache(const std::string& name) {
  const fs::path dir = FreshDir(name);
  // 1000 stereo pairs give the 2000 values. The tone peaks at 32767 * 10^(-3/20), about 23197,
  // which is why a waveform entry can be expected above 20000.
  const auto wav = velkin::test::WriteSong(dir, "song.wav", velkin::test::Sine(1000, -3, 1000));
  Analysis().SpectralAnalysis(wav, dir / "song.ffc");
  return dir / "song.ffc";
}

// Rewrites the whole file with four bytes replaced at a 0-based offset. Nothing checks the offset,
// so at + 4 must stay within the file.
void PatchI32(const fs::path& path, size_t at, int32_t value) {
  auto bytes = FileBytes(path);
  velkin::le::PutI32(bytes.data() + at, value);
  velkin::test::WriteBytes(path, bytes);
}

TEST(FfcFile, ReadsBackWhatTheAnalysisWrote) {
  const fs::path path = MakeCache("read_back");
  const auto bytes = FileBytes(path);
  const FfcContents c = FfcFile::Read(path);
  EXPECT_EQ(c.header.version, 0.3);
  EXPECT_EQ(c.header.frame_count, 4);
  EXPECT_EQ(c.header.waveform_ubound, 22);
  EXPECT_EQ(c.header.page_pos, 0);
  ASSERT_EQ(c.bands.size(), 85u);
  EXPECT_EQ(c.bands[29].bin, 41);
  EXPECT_EQ(c.bands[29].label, "A4   ");
  EXPECT_EQ(c.bands[7].label, "^104H");
  ASSERT_EQ(c.rows.size(), 5u * 86);
  EXPECT_TRUE(std::equal(c.rows.begin(), c.rows.end(), bytes.begin() + 1788));
  ASSERT_EQ(c.waveform.size(), 23u);
  EXPECT_GT(c.waveform[5], 20000);
  EXPECT_TRUE(c.pages.empty());
}

TEST(FfcFile, DamagedOrHostileFieldsGiveABoundedRead) {
  struct Case {
    const char* name;
    size_t at;  // header offset to overwrite, or the length to cut the file to when negative
    int32_t value;
    size_t rows;
    size_t waveform;
  };
  // The extremes catch 32-bit arithmetic: a last index of 2147483647 means one row more than an
  // int32_t can count, so the limit has to come from the file's size.
  const int32_t big = std::numeric_limits<int32_t>::max();
  const int32_t low = std::numeric_limits<int32_t>::min();
  const std::vector<Case> cases = {
      {"huge frame count", 20, big, 5 * 86, 23},
      {"huge waveform count", 32, big, 5 * 86, 23},
      {"waveform inside the rows", 28, 1789 + 2 * 86, 2 * 86, 23 + 3 * 43},
      {"waveform before the rows", 28, 100, 0, 23},
      {"waveform past the end", 28, big, 5 * 86, 0},
      {"negative row position", 16, low, 0, 23},
      {"row position past the end", 16, big, 0, 23},
      {"negative frame count", 20, -7, 0, 23},
      {"negative waveform count", 32, low, 5 * 86, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The case's index names its folder, and each case starts from an undamaged cache, so one
    // patch cannot affect the next.
    const fs::path path = MakeCache(std::string("hostile_") + std::to_string(&c - cases.data()));
    PatchI32(path, c.at, c.value);
    const FfcContents read = FfcFile::Read(path);
    EXPECT_EQ(read.rows.size(), c.rows);
    // With the waveform moved to row 2, 258 row bytes plus 46 waveform bytes could hold 152
    // entries, but the stored count still limits the read to 23; the min applies that cap.
    EXPECT_EQ(read.waveform.size(), std::min<size_t>(c.waveform, 23));
  }
}

TEST(FfcFile, TruncatedFilesReadWhatIsThereAndShortHeadersAreErrors) {
  const fs::path path = MakeCache("truncated");
  const auto whole = FileBytes(path);
  struct Case {
    size_t length;
    size_t rows;
    size_t waveform;
    size_t bands;
  };
  const std::vector<Case> cases = {
      {1788 + 2 * 86 + 10, 2 * 86 + 10, 0, 85},  // cut inside the rows
      {1788 + 5 * 86 + 7, 5 * 86, 3, 85},        // cut inside the waveform: whole entries only
      {1023 + 9 * 10 + 4, 0, 0, 10},             // cut inside the band table
      {308, 0, 0, 0},                            // the header alone
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    velkin::test::WriteBytes(path, std::vector<uint8_t>(whole.begin(), whole.begin() + c.length));
    const FfcContents read = FfcFile::Read(path);
    EXPECT_EQ(read.rows.size(), c.rows);
    EXPECT_EQ(read.waveform.size(), c.waveform);
    EXPECT_EQ(read.bands.size(), c.bands);
  }
  // At 308 bytes the header still reads, with everything else empty; one byte less is an error
  // rather than an empty result.
  velkin::test::WriteBytes(path, std::vector<uint8_t>(whole.begin(), whole.begin() + 307));
  EXPECT_THROW(FfcFile::Read(path), velkin::VelkinError);
}

TEST(FfcFile, AppendedPagesFollowTheWaveformAndOnlyThePageFieldsChange) {
  const fs::path path = MakeCache("extend");
  const auto before = FileBytes(path);
  // Two pages of 4 x 3 pixels at 4 bytes each make 96 bytes. Stepping by 7 modulo 256 repeats no
  // value within them, so shifted pixels show.
  std::vector<uint8_t> pixels(2 * 4 * 3 * 4);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7);
  FfcFile::AppendPages(path, 2, 4, 3, pixels);

  const auto after = FileBytes(path);
  ASSERT_EQ(after.size(), before.size() + pixels.size());
  // 1789 + 430 + 46 = 2265 counted from 1, the first byte after the old end of 2264 bytes.
  const int32_t page_pos = 1789 + 5 * 86 + 2 * 23;
  EXPECT_EQ(velkin::le::GetI32(after.data() + 296), page_pos);
  EXPECT_EQ(velkin::le::GetI32(after.data() + 300), 2);
  EXPECT_EQ(velkin::le::GetI32(after.data() + 304), 48);
  EXPECT_EQ(velkin::le::GetI32(after.data() + 308), 4);
  EXPECT_EQ(velkin::le::GetI32(after.data() + 312), 3);
  EXPECT_TRUE(std::equal(before.begin(), before.begin() + 296, after.begin()));
  EXPECT_TRUE(std::equal(before.begin() + 316, before.end(), after.begin() + 316));
  EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), after.begin() + page_pos - 1));

  const FfcContents read = FfcFile::Read(path);
  EXPECT_EQ(read.pages, pixels);
  EXPECT_EQ(read.waveform.size(), 23u);

  // Pages that do not fit in the file are dropped, never read short.
  PatchI32(path, 300, 3);
  // Three pages of 48 bytes need 144, but only 96 follow page_pos.
  EXPECT_TRUE(FfcFile::Read(path).pages.empty());
}

TEST(FfcFile, AppendingToADamagedFileOrWithWrongPixelsChangesNothing) {
  const fs::path path = MakeCache("extend_bad");
  std::vector<uint8_t> pixels(4 * 3 * 4);
  // 48 bytes are one page, but two are announced.
  EXPECT_THROW(FfcFile::AppendPages(path, 2, 4, 3, pixels), velkin::VelkinError);
  PatchI32(path, 32, 1 << 30);  // pages would land far past the end of the file
  const auto before = FileBytes(path);
  EXPECT_THROW(FfcFile::AppendPages(path, 1, 4, 3, pixels), velkin::VelkinError);
  EXPECT_EQ(FileBytes(path), before);
}

}  // namespace
// Pages go after the waveform, and every position in the file is 32-bit: a long song's pages
// may not fit, and then none are stored.
TEST(FfcFile, PagesFitOnlyWhereTheFilePositionsReach) {
  FfcHeader h;
  h.waveform_pos = 2001;
  h.waveform_ubound = 499;  // pages at 3001
  // The waveform's 500 entries take 1000 bytes from 2001, so pages start at 3001. Start plus size
  // may equal INT32_MAX but not pass it.
  const int64_t room = int64_t{INT32_MAX} - 3001;
  const struct {
    int64_t bytes;
    bool fits;
  } cases[] = {
      {0, true}, {room, true}, {room + 1, false}, {int64_t{1} << 40, false}, {-1, false},
  };
  for (const auto& c : cases) EXPECT_EQ(FfcFile::PagesFit(h, c.bytes), c.fits) << c.bytes;
  h.waveform_pos = INT32_MAX;
  h.waveform_ubound = INT32_MAX;  // the waveform alone passes the end
  // Even zero bytes are refused: the start would be 6442450943, so it has to be computed in 64
  // bits.
  EXPECT_FALSE(FfcFile::PagesFit(h, 0));
}

}  // namespace VelkinAudio3
