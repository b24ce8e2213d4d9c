#pragma once

// The media graph a playback run is clocked by: run, stop, state and position, as the run uses
// them. The programs hand in the media engine's player; tests script one.

#include <cstdint>

namespace velkin::media {
class MediaPlayer;
}

namespace modPlayback {

inline constexpr int32_t kMediaRunning = 2;

class MediaClock {
 public:
  virtual ~MediaClock() = default;
  virtual void Run() = 0;
  virtual void Stop() = 0;
  // 2 while running. May wait up to timeout_ms for a change in progress, but returns at once
  // when the state is settled: the loop asks on every pass.
  virtual int32_t GetState(int32_t timeout_ms) = 0;
  virtual double CurrentPosition() = 0;  // seconds
  virtual void SetCurrentPosition(double seconds) = 0;
  virtual void SetStopTime(double seconds) = 0;
  // True when the last run ended by reaching its stop time or the end of the media, rather than
  // by a Stop from anywhere.
  virtual bool EndedByItself() { return false; }
};

// The media engine's player as the run's clock.
class MediaPlayerClock final : public MediaClock {
 public:
  explicit MediaPlayerClock(velkin::media::MediaPlayer& player) : player_(player) {}
  void Run() override;
  void Stop() override;
  int32_t GetState(int32_t timeout_ms) override;
  double CurrentPosition() override;
  void SetCurrentPosition(double seconds) override;
  void SetStopTime(double seconds) override;
  bool EndedByItself() override;

 private:
  velkin::media::MediaPlayer& player_;
};

}  // namespace modPlayback
