#pragma once

// VelkinAudio3.Analysis: analyses a 44.1 kHz 16-bit stereo WAV file into its spectrogram cache
// (".ffc"): a peak waveform, 85 band levels and a beat level for every 5 ms frame.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/object/event.h"

namespace VelkinAudio3 {

// Transform magnitudes |X_b| of a frame (mono values in -1..1, 1024 of them, zero-padded to
// 2048) are multiplied by this before the level formulas, which saturate at tiny inputs. 2^-18
// puts a -40 dBFS tone in band A4 at about 128 (mid-range) while a full-scale tone saturates
// every band from 62 Hz up.
inline constexpr double kMagnitudeScale = 1.0 / 262144.0;

class Analysis {
 public:
  // (status text, percent), raised synchronously inside SpectralAnalysis. The library has no
  // window: a host that must stay responsive pumps its own event loop in the handler.
  velkin::object::Event<const std::string&, int16_t> Progress;

  // Reads `wav_file` and writes its cache to `tet_file`, replacing any file there through a
  // temporary file. Throws VelkinError; nothing is written when the WAV cannot be used, and the
  // cache path may never name the WAV file itself.
  void SpectralAnalysis(const std::filesystem::path& wav_file,
                        const std::filesystem::path& tet_file);

 private:
  void RaiseProgress(const std::string& status, int16_t percent);
  void PeakEnvelope(const std::vector<int16_t>& s, std::vector<int16_t>& out, int32_t window,
                    int32_t divisor);

  std::string status_;
};

}  // namespace VelkinAudio3
