#include "platform/app/file_io.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/base/large_block.h"
#include "platform/base/velkin_error.h"

namespace velkin::app {
namespace fs = std::filesystem;

namespace {
constexpr char kReadSource[] = "ReadFileBytes";
constexpr char kWriteSource[] = "WriteFileAtomic";

int32_t ErrorNumber(int error) {
  return error == ENOENT ? err::kFileNotFound
         : error == EEXIST ? err::kFileAlreadyExists
                           : err::kPathFileAccess;
}

[[noreturn]] void Throw(int error, const char* source, const std::string& what) {
  throw VelkinError(ErrorNumber(error), source, what + ": " + std::strerror(error));
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Twelve letters from the kernel's random source: a name nobody can plant a link at in advance.
std::string RandomSuffix() {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  uint8_t raw[12] = {};
  if (::getrandom(raw, sizeof raw, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof raw)) {
    static unsigned counter = 0;  // no entropy yet: O_EXCL still refuses anything planted
    const uint64_t mix = (static_cast<uint64_t>(::getpid()) << 32) ^ ++counter ^
                         reinterpret_cast<uintptr_t>(&counter);
    std::memcpy(raw, &mix, sizeof mix);
  }
  std::string s;
  for (const uint8_t b : raw) s += kLetters[b % (sizeof kLetters - 1)];
  return s;
}

void SyncFolder(const fs::path& file) {
  fs::path dir = file.parent_path();
  if (dir.empty()) dir = ".";
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;  // the rename stands; only its durability is left to the system
  ::fsync(fd);
  ::close(fd);
}

void WriteAll(int fd, const uint8_t* data, size_t size, int& error) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : ENOSPC;
      return;
    }
    done += static_cast<size_t>(n);
  }
}

void RemoveQuietly(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

// Freeing a replaced file of tens of megabytes (its cached pages and its blocks) takes a rename
// tens of milliseconds. Held open across the rename, the old file is freed by the last close
// instead, on a thread of its own. Small files are not worth a thread.
constexpr off_t kFreeLaterBytes = 1 << 20;

int HoldOldFile(const fs::path& target) {
  const int fd = ::open(target.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 ||
      st.st_size < kFreeLaterBytes) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void FreeLater(int fd) {
  if (fd < 0) return;
  try {
    std::thread([fd] { ::close(fd); }).detach();
  } catch (const std::system_error&) {
    ::close(fd);  // no thread to spare: free it here
  }
}

// Renames `from` over `to`; a large file it replaces is freed later, off the caller's time.
int RenameOver(const fs::path& from, const fs::path& to) {
  const int old = HoldOldFile(to);
  if (::rename(from.c_str(), to.c_str()) != 0) {
    const int error = errno;
    if (old >= 0) ::close(old);
    return error;
  }
  FreeLater(old);
  return 0;
}

// A flushed file's pages are sent on to the disk in runs of this size as they are written.
constexpr size_t kWritebackBytes = 8 << 20;

// Puts a cache's temporary in the target's place; 0 or the error. A rename over an existing
// file makes ext4 write the new file out at once and then free the old file's written blocks,
// tens of milliseconds for a large cache. Exchanging the two names and removing the old file
// leaves the writing to the system, and readers still find the old file or the new one.
int ReplaceCache(const fs::path& temp, const fs::path& target) {
  struct stat st {};
  if (::lstat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    const int old = HoldOldFile(target);
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
      if (::unlink(temp.c_str()) == 0) {
        FreeLater(old);
        return 0;
      }
      // Not the file seen a moment ago (a folder put there meanwhile): back, and rename as
      // always.
      ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE);
    }
    if (old >= 0) ::close(old);
  }
  return RenameOver(temp, target);
}

// Opens a regular file for reading and gives its size. Throws as ReadWholeFile does.
Fd OpenRegularFile(const fs::path& path, size_t& size) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    const bool missing = errno == ENOENT;
    throw VelkinError(missing ? err::kFileNotFound : err::kPathFileAccess, kReadSource,
                      (missing ? "File not found: " : "Cannot read file: ") + path.string());
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) Throw(errno, kReadSource, "Cannot read file " + path.string());
  if (!S_ISREG(st.st_mode)) {
    throw VelkinError(err::kPathFileAccess, kReadSource, "Not a file: " + path.string());
  }
  size = static_cast<size_t>(st.st_size);
  return fd;
}

