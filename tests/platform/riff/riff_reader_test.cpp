/*
 * Checks walking the chunks of a RIFF file and picking out the format and data of a WAV. The input
 * is built in memory, with sizes that can be made to lie, so each kind of damage can be tried
 * alone. ParseWav looks for the format chunk first, lets the caller check it, and then looks for
 * the data chunk after it; which of the two fails decides the error text. The last test covers
 * reading whole files from disk.
 */
#include "platform/riff/riff_reader.h"

#include <gtest/gtest.h>

#include "platform/base/velkin_error.h"
#include "platform/riff/wav_file.h"
#include "tests/platform/riff/wav_builder.h"
#include "tests/support/temp_home.h"

namespace velkin::riff {
namespace {

using test::BuildRiff;
using test::ChunkSpec;
using test::FmtBody;
using test::PcmBody;

TEST(RiffReader, SkipsListAndOddSizedChunksWithTheirPadByte) {
  // An odd-sized chunk whose pad byte would be misread as the start of the next header if it
  // were not skipped, then a LIST chunk, then the data.
  const std::vector<uint8_t> samples_bytes = PcmBody({1, -2, 300, -32768});
  // The junk chunk has 3 bytes, so one pad byte follows it and the LIST header starts 8 + 3 + 1
  // bytes after junk's own header.
  const auto bytes = BuildRiff("WAVE", {{"fmt ", FmtBody(2, 44100, 16)},
                                        {"junk", {9, 9, 9}},
                                        {"LIST", {'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M'}},
                                        {"data", samples_bytes}});
  const WavLayout wav = ParseWav(bytes);
  EXPECT_EQ(wav.format.channels, 2);
  EXPECT_EQ(wav.format.samples_per_sec, 44100u);
  EXPECT_EQ(wav.format.bits_per_sample, 16);
  EXPECT_EQ(wav.data_size, samples_bytes.size());
  // Must stop the test on failure, because the comparison below would otherwise read past the end
  // of the buffer.
  ASSERT_LE(wav.data_offset + wav.data_size, bytes.size());
  EXPECT_TRUE(std::equal(samples_bytes.begin(), samples_bytes.end(),
                         bytes.begin() + static_cast<long>(wav.data_offset)));
}

TEST(RiffReader, FindWalksFromAGivenChunkAndReportsTheChunkFields) {
  // The container header takes 12 bytes, so the chunk headers lie at 12, 22 (12 + 8 + 1 + 1 pad)
  // and 32 (22 + 8 + 2).
  const auto bytes = BuildRiff("WAVE", {{"aaaa", {1}}, {"bbbb", {2, 3}}, {"aaaa", {4, 5, 6, 7}}});
  const RiffReader riff(bytes);
  ASSERT_TRUE(riff.IsRiff());
  EXPECT_EQ(riff.form_type(), "WAVE");
  const auto first = riff.Find("aaaa");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->header, 12u);
  EXPECT_EQ(first->size, 1u);
  EXPECT_EQ(RiffReader::Next(*first), 22u);  // 12 + 8 + 1 + pad
  // The search starts at offset 22, which is "bbbb", and walks on to the second "aaaa" at 32.
  // Starting at the first match again would find that same chunk.
  const auto second = riff.Find("aaaa", RiffReader::Next(*first));
  ASSERT_TRUE(second);
  EXPECT_EQ(second->size, 4u);
  EXPECT_EQ(riff.Data(*second)[3], 7);
  EXPECT_FALSE(riff.Find("cccc"));
}

TEST(RiffReader, AcceptsAnExtensibleFormatBlockAndAContainerSizeLargerThanTheFile) {
  // Streaming writers leave the container size at its maximum; the chunks are checked alone.
  const auto bytes =
      BuildRiff("WAVE", {{"fmt ", FmtBody(2, 44100, 16, 0xFFFE, 40)}, {"data", PcmBody({5, 6})}},
                0xFFFFFFFFu);
  // The claimed container size is far beyond the buffer, yet parsing succeeds because both chunks
  // fit in the bytes really there. Two 16-bit samples make the 4 data bytes.
  const WavLayout wav = ParseWav(bytes);
  EXPECT_EQ(wav.format.format_tag, 0xFFFE);
  EXPECT_EQ(wav.data_size, 4u);
}

TEST(RiffReader, DamagedFilesGiveTheirUserTexts) {
  const auto fmt = FmtBody(2, 44100, 16);
  const auto data = PcmBody({1, 2, 3, 4});
  auto truncated = BuildRiff("WAVE", {{"fmt ", fmt}, {"data", data}});
  // The data chunk still claims 8 bytes, but only 7 are left.
  truncated.resize(truncated.size() - 1);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::string_view text;
  };
  // A third member in a chunk replaces its true size with a false one. Damage met before the
  // format is found gives kNoFormatText, later damage kNoDataText. In the last case the container
  // size, 4 + 24, covers the form type and the format chunk (8 + 16), so the data chunk lies
  // outside it and must not be found although its bytes exist.
  const std::vector<Case> cases = {
      {"empty file", {}, kNotWavText},
      {"not RIFF", {'R', 'I', 'F', 'X', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}, kNotWavText},
      {"RIFF but not WAVE", BuildRiff("AVI ", {{"fmt ", fmt}, {"data", data}}), kNotWavText},
      {"header cut short", {'R', 'I', 'F', 'F', 4, 0}, kNotWavText},
      {"no fmt chunk", BuildRiff("WAVE", {{"data", data}}), kNoFormatText},
      {"fmt too short", BuildRiff("WAVE", {{"fmt ", {1, 0, 2, 0}}, {"data", data}}), kNoFormatText},
      {"chunk before fmt runs past the end",
       BuildRiff("WAVE", {{"LIST", {1, 2}, 0x7FFFFFF0u}, {"fmt ", fmt}, {"data", data}}),
       kNoFormatText},
      {"fmt longer than the file", BuildRiff("WAVE", {{"fmt ", fmt, 0xFFFFFFF0u}}), kNoFormatText},
      {"no data chunk", BuildRiff("WAVE", {{"fmt ", fmt}, {"LIST", {1, 2}}}), kNoDataText},
      {"data only before fmt", BuildRiff("WAVE", {{"data", data}, {"fmt ", fmt}}), kNoDataText},
      {"data length past the end", BuildRiff("WAVE", {{"fmt ", fmt}, {"data", data, 0xFFFFFFFFu}}),
       kNoDataText},
      {"truncated data", truncated, kNoDataText},
      {"container ends before data", BuildRiff("WAVE", {{"fmt ", fmt}, {"data", data}}, 4 + 24),
       kNoDataText},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      ParseWav(c.bytes);
      ADD_FAILURE() << "accepted";
    } catch (const VelkinError& e) {
      EXPECT_EQ(e.number(), err::kBadFileFormat);
      EXPECT_EQ(e.description(), c.text);
    }
  }
}

