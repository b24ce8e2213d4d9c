#pragma once

// The 2048-point real forward transform run once per 5 ms frame. Planned once and reused for
// every frame of an analysis.

#include <cstddef>

namespace VelkinAudio3 {

class FrameTransform {
 public:
  static constexpr size_t kSize = 2048;
  static constexpr size_t kBins = kSize / 2 + 1;

  FrameTransform();
  ~FrameTransform();
  FrameTransform(const FrameTransform&) = delete;
  FrameTransform& operator=(const FrameTransform&) = delete;

  // The kSize input values; the transform leaves them untouched.
  float* input() { return input_; }

  // Transforms the input; afterwards PowerAt(b) = |X_b|^2 and MagnitudeAt(b) = |X_b| for b in
  // 0 .. kBins - 1.
  void Run();
  float PowerAt(size_t bin) const;
  float MagnitudeAt(size_t bin) const;

 private:
  float* input_ = nullptr;
  void* output_ = nullptr;  // fftwf_complex[kBins]
  void* plan_ = nullptr;    // fftwf_plan
};

}  // namespace VelkinAudio3
