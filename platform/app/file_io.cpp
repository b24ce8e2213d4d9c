#include "platform/app/file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <system_error>

#include "platform/base/velkin_error.h"

namespace velkin::app {
namespace fs = std::filesystem;

std::vector<uint8_t> ReadFileBytes(const fs::path& path) {
  std::error_code status_error;
  if (fs::is_directory(path, status_error)) {
    throw VelkinError(err::kPathFileAccess, "ReadFileBytes", "Not a file: " + path.string());
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::error_code ec;
    const bool exists = fs::exists(path, ec);
    throw VelkinError(exists ? err::kPathFileAccess : err::kFileNotFound, "ReadFileBytes",
                      (exists ? "Cannot read file: " : "File not found: ") + path.string());
  }
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.seekg(0, std::ios::beg);
  std::vector<uint8_t> bytes;
  if (size > 0) {
    bytes.resize(static_cast<size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), size);
    bytes.resize(static_cast<size_t>(in.gcount()));
  } else {  // not a regular file: no size to ask for
    in.clear();
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (in.bad()) {
    throw VelkinError(err::kPathFileAccess, "ReadFileBytes", "Read failed: " + path.string());
  }
  return bytes;
}

fs::path TempPathBeside(const fs::path& target) {
  static std::atomic<unsigned> counter{0};
  fs::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  std::string name = ".";
  name.append(target.filename().string()).append(".tmp-").append(std::to_string(getpid()));
  name.append("-").append(std::to_string(counter++));
  return dir / name;
}

void CommitTempFile(const fs::path& temp, const fs::path& target) {
  const int fd = ::open(temp.c_str(), O_RDONLY);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const std::string why = std::strerror(errno);
    std::error_code ec;
    fs::remove(temp, ec);
    throw VelkinError(err::kPathFileAccess, "WriteFileAtomic",
                      "Cannot replace " + target.string() + ": " + why);
  }
}

void WriteFileAtomic(const fs::path& path, std::span<const uint8_t> bytes) {
  const fs::path temp = TempPathBeside(path);
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (out) out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (out) out.flush();
    if (!out) {
      std::error_code ec;
      fs::remove(temp, ec);
      throw VelkinError(err::kPathFileAccess, "WriteFileAtomic", "Cannot write " + path.string());
    }
  }
  CommitTempFile(temp, path);
}

void WriteFileAtomic(const fs::path& path, std::string_view bytes) {
  WriteFileAtomic(path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()),
                                                  bytes.size()));
}

}  // namespace velkin::app
