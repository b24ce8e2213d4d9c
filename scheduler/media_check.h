#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/forms/dialog_service.h"

namespace velkin::scheduler {

// What the media check needs of the media cache ("Cache" in the program folder).
class MediaCacheIndex {
 public:
  virtual ~MediaCacheIndex() = default;
  // True when the media file has a current copy in the cache.
  virtual bool IsMediaCached(const std::string& media) = 0;
  // Makes (or renews) the cached copy of a media file.
  virtual void CacheMediaFile(const std::string& media) = 0;
  // The file name, inside "Cache", of a video's playable copy.
  virtual std::string CachedVideoFileName(const std::string& video) = 0;
  // The file name, inside "Cache", of a media file's audio copy.
  virtual std::string CachedAudioFileName(const std::string& media) = 0;
  // Re-reads the cache index.
  virtual void OpenAudioCache() {}
  // The CacheFileName of every record, for the purge.
  virtual std::vector<std::string> CacheFileNames() = 0;
};

// The kind of a sequence's media: "alternate", the extension of AVFile lower-cased, or "none".
std::string MediaKind(const std::string& av_file, const std::string& alternate_media_file);

// Makes sure the media (and for video kinds the video copy) of the sequence file `path` is in
// the cache. A missing file is looked for with the file dialog when `prompt` is set; the chosen
// file is written into the sequence file (by temporary file and rename). False: skip the
// sequence. Throws VelkinError when the sequence cannot be read.
bool CheckSequenceMedia(const std::string& path, bool prompt, const std::filesystem::path& cache_folder,
                        MediaCacheIndex& cache, forms::DialogService& dialogs,
                        const std::function<void(std::string_view)>& set_sub_status);

// Deletes the files of the cache folder that no cache record names (same name without its
// last four characters, any case). Kept: sub-folders, links, names under four characters, the
// "readme_cache" stem, files changed in the last ten minutes (a conversion may be writing
// them). An empty index deletes nothing. Files that cannot be deleted stay quietly.
void PurgeAVCache(const std::filesystem::path& cache_folder,
                  const std::vector<std::string>& cache_file_names);

}  // namespace velkin::scheduler
