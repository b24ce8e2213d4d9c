/*
 * Smooths the times of device pulls with a delay-locked loop and reads a frame position off the
 * smoothed window. OnPeriod shifts the window t0_..t1_ and the delivered totals, and FramesAt
 * interpolates inside it. The members are plain variables without a lock, so calls must not
 * overlap.
 */
#include "platform/media/audio_clock.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velkin::media {

AudioClock::AudioClock(int sample_rate, double bandwidth_hz)
    : sample_rate_(sample_rate), bandwidth_hz_(bandwidth_hz) {}

void AudioClock::Reset() {
  locked_ = false;
  delivered_before_ = 0;
  period_counted_ = 0;
  last_answer_ = 0;
}

void AudioClock::Lock(int64_t t_ns, double period_ns) {
  t0_ = static_cast<double>(t_ns);
  e2_ = period_ns;
  t1_ = t0_ + period_ns;
  // For 441 frames at 44100 Hz and 1 Hz bandwidth the period is 10 ms, so omega is about 0.063, b_
  // 0.089 and c_ 0.0039.
  const double omega = 2.0 * std::numbers::pi * bandwidth_hz_ * period_ns * 1e-9;
  b_ = std::numbers::sqrt2 * omega;
  c_ = omega * omega;
  locked_ = true;
}

void AudioClock::OnPeriod(int64_t t_ns, int32_t period_frames, int32_t counted,
                          int32_t latency_frames) {
  if (period_frames <= 0) return;
  const double period_ns = 1e9 * period_frames / sample_rate_;
  // A period joins the delivered total only when the next one begins; until then FramesAt counts
  // just a fraction of it.
  if (locked_) delivered_before_ += period_counted_;
  period_counted_ = std::clamp(counted, 0, period_frames);
  latency_ = latency_frames;
  if (!locked_) {
    Lock(t_ns, period_ns);
    return;
  }
  const double e = static_cast<double>(t_ns) - t1_;
  // A pause, a stall or a burst of pulls: start the loop afresh rather than chase it.
  if (std::abs(e) > std::max(8 * period_ns, 1e8)) {
    // Only the timing restarts; the delivered total stays, so the count goes on.
    Lock(t_ns, period_ns);
    return;
  }
  t0_ = t1_;
  // Uses e2_ before its own correction, so the order of these lines matters.
  t1_ += b_ * e + e2_;
  e2_ += c_ * e;
}

int64_t AudioClock::FramesAt(int64_t t_ns) {
  if (!locked_) return last_answer_;
  const double span = std::max(t1_ - t0_, 1.0);
  const double frac = std::clamp((static_cast<double>(t_ns) - t0_) / span, 0.0, 1.0);
  const int64_t heard =
      delivered_before_ - latency_ + static_cast<int64_t>(std::floor(frac * period_counted_));
  // Holds the count when latency grows or a relock moves the window back, and keeps it at 0 while
  // latency exceeds what was delivered.
  last_answer_ = std::max(last_answer_, heard);
  return last_answer_;
}

}  // namespace velkin::media
