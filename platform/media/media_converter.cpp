/*
 * Turns the chunks of a MediaDecoder into a WAV or an AVI file. Both conversions call Next until
 * kEnd, test the cancel flag before each chunk and lay the sound on a timeline that starts at 0.
 * ToAvi also gives each picture a numbered place at a fixed rate, and writes a temporary file that
 * becomes the target only after the encoder has finished. Errors and cancelling leave both
 * conversions as exceptions.
 */
#include "platform/media/media_converter.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "platform/app/file_io.h"
#include "platform/base/velkin_error.h"
#include "platform/media/media_decoder.h"
#include "platform/media/media_encoder.h"
#include "platform/media/media_types.h"
#include "platform/media/wav_file_writer.h"

namespace velkin::media {
namespace fs = std::filesystem;

namespace {

constexpr const char* kSource = "MediaConverter";
// Counted in sample frames: half a second, 22050 frames at 44.1 kHz.
constexpr int64_t kProgressEvery = kSampleRate / 2;
// 15000 places, ten minutes at 25 pictures per second. This bounds the work that one far-off
// timestamp can cause in ToAvi.
constexpr int64_t kMaxHeldPictures = 25 * 600;

void CheckCancel(const std::atomic<bool>* cancel) {
  if (cancel != nullptr && cancel->load()) {
    throw VelkinError(kConversionCancelled, kSource, "Conversion cancelled");
  }
}

// Lays decoded sound on the timeline from 0: gaps become silence, overlaps are dropped.
template <typename Sink>
void PlaceAudio(const MediaDecoder::Chunk& chunk, int64_t written, Sink&& sink) {
  // With 1000 frames written, a chunk of 300 starting at 900 loses its first 100 and the sink gets
  // a gap of 0 and 200 frames. One starting at 1500 gives a gap of 500 and all 300 frames. A chunk
  // that ends at or before 1000 never reaches the sink.
  int64_t first = chunk.first_frame;
  size_t skip = 0;
  if (first < written) {
    skip = static_cast<size_t>(std::min<int64_t>(written - first, chunk.Frames()));
    first += static_cast<int64_t>(skip);
  }
  if (skip == chunk.Frames()) return;
  sink(first - written, chunk.audio.data() + skip * kChannels, chunk.Frames() - skip);
}

}  // namespace

double MediaConverter::Length(const fs::path& source) {
  MediaDecoder decoder;
  decoder.Open(source, false);
  return decoder.Duration();
}

void MediaConverter::PixelSize(const fs::path& source, int* width, int* height) {
  MediaDecoder::PixelSize(source, width, height);
}

void MediaConverter::ToWav(const fs::path& source, const fs::path& target, const Progress& progress,
                           const std::atomic<bool>* cancel) {
  MediaDecoder decoder;
  decoder.Open(source, false);
  const double total = decoder.Duration();
  WavFileWriter writer(target);
  int64_t next_report = 0;
  bool any_sound = false;
  while (true) {
    CheckCancel(cancel);
    MediaDecoder::Chunk chunk = decoder.Next();
    if (chunk.kind == MediaDecoder::Chunk::Kind::kEnd) break;
    if (chunk.kind != MediaDecoder::Chunk::Kind::kAudio) continue;
    any_sound = true;
    PlaceAudio(chunk, writer.FramesWritten(), [&](int64_t gap, const int16_t* data, size_t n) {
      if (gap > 0) writer.WriteSilence(static_cast<size_t>(gap));
      writer.Write(data, n);
    });
    if (progress && writer.FramesWritten() >= next_report) {
      progress(FramesToSeconds(writer.FramesWritten()), total);
      next_report = writer.FramesWritten() + kProgressEvery;
    }
  }
  // A video without a sound track passes when its length is known, since the decoder supplies
  // silence for it.
  if (!any_sound || writer.FramesWritten() == 0) {
    throw VelkinError(err::kBadFileFormat, kSource, "No sound in " + source.string());
  }
  writer.Finish();
  if (progress) progress(FramesToSeconds(writer.FramesWritten()), total);
}

void MediaConverter::ToAvi(const fs::path& source, const fs::path& target, const Progress& progress,
                           const std::atomic<bool>* cancel) {
  MediaDecoder decoder;
  decoder.Open(source, true);
  if (!decoder.HasVideo()) {
    throw VelkinError(err::kBadFileFormat, kSource, "No video in " + source.string());
  }
  const double total = decoder.Duration();
  EncoderSettings settings;
  settings.container = "avi";
  settings.video_codec = "mjpeg";
  settings.width = decoder.VideoWidth();
  settings.height = decoder.VideoHeight();
  // The AVI gets a whole number of pictures per second: 29.97 becomes 30, and 240 is held to 120.
  settings.fps = std::clamp(static_cast<int>(std::lround(decoder.FrameRate())), 1, 120);
  settings.video_quality = 3;
  settings.audio_codec = "pcm_s16le";

  const fs::path temp = app::TempPathBeside(target);
  MediaEncoder encoder;
  double done = 0.0;
  try {
    encoder.Open(temp, settings);
    int64_t audio_written = 0;
    int64_t pictures = 0;
    int64_t last_index = -1;
    std::shared_ptr<VideoFrame> previous;
    double next_report = 0.0;
    while (true) {
      CheckCancel(cancel);
      MediaDecoder::Chunk chunk = decoder.Next();
      if (chunk.kind == MediaDecoder::Chunk::Kind::kEnd) break;
      if (chunk.kind == MediaDecoder::Chunk::Kind::kAudio) {
        PlaceAudio(chunk, audio_written, [&](int64_t gap, const int16_t* data, size_t n) {
          if (gap > 0) {
            std::vector<int16_t> silence(static_cast<size_t>(gap) * kChannels, 0);
            encoder.WriteAudio(silence.data(), static_cast<size_t>(gap));
            audio_written += gap;
          }
          encoder.WriteAudio(data, n);
          audio_written += static_cast<int64_t>(n);
        });
        // Sound and pictures arrive interleaved and not quite in step; taking the maximum keeps
        // the reported time from going back.
        done = std::max(done, FramesToSeconds(audio_written));
      } else {
        const auto& frame = *chunk.video;
        // The encoder was opened with one size, so pictures that differ from it are left out.
        if (frame.width != settings.width || frame.height != settings.height) continue;
        // At 25 per second a picture at 0.48 s gets place 12; if the last one written was 9, the
        // held picture fills 10 and 11 first. Times 0.40 and 0.41 both give place 10, and the
        // second is dropped.
        const int64_t index = std::llround(frame.time * settings.fps);
        if (index <= last_index) continue;
        // AVI pictures have no times of their own, only places: every place from 0 is filled,
        // holding the previous picture (or the first one) over a gap.
        const VideoFrame& hold = previous ? *previous : frame;
        if (index - last_index - 1 <= kMaxHeldPictures) {
          for (int64_t i = last_index + 1; i < index; ++i) encoder.WriteVideo(hold, i);
        }
        encoder.WriteVideo(frame, index);
        last_index = index;
        previous = chunk.video;
        ++pictures;
        done = std::max(done, frame.time);
      }
      if (progress && done >= next_report) {
        progress(done, total);
        next_report = done + 0.5;
      }
    }
    if (pictures == 0) {
      throw VelkinError(err::kBadFileFormat, kSource, "No pictures in " + source.string());
    }
    encoder.Finish();
    app::CommitTempFile(temp, target);
  } catch (...) {
    // Cancelling and a failed commit come here too. The encoder is aborted before its file is
    // removed, and remove reports through ec instead of throwing, so the caller gets the first
    // error.
    encoder.Abort();
    std::error_code ec;
    fs::remove(temp, ec);
    throw;
  }
  if (progress) progress(done, total);
}

}  // namespace velkin::media