TEST(RiffReader, FormatCheckRunsBeforeTheDataChunkIsLookedFor) {
  const auto bytes = BuildRiff("WAVE", {{"fmt ", FmtBody(1, 44100, 16)}});
  int checked = 0;
  // The file is mono and also has no data chunk, and both problems raise a VelkinError. The
  // exception alone therefore doesn't show the order; the counter proves that the check ran before
  // the search for data failed.
  EXPECT_THROW(ParseWav(bytes,
                        [&](const WavFormat& f) {
                          ++checked;
                          if (f.channels != 2) throw VelkinError(1, "t", "mono");
                        }),
               VelkinError);
  EXPECT_EQ(checked, 1);
}

TEST(RiffReader, ReadWholeFileReportsAMissingFile) {
  const auto dir = test::FreshDir("riff_missing");
  try {
    ReadWholeFile(dir / "none.wav");
    FAIL() << "no error";
  } catch (const VelkinError& e) {
    EXPECT_EQ(e.number(), err::kFileNotFound);
  }
  test::WriteBytes(dir / "some.wav", {1, 2, 3});
  EXPECT_EQ(ReadWholeFile(dir / "some.wav"), (std::vector<uint8_t>{1, 2, 3}));
  // A folder is refused with an error, not read as a huge file.
  std::filesystem::create_directory(dir / "folder.wav");
  // The folder exists, so the error must be the access one and not the file-not-found one from
  // above.
  try {
    ReadWholeFile(dir / "folder.wav");
    FAIL() << "a folder was read";
  } catch (const VelkinError& e) {
    EXPECT_EQ(e.number(), err::kPathFileAccess);
  }
}

}  // namespace
}  // namespace velkin::riff
