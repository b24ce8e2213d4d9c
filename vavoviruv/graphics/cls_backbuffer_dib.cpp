/*
 * Stores bitmap pages that are each in one of three states: pixels in memory, a source function
 * not run yet, or pixels in the page file. No flag records the state; it follows from whether the
 * pixel vector is empty and whether a source is set. PagePixels turns any state into pixels, and
 * fetching, exporting and leaving disk mode all go through it. Pictures and drawn sources are
 * stored through SetBackBufferDib, which in disk mode writes the pixels out and empties the
 * vector. The page's size must be set before its place in the file can be worked out.
 */
#include "vavoviruv/graphics/cls_backbuffer_dib.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "platform/base/velkin_error.h"

using velkin::VelkinError;
namespace err = velkin::err;

namespace {
constexpr int32_t kObjectNotSet = 91;
constexpr int32_t kInputPastEnd = 62;
constexpr int32_t kBadRecordNumber = 63;

// Must be called straight after the failing system call. It copies errno first, because building
// the message could change it.
[[noreturn]] void ThrowFileError(const char* source, const std::filesystem::path& path) {
  const int code = errno;
  const int32_t number = code == ENOENT ? err::kFileNotFound : err::kPathFileAccess;
  throw VelkinError(number, source, path.string() + ": " + std::strerror(code));
}

void WriteAll(int fd, const std::vector<uint8_t>& bytes, int64_t offset, const char* source,
              const std::filesystem::path& path) {
  size_t done = 0;
  // pwrite may store fewer bytes than asked, so the loop goes on from what is done. A signal that
  // interrupts the call only repeats it, and a return of 0 counts as a failure so that the loop
  // cannot spin forever.
  while (done < bytes.size()) {
    const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done,
                               static_cast<off_t>(offset + static_cast<int64_t>(done)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ThrowFileError(source, path);
    done += static_cast<size_t>(n);
  }
}

void ReadAll(int fd, std::vector<uint8_t>& bytes, int64_t offset, const char* source,
             const std::filesystem::path& path) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done,
                              static_cast<off_t>(offset + static_cast<int64_t>(done)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ThrowFileError(source, path);
    // pread returns 0 only at the end of the file here, since the requested count is never 0. A
    // file that is too short is therefore an error and not a partly filled page.
    if (n == 0) {
      throw VelkinError(kInputPastEnd, source, "Input past end of file: " + path.string());
    }
    done += static_cast<size_t>(n);
  }
}

// Closes the descriptor when the scope ends, whatever happens.
struct FdGuard {
  int fd;
  ~FdGuard() {
    // The guard may hold the -1 of a failed open, so callers can create it first and test the
    // descriptor afterwards.
    if (fd >= 0) ::close(fd);
  }
};
}  // namespace

clsBackbufferDIB::~clsBackbufferDIB() { CloseAndDeleteFile(); }

void clsBackbufferDIB::CloseAndDeleteFile() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!file_name_.empty()) {
    // The overload with an error code does not throw, which matters because the destructor runs
    // this too. A file that is already gone is no error.
    std::error_code ignored;
    std::filesystem::remove(file_name_, ignored);
  }
}

void clsBackbufferDIB::RenderMemory() {
  if (render_method_ == kRenderDisk && fd_ >= 0) {
    // Bring the pages home before their file goes; read all first so a failure changes nothing.
    std::vector<std::vector<uint8_t>> loaded(pages_.size());
    for (size_t i = 0; i < pages_.size(); ++i) {
      const Page& page = pages_[i];
      // No pixels, no source and a real size together mean that the page lives in the file. Pages
      // with a source stay undrawn, as they do not depend on the file.
      if (page.pixels.empty() && !page.source && page.width > 0 && page.height > 0) {
        loaded[i] = PagePixels(static_cast<int32_t>(i), page);
      }
    }
    for (size_t i = 0; i < pages_.size(); ++i) {
      if (!loaded[i].empty()) pages_[i].pixels = std::move(loaded[i]);
    }
  }
  // Only now may the file go, since PagePixels needed the open descriptor for the reads above.
  render_method_ = kRenderMemory;
  CloseAndDeleteFile();
}

void clsBackbufferDIB::RenderDisk(const std::filesystem::path& file_name) {
  // A second page file replaces the first; pages that lived only there are gone with it.
  if (fd_ >= 0) {
    CloseAndDeleteFile();
    for (Page& page : pages_) {
      // A default Page has size 0 x 0, so a later fetch gives a null picture instead of reading
      // the new, empty file.
      if (page.pixels.empty() && !page.source) page = Page{};
    }
  }
  std::error_code ignored;
  std::filesystem::remove(file_name, ignored);
  const int fd = ::open(file_name.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) ThrowFileError("RenderDisk", file_name);
  // The members change only after a successful open. If it fails, fd_ stays negative, and stores
  // keep their pixels in memory because they test fd_ as well as the mode.
  fd_ = fd;
  file_name_ = file_name;
  // Pages already in memory stay there, and a page with a source goes to the file when it is first
  // fetched.
  render_method_ = kRenderDisk;
}

