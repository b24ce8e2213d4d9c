/*
 * Builds a spectrogram cache byte by byte, as header, band table, frame rows and waveform samples,
 * so a load can be tested without running the analysis.
 */
#include "tests/vavoviruv/media/viewer_fixture.h"

#include "audio_analysis/band_table.h"
#include "audio_analysis/ffc_header.h"
#include "platform/base/le_bytes.h"
#include "tests/platform/riff/wav_builder.h"

namespace vavoviruv::test {

std::filesystem::path WriteSongCache(const std::filesystem::path& dir, const std::string& name,
                                     const std::vector<int16_t>& waveform,
                                     const std::vector<uint8_t>& rows) {
  VelkinAudio3::FfcHeader h;
  h.frame_count = static_cast<int32_t>(rows.size() / 86) - 1;
  // Positions count from 1: the rows start at offset 1788, so 60 rows of 86 bytes put the waveform
  // at 6949.
  h.waveform_pos = 1789 + static_cast<int32_t>(rows.size());
  h.waveform_ubound = static_cast<int32_t>(waveform.size()) - 1;
  h.banner = VelkinAudio3::MakeBanner("1/2/2026 10:00:00");
  std::vector<uint8_t> bytes = h.Encode();
  bytes.resize(1788, 0);
  const auto& bands = VelkinAudio3::BandTable();
  for (size_t i = 0; i < bands.size(); ++i) {
    // Each 9-byte entry has the bin in its first two bytes and a space-padded label in its last
    // five; 85 entries end exactly at 1788.
    uint8_t* entry = bytes.data() + 1023 + 9 * i;
    velkin::le::PutI16(entry, bands[i].bin);
    std::string label(bands[i].label);
    label.resize(5, ' ');
    std::copy(label.begin(), label.end(), entry + 4);
  }
  bytes.insert(bytes.end(), rows.begin(), rows.end());
  for (int16_t w : waveform) {
    bytes.push_back(static_cast<uint8_t>(w & 0xFF));
    bytes.push_back(static_cast<uint8_t>((w >> 8) & 0xFF));
  }
  velkin::test::WriteBytes(dir / (name + ".ffc"), bytes);
  return dir / (name + ".wav");
}

}  // namespace vavoviruv::test
