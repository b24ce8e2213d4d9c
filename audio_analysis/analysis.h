#pragma once

// VelkinAudio3.Analysis: analyses a 44.1 kHz 16-bit stereo WAV file into its spectrogram cache
// (".ffc"): a peak waveform, 85 band levels and a beat level for every 5 ms frame.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/object/event.h"

namespace VelkinAudio3 {

// The magnitude handed to the level formulas for bin b is the power |X_b|^2 of the frame's
// transform times this scale (the frame is 1024 mono values in -1..1, edge-tapered, zero-padded
// to 2048). Power rather than amplitude: the beat formula's threshold falls with bin^1.5, which in
// amplitude spans 49 dB from bin 20 to 850, so any amplitude scale that leaves quiet tones a band
// level lets the high bins of every sound cross it and the beat count sits at its ceiling; in
// power the span halves and the count follows onsets. 2^-21 puts a -40 dBFS tone in band A4 at
// about 80, saturates a full-scale one, and keeps a -30 dBFS tone's beat count flat. A full-scale
// sine on a bin gives 1/8, so the formulas never see more than their useful range of 0..1.
inline constexpr double kPowerScale = 1.0 / 2097152.0;

// Values tapered at each edge of a frame's window (raised cosine). Without it, the jump at the
// window's edges spreads a steady tone over every bin, by an amount that swings with the tone's
// phase from frame to frame, and a sustained chord fires beats. 32 values (1.5 ms) is the
// shortest taper that keeps a chord quiet; an onset in the window's last half millisecond is
// found one frame (5 ms) later.
inline constexpr int kEdgeTaper = 32;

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
