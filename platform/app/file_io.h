#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

// Reading whole files and replacing files, for every reader and writer of the suite.
namespace velkin::app {

// A whole file in one block, read with plain reads (large files are tens of megabytes).
struct FileBytes {
  std::unique_ptr<uint8_t[]> data;
  size_t size = 0;
  std::span<const uint8_t> bytes() const { return {data.get(), size}; }
};

// Reads a whole regular file. Throws VelkinError: file not found, or path/file access for a
// folder, a device or a read that fails.
FileBytes ReadWholeFile(const std::filesystem::path& path);
std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path);

// Reads a regular file of `size` bytes into the memory `place(size)` returns, `step` bytes at a
// time, calling `before_step(done, size)` before each: a long read reports progress, and a throw
// from it gives the read up. Returns the bytes read (fewer when the file shrank meanwhile; bytes
// it grew by are left). Throws as ReadWholeFile does.
size_t ReadFileInSteps(const std::filesystem::path& path,
                       const std::function<uint8_t*(size_t size)>& place, size_t step,
                       const std::function<void(size_t done, size_t size)>& before_step);

// True when the path is an existing file that is not a folder; any error gives false.
bool FileExists(const std::filesystem::path& path);

// Whether a replacement waits for the disk. A cache (derived data the program rebuilds from the
// sequence) does not: after a crash it may hold the old bytes or none, but the rename still
// never shows a part of one, and skipping the flush saves a wait per file on every save.
enum class Durability { kFlushed, kCache };

// Writes a new version of a file without ever leaving a part of one in its place: the bytes go
// to a temporary file of a fresh, unguessable name beside the target (created exclusively, so
// nothing planted there is followed), each write, the flush to disk and the close are checked,
// then the temporary takes the target's name and the folder is flushed. On any failure the
// temporary is removed, the old file stays whole and a VelkinError says what went wrong.
class FileReplacer {
 public:
  explicit FileReplacer(std::filesystem::path target,
                        Durability durability = Durability::kFlushed);
  ~FileReplacer();  // removes the temporary unless committed
  FileReplacer(const FileReplacer&) = delete;
  FileReplacer& operator=(const FileReplacer&) = delete;

  void Write(std::span<const uint8_t> bytes);
  void Write(std::string_view bytes);
  // Writes at a place in the temporary (it grows as needed), leaving the place Write appends at
  // as it was. One thread at a time may write.
  void WriteAt(uint64_t offset, std::span<const uint8_t> bytes);
  void WriteAt(uint64_t offset, std::string_view bytes);
  // Cuts the temporary to `size` bytes (or extends it with zeros).
  void Resize(uint64_t size);
  // The temporary, for a writer that must open it by name itself (it already exists).
  const std::filesystem::path& temp_path() const { return temp_; }
  // Flushes (unless a cache) and closes the temporary, checked; Commit does this itself.
  void Finish();
  // Moves the finished temporary over the target.
  void Commit();
  // The same, but fails with "file already exists" when the target exists by then.
  void CommitNoReplace();

 private:
  void Fail(int error, const char* what);
  void Written(uint64_t from, uint64_t to);
  void StartWriteback();
  std::filesystem::path target_, temp_;
  Durability durability_;
  int fd_ = -1;
  bool committed_ = false;
  uint64_t appended_ = 0;  // where Write goes on
  uint64_t pending_from_ = 0, pending_to_ = 0;  // written, not yet sent on to the disk
};

// Replaces `path` with `bytes` through a FileReplacer.
void WriteFileAtomic(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                     Durability durability = Durability::kFlushed);
void WriteFileAtomic(const std::filesystem::path& path, std::string_view bytes,
                     Durability durability = Durability::kFlushed);

// A fresh temporary name in the same folder as `target` (not created): for a writer that makes
// the file itself (with O_EXCL) and hands it to CommitTempFile.
std::filesystem::path TempPathBeside(const std::filesystem::path& target);

// Flushes `temp` to disk (checked), renames it over `target` and flushes the folder (a cache:
// only renames). Removes `temp` and throws VelkinError on failure, leaving the target as it was.
void CommitTempFile(const std::filesystem::path& temp, const std::filesystem::path& target,
                    Durability durability = Durability::kFlushed);

// Gives `temp` a second, fresh temporary name beside `target` (a hard link), for committing the
// same bytes under several names; empty when the folder cannot link.
std::filesystem::path LinkTempBeside(const std::filesystem::path& temp,
                                     const std::filesystem::path& target);

}  // namespace velkin::app