// One read of up to `n` bytes; 0 at the end of the file.
size_t ReadSome(const Fd& fd, uint8_t* into, size_t n, const fs::path& path) {
  for (;;) {
    const ssize_t got = ::read(fd.get(), into, n);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) Throw(errno, kReadSource, "Read failed " + path.string());
    return static_cast<size_t>(got);
  }
}
}  // namespace

size_t ReadFileInSteps(const fs::path& path, const std::function<uint8_t*(size_t)>& place,
                       size_t step, const std::function<void(size_t, size_t)>& before_step) {
  size_t size = 0;
  const Fd fd = OpenRegularFile(path, size);
  uint8_t* into = place(size);
  size_t done = 0;
  while (done < size) {
    before_step(done, size);
    const size_t got = ReadSome(fd, into + done, std::min(step, size - done), path);
    if (got == 0) break;  // the file shrank while it was read
    done += got;
  }
  return done;
}

FileBytes ReadWholeFile(const fs::path& path) {
  size_t size = 0;
  const Fd fd = OpenRegularFile(path, size);
  FileBytes file;
  size_t capacity = size + 1;  // one more byte shows growth
  file.data.reset(new uint8_t[capacity]);
  memory::AdviseLargeBuffer(file.data.get(), capacity);
  for (;;) {
    if (file.size == capacity) {  // the file grew while it was read
      std::unique_ptr<uint8_t[]> bigger(new uint8_t[capacity * 2]);
      std::memcpy(bigger.get(), file.data.get(), file.size);
      file.data = std::move(bigger);
      capacity *= 2;
    }
    const size_t n = ReadSome(fd, file.data.get() + file.size, capacity - file.size, path);
    if (n == 0) break;
    file.size += n;
  }
  return file;
}

std::vector<uint8_t> ReadFileBytes(const fs::path& path) {
  const FileBytes file = ReadWholeFile(path);
  return std::vector<uint8_t>(file.data.get(), file.data.get() + file.size);
}

bool FileExists(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  return !S_ISDIR(st.st_mode);
}

fs::path TempPathBeside(const fs::path& target) {
  fs::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  return dir / ("." + target.filename().string() + ".tmp-" + RandomSuffix());
}

FileReplacer::FileReplacer(fs::path target, Durability durability)
    : target_(std::move(target)), durability_(durability) {
  for (int attempt = 0; attempt < 16 && fd_ < 0; ++attempt) {
    temp_ = TempPathBeside(target_);
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd_ < 0 && errno != EEXIST) break;
  }
  if (fd_ < 0) {
    const int e = errno;
    temp_.clear();
    Throw(e, kWriteSource, "Cannot write " + target_.string());
  }
}

FileReplacer::~FileReplacer() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_ && !temp_.empty()) RemoveQuietly(temp_);
}

void FileReplacer::Fail(int error, const char* what) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) RemoveQuietly(temp_);
  temp_.clear();
  Throw(error, kWriteSource, std::string(what) + " " + target_.string());
}

void FileReplacer::Write(std::span<const uint8_t> bytes) {
  if (fd_ < 0) Fail(EBADF, "Cannot write");
  while (!bytes.empty()) {
    const size_t n = std::min(bytes.size(), kWritebackBytes);
    int error = 0;
    WriteAll(fd_, bytes.data(), n, error);
    if (error != 0) Fail(error, "Cannot write");
    Written(appended_, appended_ + n);
    appended_ += n;
    bytes = bytes.subspan(n);
  }
}

