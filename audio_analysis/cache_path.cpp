#include "audio_analysis/cache_path.h"

#include "platform/base/text_codec.h"
#include "platform/base/velkin_error.h"

namespace VelkinAudio3 {

std::filesystem::path CachePathFor(const std::filesystem::path& wav_path) {
  std::filesystem::path cache = wav_path;
  if (!cache.has_filename()) {
    throw velkin::VelkinError(velkin::err::kInvalidCall, "CachePathFor",
                              "Not a file name: " + wav_path.string());
  }
  cache.replace_extension(".ffc");
  // A song stored as ".ffc" (in any case) would be overwritten by its own cache.
  if (velkin::text::EqualsIgnoreCase(cache.string(), wav_path.string())) {
    throw velkin::VelkinError(velkin::err::kInvalidCall, "CachePathFor",
                              "The cache file would replace the song itself: " + wav_path.string());
  }
  return cache;
}

}  // namespace VelkinAudio3
