#pragma once

// "audiocache.dat": the media cache's index, shared by the editor and the scheduler. Each change
// is made under an advisory lock on a file beside it: re-read, change, write a temporary file and
// rename it over the index. Readers re-read a file that changed since they last read it, so
// neither program drops the other's records and a crash never leaves half an index.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace modAudioCache {

inline constexpr char kIndexFileName[] = "audiocache.dat";
inline constexpr char kIndexLockFileName[] = "audiocache.dat.lock";
// The longest text a field of the index holds.
inline constexpr size_t kIndexTextSize = 1024;

// One record: the media's path as given, the cached WAV's file name, and the stamp of the
// media's modification time when it was cached. All empty when there is no record.
struct MediaCacheRecord {
  std::string MediaFileName;
  std::string CacheFileName;
  std::string Checksum;

  bool operator==(const MediaCacheRecord&) const = default;
};

class CacheIndexFile {
 public:
  explicit CacheIndexFile(std::filesystem::path file);

  // Holds the index's lock until destroyed.
  class Lock {
   public:
    Lock() = default;
    explicit Lock(int fd) : fd_(fd) {}
    Lock(Lock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Lock& operator=(Lock&& other) noexcept;
    ~Lock();
    bool Held() const { return fd_ >= 0; }

   private:
    int fd_ = -1;
  };

  // Waits up to `timeout_ms` for the lock; throws VelkinError 70 when another program keeps it.
  Lock TakeLock(int timeout_ms = 10000) const;

  // Reads the file again when it changed since the last read; a missing file is an empty index.
  // Throws VelkinError when the file cannot be read (the records are then left as they were).
  void Refresh();
  const std::vector<MediaCacheRecord>& Records() const { return records_; }

  // Replaces the file with these records (a temporary renamed over it). Throws VelkinError,
  // leaving the old file whole. The caller holds the lock.
  void Write(const std::vector<MediaCacheRecord>& records);

  // Keeps an unreadable index aside under "<name>.unreadable" so a new one can be started.
  void SetAside();

  const std::filesystem::path& file() const { return file_; }
  std::filesystem::path lock_file() const;

 private:
  struct Identity {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = -1;
    int64_t mtime_ns = 0;
    bool operator==(const Identity&) const = default;
  };
  static bool Stat(const std::filesystem::path& file, Identity& id);

  std::filesystem::path file_;
  std::vector<MediaCacheRecord> records_;
  Identity read_{};
  bool have_read_ = false;
};

}  // namespace modAudioCache
