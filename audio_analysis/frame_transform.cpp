/*
 * Wraps a single-precision real-to-complex FFTW transform with its own buffers. The caller fills
 * the input, calls Run, then reads bins as power or magnitude; each Run overwrites the previous
 * results.
 */
#include "audio_analysis/frame_transform.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "platform/base/velkin_error.h"

namespace VelkinAudio3 {
namespace {

// FFTW's planner is not thread-safe; executing a plan is.
std::mutex& PlannerMutex() {
  static std::mutex m;
  return m;
}

}  // namespace

FrameTransform::FrameTransform() {
  std::lock_guard lock(PlannerMutex());
  input_ = fftwf_alloc_real(kSize);
  auto* out = fftwf_alloc_complex(kBins);
  output_ = out;
  if (input_ != nullptr && out != nullptr) {
    std::fill_n(input_, kSize, 0.0f);
    // Estimated, not measured, plans: the same input gives the same bytes on every run.
    plan_ = fftwf_plan_dft_r2c_1d(static_cast<int>(kSize), input_, out,
                                  FFTW_ESTIMATE | FFTW_PRESERVE_INPUT);
  }
  // A failed allocation also ends here, since no plan is made then. Both buffers are freed by hand
  // because the destructor will not run.
  if (plan_ == nullptr) {
    fftwf_free(input_);
    fftwf_free(out);
    throw velkin::VelkinError(velkin::err::kOutOfMemory, "FrameTransform",
                              "Could not set up the frequency transform");
  }
}

FrameTransform::~FrameTransform() {
  // Destroying a plan needs the planner lock as well.
  std::lock_guard lock(PlannerMutex());
  fftwf_destroy_plan(static_cast<fftwf_plan>(plan_));
  fftwf_free(static_cast<fftwf_complex*>(output_));
  fftwf_free(input_);
}

void FrameTransform::Run() { fftwf_execute(static_cast<fftwf_plan>(plan_)); }

// Squared magnitude, not normalised: 3 + 4i gives 25, where MagnitudeAt gives 5. `bin` is not
// checked and must be below kBins.
float FrameTransform::PowerAt(size_t bin) const {
  const auto* out = static_cast<const fftwf_complex*>(output_);
  return out[bin][0] * out[bin][0] + out[bin][1] * out[bin][1];
}

float FrameTransform::MagnitudeAt(size_t bin) const {
  const auto* out = static_cast<const fftwf_complex*>(output_);
  return std::hypot(out[bin][0], out[bin][1]);
}

}  // namespace VelkinAudio3
