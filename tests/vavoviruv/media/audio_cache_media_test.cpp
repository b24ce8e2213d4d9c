// The cache with the media engine's own converter, on media made by the test.

#include <cstring>
#include <fstream>
#include "platform/media/media_converter.h"

#include "platform/base/velkin_error.h"
#include "platform/media/media_player.h"
#include "platform/media/null_audio_output.h"
#include "tests/platform/media/media_fixtures.h"
#include "tests/vavoviruv/media/audio_cache_fixture.h"

namespace modAudioCache::test {
namespace {
namespace fs = std::filesystem;
namespace media = velkin::media;

// Fields keep their zeros when the chunk that fills them is not found, so a malformed file fails
// the comparisons in the test.
struct WavFacts {
  uint16_t format = 0, channels = 0, bits = 0;
  uint32_t rate = 0;
  double seconds = 0.0;
};

// Little-endian whatever the host's byte order: 44 AC 00 00 gives 0xAC44, which is 44100. The top
// byte is widened to unsigned first, because shifting 0x80 or more by 24 as an int would run into
// the sign bit.
uint32_t U32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

WavFacts ReadWavFacts(const fs::path& p) {
  const auto bytes = media::test::ReadBytes(p);
  WavFacts f;
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
      std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
    ADD_FAILURE() << "not a RIFF WAVE file";
    return f;
  }
  // Walks the chunks after the 12-byte RIFF header instead of assuming fixed offsets, so extra
  // chunks between "fmt " and "data" do no harm. A data chunk counts only once a rate is known,
  // which means after "fmt ".
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const uint32_t size = U32(bytes.data() + at + 4);
    const uint8_t* body = bytes.data() + at + 8;
    if (std::memcmp(bytes.data() + at, "fmt ", 4) == 0 && size >= 16) {
      f.format = U16(body);
      f.channels = U16(body + 2);
      f.rate = U32(body + 4);
      f.bits = U16(body + 14);
    } else if (std::memcmp(bytes.data() + at, "data", 4) == 0 && f.rate) {
      // Bytes per frame, then frames per second: 352800 bytes at 2 channels of 16 bits are 352800
      // / 4 / 44100 = 2.0 seconds.
      f.seconds = static_cast<double>(size) / (f.channels * f.bits / 8) / f.rate;
    }
    // RIFF chunks start at even offsets, so an odd body is followed by a pad byte its size leaves
    // out: a size of 5 advances by 8 + 5 + 1 = 14.
    at += 8 + size + (size & 1);
  }
  return f;
}

class AudioCacheMediaTest : public AudioCacheTest {
 protected:
  // Sets neither converter nor clock, unlike NewCache, so conversions are real and stamps come
  // from the cache's default time.
  std::unique_ptr<AudioCache> RealCache() {
    AudioCache::Options o;
    o.program_folder = program_;
    o.host = &host_;
    auto cache = std::make_unique<AudioCache>(std::move(o));
    cache->OpenAudioCache();
    return cache;
  }
};

TEST_F(AudioCacheMediaTest, SongAndVideoBecomePlainWavsAndThePlayerRendersTheCachedAvi) {
  struct Case {
    const char* file;
    const char* container;
    const char* video;
    const char* audio;
  };
  // An empty video codec marks a sound-only source, which gets a tone instead of the counter
  // video.
  const Case cases[] = {
      {"song.mp3", "mp3", "", "libmp3lame"},
      {"film.wmv", "asf", "wmv2", "wmav2"},
      {"film.avi", "avi", "mpeg4", "pcm_s16le"},
  };
  auto cache = RealCache();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const fs::path source = media_ / c.file;
    if (std::string(c.video).empty()) {
      media::test::EncodeTone(source, c.container, c.audio, 2.0);
    } else {
      media::test::EncodeCounterVideo(source, c.container, c.video, c.audio, 2.0);
    }
    cache->CacheMediaFile(source);
    ASSERT_TRUE(cache->IsMediaCached(source));
    const auto r = cache->FindCacheRecord(source);
    const WavFacts wav = ReadWavFacts(cache->CacheFolder() / r.CacheFileName);
    EXPECT_EQ(wav.format, 1);
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.rate, 44100u);
    EXPECT_EQ(wav.bits, 16);
    // As long as the source's own sound (through the AVI for a video): the sound decoded straight
    // from the source, which for WMA includes the encoder's padding of its last block.
    media::MediaConverter::ToWav(source, dir_ / "direct.wav");
    EXPECT_NEAR(wav.seconds, ReadWavFacts(dir_ / "direct.wav").seconds, 0.005);
    // The padding of the last WMA block makes that sound longer than the encoded 2 seconds, so
    // only the comparison with the direct conversion applies to it.
    if (std::string(c.audio) != "wmav2") {
      EXPECT_NEAR(wav.seconds, 2.0, 0.005);
    }

    if (!IsVideoMedia(c.file)) continue;
    // The null output lets the player open the AVI on a machine with no sound device.
    media::MediaPlayer player(std::make_unique<media::NullAudioOutput>());
    player.RenderFile(cache->CacheFolder() / cache->CachedVideoFileName(source));
    EXPECT_TRUE(player.HasVideo());
    EXPECT_EQ(player.VideoWidth(), media::test::kCounterWidth);
    EXPECT_EQ(player.VideoHeight(), media::test::kCounterHeight);
    EXPECT_NEAR(player.Duration(), 2.0, 0.1);
  }
}

TEST_F(AudioCacheMediaTest, ACorruptMediaFailsWithTheConvertersMessageAndKeepsTheOldCopy) {
  const fs::path source = media_ / "song.mp3";
  media::test::EncodeTone(source, "mp3", "libmp3lame", 1.0);
  auto cache = RealCache();
  cache->CacheMediaFile(source);
  const auto before = cache->FindCacheRecord(source);
  const auto names = CacheFolderNames();

  {
    // The inner scope closes the stream before the time is set; a later flush would give the file
    // a new modification time.
    std::ofstream out(source, std::ios::binary | std::ios::trunc);
    for (int i = 0; i < 5000; ++i) out << "\x13\x37 not a sound at all ";
  }
  SetModified(source, 1700000000);
  // Confirms that the new stamp has made the old record stale, so the next call has to convert.
  ASSERT_FALSE(cache->IsMediaCached(source));
  try {
    cache->CacheMediaFile(source);
    ADD_FAILURE() << "a corrupt file was cached";
  } catch (const velkin::VelkinError& e) {
    EXPECT_NE(e.description().find(source.string()), std::string::npos) << e.description();
  }
  // The old record and the old files must both survive, and no partial output may join them.
  EXPECT_EQ(cache->FindCacheRecord(source), before);
  EXPECT_EQ(CacheFolderNames(), names);
}

}  // namespace
}  // namespace modAudioCache::test
