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

// The latest event of the sequence, New's placeholder end left out; 0 without one.
int32_t LastEventSample(VelkinData3::File& file) {
  const auto& events = *file.Events();
  int32_t last = 0;
  for (int32_t i = 0; i <= events.GetBounds(); ++i) {
    const int32_t at = events.SampleNumber(i);
    if (at < kNoSongLength) last = std::max(last, at);
  }
  return last;
}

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
  // A song that ends before the events keeps them in reach: the run ends with the song, dark.
  file.Length = std::max({song, own_length ? file.Length : 0, LastEventSample(file)});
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
