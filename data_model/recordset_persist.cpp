#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <system_error>
#include <utility>

#include "data_model/adtg/adtg_reader.h"
#include "data_model/adtg/adtg_writer.h"
#include "data_model/large_buffer.h"
#include "data_model/recordset.h"
#include "platform/app/file_io.h"
#include "platform/base/velkin_error.h"

// Open(path) and Save: the recordset's files are ADTG.
namespace VelkinData3 {
using velkin::VelkinError;
namespace err = velkin::err;
namespace fs = std::filesystem;

namespace {
constexpr char kSource[] = "VelkinData3.Recordset";

[[noreturn]] void FailErrno(int error, const std::string& what, const fs::path& path) {
  const int32_t number = error == ENOENT   ? err::kFileNotFound
                         : error == EEXIST ? err::kFileAlreadyExists
                                           : err::kPathFileAccess;
  throw VelkinError(number, kSource, what + " " + path.string() + ": " + std::strerror(error));
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// The whole file in one buffer, read with plain reads (large files are tens of megabytes).
struct FileBytes {
  std::unique_ptr<uint8_t[]> data;
  size_t size = 0;
};

FileBytes ReadWholeFile(const fs::path& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) FailErrno(errno, "Cannot open", path);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) FailErrno(errno, "Cannot read", path);
  if (!S_ISREG(st.st_mode)) FailErrno(EISDIR, "Cannot read", path);
  FileBytes file;
  size_t capacity = static_cast<size_t>(st.st_size) + 1;  // one more byte shows growth
  file.data.reset(new uint8_t[capacity]);
  AdviseLargeBuffer(file.data.get(), capacity);
  for (;;) {
    if (file.size == capacity) {  // the file grew while we read it
      std::unique_ptr<uint8_t[]> bigger(new uint8_t[capacity * 2]);
      std::memcpy(bigger.get(), file.data.get(), file.size);
      file.data = std::move(bigger);
      capacity *= 2;
    }
    const ssize_t n = ::read(fd.get(), file.data.get() + file.size, capacity - file.size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) FailErrno(errno, "Cannot read", path);
    if (n == 0) break;
    file.size += static_cast<size_t>(n);
  }
  return file;
}

void WriteAll(int fd, std::span<const uint8_t> bytes, const fs::path& temp) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) FailErrno(errno, "Cannot write", temp);
    done += static_cast<size_t>(n);
  }
}

// Moves the finished temporary file into place unless the target exists by then.
void CommitNoReplace(const fs::path& temp, const fs::path& target) {
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return;
  int error = errno;
  if (error == EINVAL || error == ENOSYS) {  // a file system without the no-replace rename
    std::error_code ec;
    if (fs::exists(target, ec) || ec) {
      error = EEXIST;
    } else if (::rename(temp.c_str(), target.c_str()) == 0) {
      return;
    } else {
      error = errno;
    }
  }
  FailErrno(error, "Cannot save", target);
}
}  // namespace

void Recordset::Open(const fs::path& path) {
  if (open_) throw VelkinError(err::kInvalidCall, kSource, "The recordset is already open");
  adtg::AdtgTable table;
  try {
    const FileBytes file = ReadWholeFile(path);
    table = adtg::AdtgReader::Read(std::span<const uint8_t>(file.data.get(), file.size));
  } catch (const std::bad_alloc&) {
    throw VelkinError(err::kOutOfMemory, kSource, "Out of memory opening " + path.string());
  } catch (const VelkinError& e) {
    if (e.description().find(path.string()) != std::string::npos) throw;
    throw VelkinError(e.number(), e.source(), path.string() + ": " + e.description());
  }
  Assign(std::move(table.fields), std::move(table.rows));
}

void Recordset::Save(const fs::path& path, int32_t persist_format) const {
  if (persist_format != adPersistADTG) {
    throw VelkinError(err::kInvalidCall, kSource,
                      "Unsupported save format " + std::to_string(persist_format));
  }
  std::error_code ec;
  if (fs::exists(fs::symlink_status(path, ec))) {
    throw VelkinError(err::kFileAlreadyExists, kSource, "File already exists: " + path.string());
  }
  // Streamed to a temporary file beside the target, which takes its place only when complete.
  const fs::path temp = velkin::app::TempPathBeside(path);
  Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (fd.get() < 0) FailErrno(errno, "Cannot save", path);
  struct FileSink : adtg::AdtgWriter::Sink {
    int fd;
    const fs::path& temp;
    FileSink(int f, const fs::path& t) : fd(f), temp(t) {}
    void Begin(uint64_t) override {}
    void Put(std::span<const uint8_t> piece) override { WriteAll(fd, piece, temp); }
  } sink(fd.get(), temp);
  try {
    try {
      adtg::AdtgWriter::Write(*this, sink);
    } catch (const std::bad_alloc&) {
      throw VelkinError(err::kOutOfMemory, kSource, "Out of memory saving " + path.string());
    }
    if (::fsync(fd.get()) != 0) FailErrno(errno, "Cannot write", temp);
    if (::close(fd.release()) != 0) FailErrno(errno, "Cannot write", temp);
    CommitNoReplace(temp, path);
  } catch (...) {
    fs::remove(temp, ec);
    throw;
  }
}

}  // namespace VelkinData3
