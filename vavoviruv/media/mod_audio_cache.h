#pragma once

// The media cache of the editor and the scheduler: each song or video is converted once into a
// 44.1 kHz 16-bit stereo WAV (and a video also into an AVI the player renders) in the folder
// "Cache" of the program folder, listed in "audiocache.dat". A copy is current while the media's
// modification time is unchanged. The time stamps that name the copies (DateStamp) are used by
// the scheduler and the importers as well.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vavoviruv/media/cache_index.h"

namespace modAudioCache {

inline constexpr char kCacheFolderName[] = "Cache";
inline constexpr char kExtractingAudio[] = "Extracting Audio From Media File";
inline constexpr char kExtractingVideo[] = "Extracting Video (This may take a while)";

// YearCode(n): the hex digits of n (a negative n as eight digits of two's complement), with 0-9
// written as G-P and A-F as Q-V.
std::string YearCode(int32_t n);
// YearCode(year - 2000) and the upper-case hex of the seconds since 1 January 00:00:00 of that
// year, counted on the local calendar (a day is 86400 seconds, whatever the clocks did).
std::string DateStamp(std::chrono::local_seconds when);
// The path up to and including its last "/"; the path itself when it has none.
std::string FolderOf(std::string_view path);
// DateStamp of the file's modification time as local time. Throws VelkinError when the file
// cannot be examined.
std::string MediaFileStamp(const std::filesystem::path& media);
// The local date and time now, to the second.
std::chrono::local_seconds LocalNow();
// True for the media kinds whose picture is cached too (avi, mpg, wmv, any case).
bool IsVideoMedia(std::string_view path);

// What the cache shows on the program's main window while it converts.
class CacheHost {
 public:
  virtual ~CacheHost() = default;
  virtual void SetSubStatus(std::string_view text) = 0;   // lblSubStatus
  virtual int32_t ProgressMax() = 0;                      // pbrStatus
  virtual int32_t ProgressValue() = 0;
  virtual void SetProgressMax(int32_t max) = 0;
  virtual void SetProgressValue(int32_t value) = 0;
  virtual void DoEvents() = 0;                            // pumped while a conversion runs
  virtual void Log(std::string_view line) = 0;            // the program's log
  // True once the program stops what needs the conversion (the scheduler's show): the
  // conversion is abandoned, and the caching throws.
  virtual bool Abandoned() { return false; }
};

// A host that shows nothing and logs to the error handler's log.
class QuietCacheHost : public CacheHost {
 public:
  void SetSubStatus(std::string_view) override {}
  int32_t ProgressMax() override { return max_; }
  int32_t ProgressValue() override { return value_; }
  void SetProgressMax(int32_t max) override { max_ = max; }
  void SetProgressValue(int32_t value) override { value_ = value; }
  void DoEvents() override {}
  void Log(std::string_view line) override;

 private:
  int32_t max_ = 100;
  int32_t value_ = 0;
};

// One conversion at a time, started and then polled from the user-interface thread.
class CacheConverter {
 public:
  enum class Kind { kWav, kAvi };
  virtual ~CacheConverter() = default;
  // Starts converting `source` into a new file `target`.
  virtual void Start(Kind kind, const std::filesystem::path& source,
                     const std::filesystem::path& target) = 0;
  // The progress in seconds (total 0 when unknown); true once the conversion has ended.
  virtual bool Poll(double& done, double& total) = 0;
  virtual bool Succeeded() = 0;
  virtual std::string ErrorText() = 0;
  // Cancels a running conversion and waits for its end.
  virtual void Cancel() = 0;
};

// The media engine's converter on a worker thread.
std::unique_ptr<CacheConverter> NewMediaConverter();

class AudioCache {
 public:
  struct Options {
    std::filesystem::path program_folder;
    CacheHost* host = nullptr;                        // a QuietCacheHost when null
    std::unique_ptr<CacheConverter> converter;        // the media engine's when null
    std::function<std::chrono::local_seconds()> now;  // LocalNow when unset
    // A conversion that reports no progress for this long is cancelled and fails.
    std::chrono::milliseconds stall_limit{60000};
    int lock_timeout_ms = 10000;
  };

  explicit AudioCache(Options options);
  ~AudioCache();
  AudioCache(const AudioCache&) = delete;
  AudioCache& operator=(const AudioCache&) = delete;

  const std::filesystem::path& CacheFolder() const { return cache_folder_; }
  const std::filesystem::path& IndexFile() const { return index_.file(); }
  void SetHost(CacheHost* host);
  // Replaces the converter between conversions (tests give one that runs until cancelled).
  void SetConverter(std::unique_ptr<CacheConverter> converter);

  // Reads the index, or creates an empty one when there is none. An unreadable index is kept
  // aside as "audiocache.dat.unreadable", logged, and a new empty one started. Also makes the
  // "Cache" folder when it is missing.
  void OpenAudioCache();
  // The record of exactly this path; empty strings when there is none.
  MediaCacheRecord FindCacheRecord(const std::string& media_path);
  // True when the media exists and its cached copies are present and current.
  bool IsMediaCached(const std::string& media_path);
  // (Re)makes the cached copies of the media and its record. New files are made first; only
  // when all conversions succeed is the record replaced and the old copies deleted, unless
  // another program cached the same media meanwhile: its current copies and record stay, and
  // the new files go. Throws VelkinError with the converter's message on failure, keeping the
  // old record and copies and leaving no new file behind. A call from inside a running
  // conversion's pumping fails at once.
  void CacheMediaFile(const std::string& media_path);
  // Converts a video into the AVI `target` (replaced only when the conversion succeeds).
  void ExtractVideo(const std::filesystem::path& source, const std::filesystem::path& target);
  // The record's WAV name with ".avi" in place of its extension; empty without a record.
  std::string CachedVideoFileName(const std::string& media_path);
  // The WAV names of all records, as they stand in the index now.
  std::vector<std::string> CacheFileNames();
  // Runs `fn` with the index locked and freshly read, so that no caching commits meanwhile
  // (the purge of unreferenced cache files uses it).
  void WithIndexLocked(const std::function<void(const std::vector<MediaCacheRecord>&)>& fn);

  bool Converting() const { return busy_; }

 private:
  void Convert(CacheConverter::Kind kind, const std::filesystem::path& source,
               const std::filesystem::path& target, const char* status);
  const std::vector<MediaCacheRecord>& FreshRecords();
  void EnsureCacheFolder();
  void DeleteOld(const std::filesystem::path& file);
  // Whether the record's copies are of the media as stamped and all present.
  bool CurrentCopies(const MediaCacheRecord& r, const std::string& stamp, bool video) const;

  CacheHost* host_;
  QuietCacheHost quiet_;
  std::unique_ptr<CacheConverter> converter_;
  std::function<std::chrono::local_seconds()> now_;
  std::chrono::milliseconds stall_limit_;
  int lock_timeout_ms_;
  std::filesystem::path cache_folder_;
  CacheIndexFile index_;
  bool busy_ = false;
};

// The program's one cache in its program folder, over the host the main window sets.
AudioCache& Cache();
void SetCacheHost(CacheHost* host);

void OpenAudioCache();
MediaCacheRecord FindCacheRecord(const std::string& media_path);
bool IsMediaCached(const std::string& media_path);
void CacheMediaFile(const std::string& media_path);
void ExtractVideo(const std::filesystem::path& source, const std::filesystem::path& target);
std::string CachedVideoFileName(const std::string& media_path);

}  // namespace modAudioCache
