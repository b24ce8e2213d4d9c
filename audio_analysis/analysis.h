#pragma once

// VelkinAudio3.Analysis: analyses a 44.1 kHz 16-bit stereo WAV file into its spectrogram cache
// (".ffc"): a peak waveform, 85 band levels and a beat level for every 5 ms frame.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "platform/object/event.h"

namespace VelkinAudio3 {

// The value handed to the band formula for bin b is the magnitude |X_b| of the frame's transform
// times this scale (the frame is 1024 mono values in -1..1, edge-tapered, zero-padded to 2048).
// The formula is linear in its input over levels 0..255, so the magnitude gives the spectrogram
// about 45 dB between level 2 and 250 where power gave half that: a pure tone in band A4 reads
// about 210 at -20 dBFS and 2 at -60 dBFS. Louder tones saturate, and so the loudness weighting,
// which lifts -5 dBFS above full scale, never shows a louder tone as a lower level.
inline constexpr double kBandMagnitudeScale = 7.75e-7;

// The value handed to the beat formula for bin b is the power |X_b|^2 times this scale (2^-18).
// The formula's threshold falls with bin^1.5, which in amplitude spans 49 dB from bin 20 to 850;
// in power the span halves and the count of bins above it follows onsets. The scale is set so
// that a steady tone rich in harmonics puts nearly every bin above the threshold at once: the
// count then sits near its ceiling and cannot jump, while a drum hit in a quiet passage still
// lifts it.
inline constexpr double kBeatPowerScale = 1.0 / 262144.0;

// Values tapered at each edge of a frame's window (raised cosine). Without it, the jump at the
// window's edges spreads a steady tone over every bin, by an amount that swings with the tone's
// phase from frame to frame, and a sustained chord fires beats. 80 values (3.6 ms) keep chords and
// harmonic-rich tones quiet and leave a louder hit a higher beat byte; a longer taper hides an
// onset entering the window's end for more than one frame (5 ms).
inline constexpr int kEdgeTaper = 80;

class Analysis {
 public:
  // (status text, percent), raised synchronously inside SpectralAnalysis, at least every tenth of
  // a second or so of its work. The library has no window: a host that must stay responsive
  // pumps its own event loop in the handler, and a throw from the handler gives the analysis up
  // with nothing written.
  velkin::object::Event<const std::string&, int16_t> Progress;

  // Reads `wav_file` and writes its cache to `tet_file`, replacing any file there through a
  // temporary file. Throws VelkinError; nothing is written when the WAV cannot be used, and the
  // cache path may never name the WAV file itself.
  void SpectralAnalysis(const std::filesystem::path& wav_file,
                        const std::filesystem::path& tet_file);

 private:
  void RaiseProgress(const std::string& status, int16_t percent);
  void PeakEnvelope(std::span<const int16_t> s, std::vector<int16_t>& out, int32_t window,
                    int32_t divisor);

  std::string status_;
};

}  // namespace VelkinAudio3
