/*
 * Builds, stores and loads the fixed-layout header of the cache. ForSamples derives the row and
 * waveform layout from the sample count, Encode and Decode move the fields to and from the same
 * byte offsets, and MakeBanner prepares the text that Encode places between the numeric fields. A
 * change to an offset must be made in both directions.
 */
#include "audio_analysis/ffc_header.h"

#include "platform/base/le_bytes.h"
#include "platform/base/text_codec.h"
#include "platform/base/velkin_error.h"

namespace VelkinAudio3 {

// For 44100 values ub is 44099, so frame_count is 99, waveform_pos is 1789 + 100 * 86 = 10389 and
// waveform_ubound is 501. With no values, -1 divided by either step truncates to 0, which still
// lays out one row and one waveform entry.
FfcHeader FfcHeader::ForSamples(int64_t sample_count, std::string banner) {
  const int64_t ub = sample_count - 1;
  FfcHeader h;
  h.frame_count = static_cast<int32_t>(ub / ffc::kFrameStep);
  h.waveform_pos = ffc::kSpectrogramPos + (h.frame_count + 1) * ffc::kRowBytes;
  h.waveform_ubound = static_cast<int32_t>(ub / ffc::kWaveformStep);
  h.banner = std::move(banner);
  return h;
}

std::vector<uint8_t> FfcHeader::Encode() const {
  using namespace velkin::le;
  std::vector<uint8_t> out(ffc::kExtendedHeaderBytes, 0);
  uint8_t* p = out.data();
  PutF64(p, version);
  PutI32(p + 8, band_table_pos);
  PutI32(p + 12, band_count);
  PutI32(p + 16, spectrogram_pos);
  PutI32(p + 20, frame_count);
  PutI32(p + 24, frame_step);
  PutI32(p + 28, waveform_pos);
  PutI32(p + 32, waveform_ubound);
  PutI32(p + 36, waveform_step);
  // A short banner is padded with spaces and a long one cut, so the page fields stay at offset
  // 296.
  for (size_t i = 0; i < ffc::kBannerBytes; ++i) {
    p[ffc::kBannerOffset + i] = i < banner.size() ? static_cast<uint8_t>(banner[i]) : ' ';
  }
  PutI32(p + 296, page_pos);
  PutI32(p + 300, page_count);
  PutI32(p + 304, page_bytes);
  PutI32(p + 308, page_width);
  PutI32(p + 312, page_height);
  return out;
}

// Checks the length only. Positions and counts are returned as stored, and callers must test them
// against the file before use.
FfcHeader FfcHeader::Decode(std::span<const uint8_t> bytes) {
  using namespace velkin::le;
  if (bytes.size() < ffc::kHeaderBytes) {
    throw velkin::VelkinError(velkin::err::kBadFileFormat, "FfcHeader",
                              "The spectrogram cache file is too short for its header");
  }
  const uint8_t* p = bytes.data();
  FfcHeader h;
  h.version = GetF64(p);
  h.band_table_pos = GetI32(p + 8);
  h.band_count = GetI32(p + 12);
  h.spectrogram_pos = GetI32(p + 16);
  h.frame_count = GetI32(p + 20);
  h.frame_step = GetI32(p + 24);
  h.waveform_pos = GetI32(p + 28);
  h.waveform_ubound = GetI32(p + 32);
  h.waveform_step = GetI32(p + 36);
  h.banner.assign(reinterpret_cast<const char*>(p + ffc::kBannerOffset), ffc::kBannerBytes);
  h.page_pos = GetI32(p + 296);
  h.page_count = GetI32(p + 300);
  h.page_bytes = GetI32(p + 304);
  // With 308 to 315 bytes the page width and height keep their default of 0.
  if (bytes.size() >= ffc::kExtendedHeaderBytes) {
    h.page_width = GetI32(p + 308);
    h.page_height = GetI32(p + 312);
  }
  return h;
}

std::string MakeBanner(std::string_view date_time) {
  const std::string marks = "\xB1\xB1\xB1\xB1";
  std::string banner = marks +
                       " Velkin enhanced spectrogram cache file created by velkinaudio.dll (0.3 "
                       "beta) on " +
                       velkin::text::Utf8ToCp1252(date_time) + " " + marks;
  // Done after the conversion to single-byte text, so 256 characters are exactly 256 bytes; longer
  // text is cut.
  banner.resize(ffc::kBannerBytes, ' ');
  return banner;
}

}  // namespace VelkinAudio3
