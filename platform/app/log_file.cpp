#include "platform/app/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace velkin::app {
namespace {

int OpenLog(const std::filesystem::path& path) {
  return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
}

bool Fail(std::string* error, const std::string& what, const std::filesystem::path& path, int e) {
  if (error) *error = what + " " + path.string() + ": " + std::strerror(e);
  return false;
}

}  // namespace

bool AppendToLog(const std::filesystem::path& path, std::string_view text, std::string* error,
                 uint64_t rotate_bytes) {
  int fd = OpenLog(path);
  if (fd < 0) return Fail(error, "Cannot open", path, errno);
  struct stat open_file {};
  if (::fstat(fd, &open_file) == 0 && static_cast<uint64_t>(open_file.st_size) > rotate_bytes) {
    // Only the log still at this name is set aside: another writer may have done it already.
    struct stat named {};
    if (::stat(path.c_str(), &named) == 0 && named.st_ino == open_file.st_ino &&
        named.st_dev == open_file.st_dev) {
      const std::filesystem::path previous = path.string() + ".1";
      ::rename(path.c_str(), previous.c_str());
    }
    ::close(fd);
    fd = OpenLog(path);
    if (fd < 0) return Fail(error, "Cannot open", path, errno);
  }
  // One write per text: O_APPEND places it whole at the end even with other writers.
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int e = n < 0 ? errno : ENOSPC;
      ::close(fd);
      return Fail(error, "Cannot write", path, e);
    }
    done += static_cast<size_t>(n);
  }
  if (::close(fd) != 0) return Fail(error, "Cannot write", path, errno);
  return true;
}

}  // namespace velkin::app
