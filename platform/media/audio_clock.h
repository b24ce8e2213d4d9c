#pragma once

// Turns the device's pull calls into a smooth, fine-grained count of frames heard. Each pull
// marks a period boundary; a delay-locked loop filters the boundary times (so scheduling jitter
// of the audio thread does not reach the lights) and the position is interpolated between them.

#include <cstdint>

namespace velkin::media {

class AudioClock {
 public:
  explicit AudioClock(int sample_rate, double bandwidth_hz = 1.0);

  // Forget everything: the count restarts at 0 and the loop locks again at the next period.
  void Reset();

  // The device asked for `period_frames` at `t_ns`; `counted` of them are media frames (fewer on
  // an underrun); `latency_frames` are still queued in the device ahead of them.
  void OnPeriod(int64_t t_ns, int32_t period_frames, int32_t counted, int32_t latency_frames);

  // Frames heard at `t_ns`: never less than an earlier answer, never more than delivered.
  int64_t FramesAt(int64_t t_ns);

 private:
  void Lock(int64_t t_ns, double period_ns);

  int sample_rate_;
  double bandwidth_hz_;
  bool locked_ = false;
  double t0_ = 0.0;  // filtered time of the current period's start
  double t1_ = 0.0;  // predicted time of the next period's start
  double e2_ = 0.0;  // filtered period length
  double b_ = 0.0;
  double c_ = 0.0;
  int64_t delivered_before_ = 0;  // media frames handed over before the current period
  int32_t period_counted_ = 0;
  int32_t latency_ = 0;
  int64_t last_answer_ = 0;
};

}  // namespace velkin::media
