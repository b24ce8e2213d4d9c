#pragma once

// Bringing a sequence's media into the editor: the cached sound into the audio view (whose length
// becomes the sequence's), and the media graph, with the video window shown for a video.
// The cache and the video window are reached through small interfaces.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "data_model/file.h"

namespace vavoviruv::document {

// The media cache: a sound copy of every media file, and a video copy of a video.
class MediaCacheAccess {
 public:
  virtual ~MediaCacheAccess() = default;
  virtual bool IsMediaCached(const std::string& media) = 0;
  // Throws what the conversion throws.
  virtual void CacheMediaFile(const std::string& media) = 0;
  virtual std::filesystem::path CachedAudioPath(const std::string& media) = 0;
  virtual std::filesystem::path CachedVideoPath(const std::string& media) = 0;
};

// The video window: the owner of the media graph that plays a run.
class VideoWindow {
 public:
  virtual ~VideoWindow() = default;
  virtual void RenderFile(const std::filesystem::path& file) = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual void ForceRefreshNow() = 0;
};

// The media files taken as they are, until the cache converts them.
class UncachedMedia final : public MediaCacheAccess {
 public:
  bool IsMediaCached(const std::string&) override { return true; }
  void CacheMediaFile(const std::string&) override {}
  std::filesystem::path CachedAudioPath(const std::string& media) override { return media; }
  std::filesystem::path CachedVideoPath(const std::string& media) override { return media; }
};

// What InitWAV needs of the main window.
class MediaLoadingHost {
 public:
  virtual ~MediaLoadingHost() = default;
  virtual bool StatusVisible() const = 0;
  virtual void SetStatusVisible(bool on) = 0;
  virtual void SetStatus(std::string_view text) = 0;
  virtual void SetProgress(int32_t value) = 0;
  // Loads the sound into the audio view; its length in samples.
  virtual int32_t LoadWav(const std::filesystem::path& file) = 0;
  // True once the decode under way is given up (Cancel pressed, a stop signal): its failure is
  // no fault of the song.
  virtual bool DecodeAbandoned() const { return false; }
};

// What became of a song the editor was given.
struct SongLoad {
  std::string failure;  // why it cannot be used, as the log keeps it; empty when it is the
                        // editor's song now
  int32_t error = 0;    // the failure's number, 0 when it has none
  bool abandoned = false;  // the decode was given up, not failed
  bool Loaded() const { return failure.empty(); }
};

// Caches `media` unless it is cached already, with the status frame shown (and put back): the
// decode that every load of it needs. A song that cannot be cached is a failure returned, never
// an error thrown, so no caller has to reset the editor over it.
SongLoad PrepareSong(const std::string& media, MediaCacheAccess& cache, MediaLoadingHost& host);

// Why the song or video at `media` cannot be used, in plain words for a box: "it does not
// exist", "it is a folder, not a file", "it cannot be read (permission denied)", or "it is not a
// song or video Velkin can read", told from what the path is now. `error` is the number of the
// failure met, 0 when none: a failure of the media cache itself is not the song's.
std::string SongProblem(const std::string& media, int32_t error = 0);

// What the user is told when a sequence's song cannot be used, and when File > Properties
// refuses a chosen one; each names the file once and says why in plain words.
std::string SongNotUsedNotice(const std::string& media, const SongLoad& load);
std::string SongRefusedNotice(const std::string& media, const SongLoad& load,
                              const std::string& kept);

// A video by its name's last three characters, compared as written: "wmv" is a video, "WMV" not.
bool IsVideoName(const std::string& media);

// New's length until a song gives the sequence one.
inline constexpr int32_t kNoSongLength = 99999999;

// Prepares the media (PrepareSong), loads its sound, sets file.Length, and renders the video
// copy with the window shown, or the sound with it hidden. The status frame's visibility is put
// back. A song PrepareSong fails, or whose load is given up, leaves the file and the player as
// they were.
// The length is the song's, but never less than the sequence's own unless `new_song` (New, or
// a song chosen in place of the one the sequence was made against): a compressed song decodes
// to its end without the encoder's padding, up to some hundredths of a second before the length
// its file states, and shows made against it put their last offs there. Nor is it ever less
// than the sequence's last event: a shorter song hides none of them, and a run to the end stops
// with the song and turns off what it drove.
SongLoad InitWAV(VelkinData3::File& file, MediaCacheAccess& cache, VideoWindow& video,
                 MediaLoadingHost& host, bool new_song = false);

}  // namespace vavoviruv::document
