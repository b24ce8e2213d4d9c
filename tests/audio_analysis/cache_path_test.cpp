/*
 * Checks that the cache path keeps the song's folder and name and swaps just the final extension,
 * or refuses when no separate file would result.
 */
#include "audio_analysis/cache_path.h"

#include <gtest/gtest.h>

#include "platform/base/velkin_error.h"

namespace VelkinAudio3 {
namespace {

TEST(CachePath, ReplacesOnlyTheLastExtensionWhateverItsCase) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/m/Cache/N1D7B9BD.wav", "/m/Cache/N1D7B9BD.ffc"},
      {"/m/Song.WAV", "/m/Song.ffc"},
      {"/m/a.wav.d/song.Wav", "/m/a.wav.d/song.ffc"},  // folder names stay
      {"/m/live.wav.wav", "/m/live.wav.ffc"},
      {"/m/song", "/m/song.ffc"},
      {"relative.wav", "relative.ffc"},
  };
  for (const auto& [wav, ffc] : cases) EXPECT_EQ(CachePathFor(wav).string(), ffc) << wav;
}

TEST(CachePath, RefusesAPathThatWouldNameTheSongItself) {
  // Swapping the extension of song.ffc gives song.ffc back, song.FFC differs from the result only
  // in case, and /m/ has no file name.
  for (const char* wav : {"/m/song.ffc", "/m/song.FFC", "/m/"}) {
    EXPECT_THROW(CachePathFor(wav), velkin::VelkinError) << wav;
  }
}

}  // namespace
}  // namespace VelkinAudio3