const clsBackbufferDIB::Page& clsBackbufferDIB::PageAt(int32_t index, const char* source) const {
  if (index < 0 || index > UpperBounds()) {
    throw VelkinError(err::kSubscriptOutOfRange, source, "Subscript out of range");
  }
  return pages_[static_cast<size_t>(index)];
}

clsBackbufferDIB::Page& clsBackbufferDIB::PageAt(int32_t index, const char* source) {
  // std::as_const selects the const overload; without it this function would call itself forever.
  // The cast back is allowed because this object is not const.
  return const_cast<Page&>(std::as_const(*this).PageAt(index, source));
}

// The offset uses the page's own size, so pages sharing a file keep apart only while their sizes
// are equal. For 800 x 600 pages of 1920000 bytes, page 1200 starts at 2304000000, already past
// the 32-bit range.
int64_t clsBackbufferDIB::PageOffset(int32_t index) const {
  // 64-bit positions: a long show with a large grid passes 2 GiB.
  int64_t offset = 0;
  if (__builtin_mul_overflow(static_cast<int64_t>(index), BinaryBytes(index), &offset) ||
      offset + BinaryBytes(index) < offset) {
    throw VelkinError(err::kOverflow, "clsBackbufferDIB", "Overflow");
  }
  return offset;
}

// The order of the tests matters: memory first, then the source, and the file only when neither is
// there. The result is a copy and the page is not changed, so a source run from here stays set.
std::vector<uint8_t> clsBackbufferDIB::PagePixels(int32_t index, const Page& page) const {
  if (!page.pixels.empty()) return page.pixels;
  if (page.source) {
    std::vector<uint8_t> pixels = page.source();
    // A source that cannot draw its page gives a black one.
    if (static_cast<int64_t>(pixels.size()) != BinaryBytes(index)) {
      pixels.assign(static_cast<size_t>(BinaryBytes(index)), 0);
    }
    return pixels;
  }
  std::vector<uint8_t> pixels(static_cast<size_t>(BinaryBytes(index)));
  // A page of size 0, such as a gap in the table, needs no file and gives an empty vector.
  if (!pixels.empty()) {
    if (fd_ < 0) throw VelkinError(err::kPathFileAccess, "clsBackbufferDIB", "No page file");
    ReadAll(fd_, pixels, PageOffset(index), "BackBufferPicture", file_name_);
  }
  return pixels;
}

void clsBackbufferDIB::SetBackBufferPicture(int32_t index, velkin::gdi::PicturePtr&& picture) {
  const velkin::gdi::PicturePtr held = std::move(picture);  // the caller's reference ends here
  if (index < 0) throw VelkinError(err::kSubscriptOutOfRange, "BackBufferPicture", "Subscript");
  if (!held) throw VelkinError(kObjectNotSet, "BackBufferPicture", "Object variable not set");
  SetBackBufferDib(index, held->Width(), held->Height(), held->ToDib());
}

void clsBackbufferDIB::SetBackBufferDib(int32_t index, int32_t width, int32_t height,
                                        std::vector<uint8_t>&& pixels) {
  if (index < 0) throw VelkinError(err::kSubscriptOutOfRange, "BackBufferPicture", "Subscript");
  if (width < 0 || height < 0 ||
      static_cast<int64_t>(pixels.size()) != int64_t{width} * height * 4) {
    throw VelkinError(err::kInvalidCall, "BackBufferPicture",
                      "Pixel data does not match the picture size");
  }
  // Indexes skipped by the growth become pages of size 0: storing page 5 in an empty store creates
  // 0 to 4 as gaps that fetch as null.
  if (index > UpperBounds()) pages_.resize(static_cast<size_t>(index) + 1);
  Page& page = pages_[static_cast<size_t>(index)];
  page.width = width;
  page.height = height;
  page.pixels = std::move(pixels);
  // The source has to go, because PagePixels would otherwise run it again instead of reading the
  // file once the vector is emptied below.
  page.source = nullptr;
  if (render_method_ == kRenderDisk && fd_ >= 0 && !page.pixels.empty()) {
    // PageOffset reads the width and height set above. If the write throws, the pixels are still
    // in memory and the page can be fetched from there.
    WriteAll(fd_, page.pixels, PageOffset(index), "BackBufferPicture", file_name_);
    page.pixels.clear();
    page.pixels.shrink_to_fit();
  }
}

