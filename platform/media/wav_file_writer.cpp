/*
 * Writes samples to a temporary file behind a header whose sizes are still zero, then fills in the
 * header and commits the file. Write and WriteSilence may be called repeatedly until Finish or
 * Abort, after which file_ is null and Write throws. Leaving without Finish removes the temporary
 * file through the destructor.
 */
#include "platform/media/wav_file_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <system_error>

#include "platform/app/file_io.h"
#include "platform/base/le_bytes.h"
#include "platform/base/velkin_error.h"
#include "platform/media/media_types.h"

namespace velkin::media {

namespace {
constexpr const char* kSource = "WavFileWriter";
constexpr size_t kHeaderBytes = 44;
constexpr int kBytesPerFrame = kChannels * 2;
// The RIFF size field is 32 bits.
constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - (kHeaderBytes - 8);

std::vector<uint8_t> Header(uint32_t data_bytes) {
  le::Writer w;
  w.Bytes("RIFF");
  // The RIFF size leaves out the first 8 bytes: 36 for an empty file, 1036 for 1000 bytes of
  // sound.
  w.U32(data_bytes + static_cast<uint32_t>(kHeaderBytes - 8));
  w.Bytes("WAVE");
  w.Bytes("fmt ");
  w.U32(16);
  w.U16(1);  // PCM
  w.U16(kChannels);
  w.U32(kSampleRate);
  w.U32(kSampleRate * kBytesPerFrame);
  w.U16(kBytesPerFrame);
  w.U16(16);
  w.Bytes("data");
  w.U32(data_bytes);
  return w.Take();
}
}  // namespace

WavFileWriter::WavFileWriter(const std::filesystem::path& target)
    : target_(target), temp_(app::TempPathBeside(target)) {
  // Created exclusively: nothing planted at the temporary name is followed.
  const int fd = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  file_ = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
  if (fd >= 0 && file_ == nullptr) {
    ::close(fd);
    std::error_code ec;
    std::filesystem::remove(temp_, ec);
  }
  if (file_ == nullptr) temp_.clear();
  if (file_ == nullptr) {
    throw VelkinError(err::kPathFileAccess, kSource, "Cannot create " + target.string());
  }
  const auto header = Header(0);
  Put(header.data(), header.size());
}

WavFileWriter::~WavFileWriter() { Abort(); }

void WavFileWriter::Put(const uint8_t* bytes, size_t size) {
  if (std::fwrite(bytes, 1, size, file_) != size) {
    throw VelkinError(err::kPathFileAccess, kSource, "Cannot write " + target_.string());
  }
}

void WavFileWriter::Write(const int16_t* interleaved, size_t frames) {
  if (file_ == nullptr) throw VelkinError(err::kInvalidCall, kSource, "Writer is closed");
  // Checked before anything is written. The limit of 4294967259 bytes allows 1073741814 frames of
  // 4 bytes and keeps the 32-bit cast in Finish exact.
  if ((static_cast<uint64_t>(frames_) + frames) * kBytesPerFrame > kMaxDataBytes) {
    throw VelkinError(err::kOverflow, kSource, "Sound too long for a WAV file");
  }
  const size_t samples = frames * kChannels;
  buffer_.resize(samples * 2);
  // WAV samples are little-endian, whatever the machine's own byte order.
  for (size_t i = 0; i < samples; ++i) le::PutI16(&buffer_[i * 2], interleaved[i]);
  Put(buffer_.data(), buffer_.size());
  frames_ += static_cast<int64_t>(frames);
}

void WavFileWriter::WriteSilence(size_t frames) {
  std::vector<int16_t> zeros(std::min<size_t>(frames, 65536) * kChannels, 0);
  while (frames > 0) {
    // 100000 frames go out as 65536 and then 34464, so the block of zeros stays small; 0 frames
    // write nothing.
    const size_t n = std::min(frames, zeros.size() / kChannels);
    Write(zeros.data(), n);
    frames -= n;
  }
}

void WavFileWriter::Finish() {
  if (file_ == nullptr) throw VelkinError(err::kInvalidCall, kSource, "Writer is closed");
  const auto header = Header(static_cast<uint32_t>(frames_ * kBytesPerFrame));
  const bool ok = std::fseek(file_, 0, SEEK_SET) == 0 &&
                  std::fwrite(header.data(), 1, header.size(), file_) == header.size() &&
                  std::fflush(file_) == 0;
  // Buffered data may fail only at the flush or the close, so both results count before the file
  // is committed.
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!ok || !closed) {
    Abort();
    throw VelkinError(err::kPathFileAccess, kSource, "Cannot write " + target_.string());
  }
  app::CommitTempFile(temp_, target_);
  // Leaves the destructor nothing to remove. If the commit throws, temp_ is still set and the
  // destructor deletes the file.
  temp_.clear();
}

// Can be called again at no cost, as both members are cleared once dealt with. Removal errors are
// dropped because the destructor comes here.
void WavFileWriter::Abort() {
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!temp_.empty()) {
    std::error_code ec;
    std::filesystem::remove(temp_, ec);
    temp_.clear();
  }
}

}  // namespace velkin::media
