#include "vavoviruv/document/media_window.h"

#include <algorithm>

namespace vavoviruv::document {

namespace {

// Puts the status frame's visibility back however InitWAV ends.
class StatusVisibility {
 public:
  explicit StatusVisibility(MediaLoadingHost& host) : host_(host), was_(host.StatusVisible()) {}
  ~StatusVisibility() { host_.SetStatusVisible(was_); }
  StatusVisibility(const StatusVisibility&) = delete;
  StatusVisibility& operator=(const StatusVisibility&) = delete;

 private:
  MediaLoadingHost& host_;
  bool was_;
};

}  // namespace

bool IsVideoName(const std::string& media) {
  if (media.size() < 3) return false;
  const std::string_view end = std::string_view(media).substr(media.size() - 3);
  return end == "avi" || end == "mpg" || end == "wmv";
}

void InitWAV(VelkinData3::File& file, MediaCacheAccess& cache, VideoWindow& video,
             MediaLoadingHost& host, bool new_song) {
  StatusVisibility keep(host);
  host.SetStatus("Loading Audio/Video Media Files");
  host.SetProgress(0);
  if (!cache.IsMediaCached(file.AVFile)) {
    host.SetStatusVisible(true);
    cache.CacheMediaFile(file.AVFile);
  }
  const std::filesystem::path sound = cache.CachedAudioPath(file.AVFile);
  const int32_t song = host.LoadWav(sound);
  const bool own_length = !new_song && file.Length > 0 && file.Length < kNoSongLength;
  file.Length = own_length ? std::max(song, file.Length) : song;
  if (IsVideoName(file.AVFile)) {
    video.RenderFile(cache.CachedVideoPath(file.AVFile));
    video.Show();
    video.ForceRefreshNow();
  } else {
    video.RenderFile(sound);
    video.Hide();
  }
}

}  // namespace vavoviruv::document