void clsBackbufferDIB::SetBackBufferSource(int32_t index, int32_t width, int32_t height,
                                           PageSource source) {
  if (index < 0) throw VelkinError(err::kSubscriptOutOfRange, "BackBufferPicture", "Subscript");
  if (width < 0 || height < 0 || !source) {
    throw VelkinError(err::kInvalidCall, "BackBufferPicture", "No page to store");
  }
  if (index > UpperBounds()) pages_.resize(static_cast<size_t>(index) + 1);
  Page& page = pages_[static_cast<size_t>(index)];
  // Replaces the whole entry, so old pixels are released. An older copy in the page file is
  // ignored, as a set source is looked at before the file.
  page = Page{width, height, {}, std::move(source)};
  if (render_method_ == kRenderDisk && fd_ >= 0) {
    // The index is already in the table, so this call does not resize it and the reference to the
    // page stays valid.
    SetBackBufferDib(index, width, height, PagePixels(index, page));
  }
}

velkin::gdi::PicturePtr clsBackbufferDIB::BackBufferPicture(int32_t index) {
  if (index < 0) throw VelkinError(err::kSubscriptOutOfRange, "BackBufferPicture", "Subscript");
  if (index > UpperBounds()) return nullptr;
  // Drawing a source below stores the page at the same index, which does not grow the table, so
  // this reference holds to the end.
  Page& page = pages_[static_cast<size_t>(index)];
  if (page.width <= 0 || page.height <= 0) return nullptr;
  // Drawn once, then kept like any stored page (in the page file, in disk mode).
  if (page.source) SetBackBufferDib(index, page.width, page.height, PagePixels(index, page));
  // Read into a local buffer: a disk-mode fetch keeps nothing resident.
  const std::vector<uint8_t> pixels = PagePixels(index, page);
  return velkin::gdi::Picture::FromDib(page.width, page.height, pixels);
}

// Bytes in the page file are not erased; they simply have no entry any more, and later stores
// write over them.
void clsBackbufferDIB::Cls() { pages_.clear(); }

void clsBackbufferDIB::BinaryWrite(const std::filesystem::path& file_name, int64_t file_position,
                                   int32_t page_index) {
  const Page& page = PageAt(page_index, "BinaryWrite");
  if (file_position < 1) throw VelkinError(kBadRecordNumber, "BinaryWrite", "Bad record number");
  // The pixels are fetched before the target is opened, so a failed fetch does not create an empty
  // file. A page with a source is drawn for this copy but not kept.
  const std::vector<uint8_t> pixels = PagePixels(page_index, page);
  // There is no O_TRUNC, so other data in the target survives and several pages can be written
  // into one file at different positions.
  FdGuard file{::open(file_name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)};
  if (file.fd < 0) ThrowFileError("BinaryWrite", file_name);
  WriteAll(file.fd, pixels, file_position - 1, "BinaryWrite", file_name);
}

void clsBackbufferDIB::BinaryRead(const std::filesystem::path& file_name, int64_t file_position,
                                  int32_t page_index) {
  Page& page = PageAt(page_index, "BinaryRead");
  if (file_position < 1) throw VelkinError(kBadRecordNumber, "BinaryRead", "Bad record number");
  // A page not in memory (in the page file, or not drawn yet) takes its whole size.
  const bool in_memory = !page.pixels.empty();
  const bool to_file = !in_memory && render_method_ == kRenderDisk && fd_ >= 0;
  std::vector<uint8_t> pixels(in_memory ? page.pixels.size()
                                        : static_cast<size_t>(BinaryBytes(page_index)));
  FdGuard file{::open(file_name.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) ThrowFileError("BinaryRead", file_name);
  // Positions count from 1 and file offsets from 0, so position 1 reads from the first byte.
  ReadAll(file.fd, pixels, file_position - 1, "BinaryRead", file_name);  // page unchanged on error
  if (to_file) {
    WriteAll(fd_, pixels, PageOffset(page_index), "BinaryRead", file_name_);
  } else {
    page.pixels = std::move(pixels);
  }
  // The pixels just read replace a drawing that was still pending; a source left set would win
  // over the page file at the next fetch.
  page.source = nullptr;
}

int64_t clsBackbufferDIB::BinaryBytes(int32_t index) const {
  const Page& page = PageAt(index, "BinaryBytes");
  return static_cast<int64_t>(page.width) * page.height * 4;
}

int64_t clsBackbufferDIB::ResidentBytes() const {
  int64_t total = 0;
  for (const Page& page : pages_) total += static_cast<int64_t>(page.pixels.size());
  return total;
}