void FileReplacer::WriteAt(uint64_t offset, std::span<const uint8_t> bytes) {
  if (fd_ < 0) Fail(EBADF, "Cannot write");
  while (!bytes.empty()) {
    const size_t n = std::min(bytes.size(), kWritebackBytes);
    size_t done = 0;
    while (done < n) {
      const ssize_t w = ::pwrite(fd_, bytes.data() + done, n - done,
                                 static_cast<off_t>(offset + done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) Fail(w < 0 ? errno : ENOSPC, "Cannot write");
      done += static_cast<size_t>(w);
    }
    Written(offset, offset + n);
    offset += n;
    bytes = bytes.subspan(n);
  }
}

void FileReplacer::WriteAt(uint64_t offset, std::string_view bytes) {
  WriteAt(offset,
          std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

void FileReplacer::Resize(uint64_t size) {
  if (fd_ < 0) Fail(EBADF, "Cannot write");
  if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) Fail(errno, "Cannot write");
}

// A flushed file's written pages start for the disk a run at a time, so its flush finds little
// left to wait for. Errors show at the flush, which is checked.
void FileReplacer::Written(uint64_t from, uint64_t to) {
  if (durability_ != Durability::kFlushed) return;
  if (from != pending_to_) {
    StartWriteback();
    pending_from_ = from;
  }
  pending_to_ = to;
  if (pending_to_ - pending_from_ >= kWritebackBytes) StartWriteback();
}

void FileReplacer::StartWriteback() {
  if (pending_to_ > pending_from_) {
    ::sync_file_range(fd_, static_cast<off_t>(pending_from_),
                      static_cast<off_t>(pending_to_ - pending_from_), SYNC_FILE_RANGE_WRITE);
  }
  pending_from_ = pending_to_;
}

void FileReplacer::Write(std::string_view bytes) {
  Write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

void FileReplacer::Finish() {
  if (fd_ < 0) {
    if (temp_.empty()) Fail(EBADF, "Cannot write");
    return;  // finished before
  }
  if (durability_ == Durability::kFlushed && ::fsync(fd_) != 0) Fail(errno, "Cannot write");
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) Fail(errno, "Cannot write");
}

void FileReplacer::Commit() {
  Finish();
  if (durability_ == Durability::kCache) {
    if (const int error = ReplaceCache(temp_, target_); error != 0) Fail(error, "Cannot replace");
  } else if (const int error = RenameOver(temp_, target_); error != 0) {
    Fail(error, "Cannot replace");
  }
  committed_ = true;
  if (durability_ == Durability::kFlushed) SyncFolder(target_);
}

void FileReplacer::CommitNoReplace() {
  Finish();
  if (::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) != 0) {
    int error = errno;
    if (error == EINVAL || error == ENOSYS) {  // a file system without the no-replace rename
      // A hard link fails when the name exists, as the rename would.
      if (::link(temp_.c_str(), target_.c_str()) == 0) {
        RemoveQuietly(temp_);
        committed_ = true;
        SyncFolder(target_);
        return;
      }
      error = errno;
    }
    Fail(error, "Cannot save");
  }
  committed_ = true;
  SyncFolder(target_);
}

void WriteFileAtomic(const fs::path& path, std::span<const uint8_t> bytes, Durability durability) {
  FileReplacer out(path, durability);
  out.Write(bytes);
  out.Commit();
}

void WriteFileAtomic(const fs::path& path, std::string_view bytes, Durability durability) {
  WriteFileAtomic(path,
                  std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()),
                                           bytes.size()),
                  durability);
}

void CommitTempFile(const fs::path& temp, const fs::path& target, Durability durability) {
  auto fail = [&](int error, const char* what) {
    RemoveQuietly(temp);
    Throw(error, kWriteSource, std::string(what) + " " + target.string());
  };
  if (durability == Durability::kCache) {
    if (const int error = ReplaceCache(temp, target); error != 0) fail(error, "Cannot replace");
    return;
  }
  const int fd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) fail(errno, "Cannot write");
  if (::fsync(fd) != 0) {
    const int e = errno;
    ::close(fd);
    fail(e, "Cannot write");
  }
  if (::close(fd) != 0) fail(errno, "Cannot write");
  if (const int error = RenameOver(temp, target); error != 0) fail(error, "Cannot replace");
  SyncFolder(target);
}

fs::path LinkTempBeside(const fs::path& temp, const fs::path& target) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    fs::path name = TempPathBeside(target);
    if (::link(temp.c_str(), name.c_str()) == 0) return name;
    if (errno != EEXIST) break;
  }
  return {};
}

}  // namespace velkin::app
