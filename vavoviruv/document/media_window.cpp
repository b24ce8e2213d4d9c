/*
 * Brings a sequence's song into the editor and words the reason when it cannot be used.
 * PrepareSong and InitWAV share one path to the cache, which turns conversion errors into a
 * returned SongLoad, while a scope guard restores the status frame. InitWAV goes on only after
 * that step succeeds: it loads the sound, checks for a decode given up, and only then changes the
 * sequence's length and the video window. The notices combine the returned error number with a
 * fresh look at the path on disk.
 */
#include "vavoviruv/document/media_window.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>

#include "platform/base/velkin_error.h"

namespace vavoviruv::document {

namespace {

// Puts the status frame's visibility back however InitWAV ends.
class StatusVisibility {
 public:
  // Reads the visibility on construction, so the guard has to exist before CacheSong may show the
  // frame.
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
    // The placeholder sits at kNoSongLength; counted here, it would win InitWAV's maximum over any
    // shorter song.
    if (at < kNoSongLength) last = std::max(last, at);
  }
  return last;
}

// The media cached unless it is, with the status frame shown while it converts.
SongLoad CacheSong(const std::string& media, MediaCacheAccess& cache, MediaLoadingHost& host) {
  host.SetStatus("Loading Audio/Video Media Files");
  host.SetProgress(0);
  try {
    if (!cache.IsMediaCached(media)) {
      host.SetStatusVisible(true);
      cache.CacheMediaFile(media);
    }
  } catch (const velkin::VelkinError& e) {
    // Only this handler has a number to pass on; the one below returns 0, which SongProblem words
    // as an unreadable song.
    return {e.description(), e.number(), host.DecodeAbandoned()};
  } catch (const std::exception& e) {
    return {e.what(), 0, host.DecodeAbandoned()};
  }
  return {};
}

}  // namespace

std::string SongProblem(const std::string& media, int32_t error) {
  struct stat st {};
  if (media.empty() || ::stat(media.c_str(), &st) != 0) {
    return errno == EACCES ? "it cannot be read (permission denied)" : "it does not exist";
  }
  if (S_ISDIR(st.st_mode)) return "it is a folder, not a file";
  // A trial open, closed at once: stat succeeds even on a file whose own permissions forbid
  // reading.
  const int fd = ::open(media.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return errno == EACCES || errno == EPERM ? "it cannot be read (permission denied)"
                                             : "it cannot be read";
  }
  ::close(fd);
  // From here the path is known to open, so the failure's number decides the wording.
  switch (error) {
    case 0:
    case velkin::err::kBadFileFormat:
    case velkin::err::kFileNotFound:  // gone and back meanwhile: its content is what it is now
      return "it is not a song or video Velkin can read";
    case velkin::err::kInvalidCall:
      return "another song is still being decoded; try again when it is done";
    default:
      return "its decoded copy could not be stored in the media cache (velkin.log says why)";
  }
}

std::string SongNotUsedNotice(const std::string& media, const SongLoad& load) {
  return "The audio/video file " + media + " cannot be used: " + SongProblem(media, load.error) +
         ".  Your sequence plays without it until you select a file under File/Properties.";
}

std::string SongRefusedNotice(const std::string& media, const SongLoad& load,
                              const std::string& kept) {
  std::string text =
      "The media file " + media + " cannot be used: " + SongProblem(media, load.error) + ".";
  if (!kept.empty()) text += "  The sequence keeps its media file " + kept + ".";
  return text;
}

bool IsVideoName(const std::string& media) {
  // Without this test size() - 3 would wrap around and substr would throw.
  if (media.size() < 3) return false;
  const std::string_view end = std::string_view(media).substr(media.size() - 3);
  return end == "avi" || end == "mpg" || end == "wmv";
}

SongLoad PrepareSong(const std::string& media, MediaCacheAccess& cache, MediaLoadingHost& host) {
  StatusVisibility keep(host);
  return CacheSong(media, cache, host);
}

SongLoad InitWAV(VelkinData3::File& file, MediaCacheAccess& cache, VideoWindow& video,
                 MediaLoadingHost& host, bool new_song) {
  StatusVisibility keep(host);
  SongLoad load = CacheSong(file.AVFile, cache, host);
  // Returns before the length or the video window is touched, which keeps the sequence as it was.
  if (!load.Loaded()) return load;
  const std::filesystem::path sound = cache.CachedAudioPath(file.AVFile);
  const int32_t song = host.LoadWav(sound);
  // A load given up as the program ends takes nothing from what it got to.
  if (host.DecodeAbandoned()) return {"its load was given up", 0, true};
  // New's placeholder is left out, or it would stay the length after a shorter song is loaded.
  // Example: song 441000, own length 441500, last event 441200 gives 441500, and with new_song
  // 441200.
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
  return load;
}

}  // namespace vavoviruv::document
