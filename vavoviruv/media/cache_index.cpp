/*
 * Keeps an in-memory copy of the index file in step with the disk while several programs change
 * it. A change runs in a fixed order: take the lock, refresh the records, then write the full new
 * list while the lock is still held. The file's identity from the last read or write decides
 * whether a refresh must parse it again.
 */
#include "vavoviruv/media/cache_index.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>
#include <thread>

#include "data_model/recordset.h"
#include "platform/app/file_io.h"
#include "platform/base/velkin_error.h"

namespace modAudioCache {
namespace fs = std::filesystem;
using velkin::VelkinError;

namespace {
constexpr char kSource[] = "modAudioCache";
constexpr int32_t kPermissionDenied = 70;
constexpr const char* kFields[] = {"MediaFileName", "CacheFileName", "Checksum"};
}  // namespace

CacheIndexFile::CacheIndexFile(fs::path file) : file_(std::move(file)) {}

// The lock sits on its own file because each write renames a new file over the index; a lock on
// the index itself would stay with the replaced file and exclude nobody.
fs::path CacheIndexFile::lock_file() const {
  return file_.parent_path() / kIndexLockFileName;
}

CacheIndexFile::Lock& CacheIndexFile::Lock::operator=(Lock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

CacheIndexFile::Lock::~Lock() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

CacheIndexFile::Lock CacheIndexFile::TakeLock(int timeout_ms) const {
  const fs::path path = lock_file();
  // O_CLOEXEC keeps a program started meanwhile from inheriting the descriptor, which would hold
  // the lock after this one is closed. O_NOFOLLOW makes the open fail if the lock path is a
  // symbolic link.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) {
    throw VelkinError(kPermissionDenied, kSource,
                      "Cannot open " + path.string() + ": " + std::strerror(errno));
  }
  // Owns the descriptor from here on, so the throws below close it too.
  Lock lock(fd);
  // A lock is held only for a read and a rewrite of the index, never during a conversion.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  // Polls without blocking so the deadline can be checked between tries; a timeout of 0 still
  // makes one attempt.
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) {
      throw VelkinError(kPermissionDenied, kSource,
                        "Cannot lock " + path.string() + ": " + std::strerror(errno));
    }
    if (std::chrono::steady_clock::now() >= give_up) {
      throw VelkinError(kPermissionDenied, kSource,
                        "The media cache index is kept busy by another program (" +
                            path.string() + ")");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return lock;
}

// Device and inode are part of the identity because a rename puts a different file under the same
// path, even if size and time match. The time is joined into nanoseconds: 2 s and 5 ns give
// 2000000005.
bool CacheIndexFile::Stat(const fs::path& file, Identity& id) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return false;
  id.dev = st.st_dev;
  id.ino = st.st_ino;
  id.size = st.st_size;
  id.mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return true;
}

void CacheIndexFile::Refresh() {
  // The identity is taken before the file is opened. If another program replaces the index in
  // between, the older identity is stored and the next call reads again instead of missing the
  // change.
  Identity now{};
  if (!Stat(file_, now)) {
    records_.clear();
    have_read_ = false;
    return;
  }
  if (have_read_ && now == read_) return;

  VelkinData3::Recordset rs;
  std::vector<MediaCacheRecord> records;
  try {
    rs.Open(file_);
    for (const char* field : kFields) {
      if (!rs.FieldExists(field)) {
        throw VelkinError(velkin::err::kBadFileFormat, kSource,
                          std::string("The field ") + field + " is missing");
      }
    }
    if (rs.RecordCount() > 0) {
      for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) {
        records.push_back(
            {rs.GetString("MediaFileName"), rs.GetString("CacheFileName"), rs.GetString("Checksum")});
      }
    }
  } catch (const VelkinError& e) {
    throw VelkinError(e.number(), kSource,
                      "The media cache index " + file_.string() + " cannot be read: " +
                          e.description());
  }
  // Reached only after a complete read, so a failure above leaves the old records and identity in
  // place.
  records_ = std::move(records);
  read_ = now;
  have_read_ = true;
}

void CacheIndexFile::Write(const std::vector<MediaCacheRecord>& records) {
  VelkinData3::Recordset rs;
  for (const char* field : kFields) {
    rs.AppendField(field, VelkinData3::adVarChar, static_cast<int32_t>(kIndexTextSize));
  }
  rs.Open();
  rs.SetOptimize("MediaFileName", true);
  for (const auto& r : records) {
    rs.AddNew();
    rs.SetValue("MediaFileName", r.MediaFileName);
    rs.SetValue("CacheFileName", r.CacheFileName);
    rs.SetValue("Checksum", r.Checksum);
  }
  const fs::path temp = velkin::app::TempPathBeside(file_);
  try {
    rs.Save(temp);
  } catch (...) {
    // The error code overload keeps a failed removal from throwing in place of the save error
    // being passed on.
    std::error_code ec;
    fs::remove(temp, ec);
    throw;
  }
  velkin::app::CommitTempFile(temp, file_);
  // Takes over what was just written, so the next Refresh need not parse it. If the stat fails,
  // have_read_ becomes false and that Refresh reads the file.
  records_ = records;
  have_read_ = Stat(file_, read_);
}

void CacheIndexFile::SetAside() {
  fs::path aside = file_;
  aside += ".unreadable";
  std::error_code ec;
  // The rename replaces an index set aside earlier, so one such copy is kept at most. The records
  // are forgotten only once it succeeds.
  fs::rename(file_, aside, ec);
  if (ec) {
    throw VelkinError(kPermissionDenied, kSource,
                      "Cannot move " + file_.string() + " aside: " + ec.message());
  }
  records_.clear();
  have_read_ = false;
}

}  // namespace modAudioCache
