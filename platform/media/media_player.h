#pragma once

// The player core: one media file, decoded on a worker thread into the audio ring and a queue of
// pictures; the audio output's count of frames heard is the position, and the pictures are handed
// to the video output when that position reaches them. Every member may be called from any
// thread; the position is fine-grained and never falls while running.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/media/audio_output.h"
#include "platform/media/audio_ring.h"
#include "platform/media/media_decoder.h"
#include "platform/media/media_types.h"
#include "platform/media/video_output.h"

namespace velkin::media {

class MediaPlayer {
 public:
  explicit MediaPlayer(std::unique_ptr<AudioOutput> audio,
                       std::shared_ptr<VideoOutput> video = nullptr);
  ~MediaPlayer();
  MediaPlayer(const MediaPlayer&) = delete;
  MediaPlayer& operator=(const MediaPlayer&) = delete;

  // Loads a file in place of the current one, stopped at 0 with no stop time. Throws VelkinError
  // (file not found, bad file format, no audio device); the player is then empty.
  void RenderFile(const std::filesystem::path& path);
  void Close();
  bool IsLoaded() const;
  std::filesystem::path FileName() const;

  // Plays from the current position. A run whose position is already at the stop time shows
  // the picture there and ends at once (the single-frame display). Throws when nothing is loaded.
  void Run();
  void Pause();
  void Stop();
  // The state. The first query after a run starts or seeks waits up to `timeout_ms` for the
  // decoder to fill its buffer, so the clock does not outrun the sound at the start. A run
  // that ended by itself before any caller saw it running is reported running once, so a caller
  // waiting for the run to start never waits forever.
  MediaState GetState(int timeout_ms = 0);
  // Waits up to `timeout_ms` until the decoder has filled its buffers (or reached the end);
  // true when it has.
  bool WaitBuffered(int timeout_ms);
  // True when the last run ended by reaching its stop time or the end of the media.
  bool EndedByItself() const;

  double CurrentPosition();
  void SetCurrentPosition(double seconds);
  double StopTime() const;  // the media's duration until one is set
  void SetStopTime(double seconds);
  double Duration() const;

  bool HasVideo() const;
  int VideoWidth() const;
  int VideoHeight() const;
  // Shows the picture at `seconds` and moves the position there (a seek while running).
  void ShowFrameAt(double seconds);

  void SetVideoOutput(std::shared_ptr<VideoOutput> video);
  AudioOutput& audio_output() { return *audio_; }

 private:
  int64_t PositionFrames();
  void SeekLocked(int64_t frame);  // decode_mutex_ held, state_mutex_ not
  void PauseOrStop(MediaState to);
  bool FeedOnceLocked();
  void PresentDue(int64_t position);
  void ShowFrameLocked(double seconds);
  void DecodeLoop();
  void PresentLoop();
  std::shared_ptr<VideoOutput> Video() const;

  std::unique_ptr<AudioOutput> audio_;
  bool audio_open_ = false;
  AudioRing ring_;

  // The decoder and what it has in hand; held during each decoding step.
  mutable std::mutex decode_mutex_;
  MediaDecoder decoder_;
  bool loaded_ = false;
  bool decoder_done_ = true;
  MediaDecoder::Chunk pending_;
  size_t pending_taken_ = 0;
  std::filesystem::path file_;
  double duration_ = 0.0;
  bool has_video_ = false;
  int video_width_ = 0;
  int video_height_ = 0;
  double frame_rate_ = 25.0;
  double last_video_end_ = 0.0;

  // Run state; taken after decode_mutex_ when both are needed.
  mutable std::mutex state_mutex_;
  MediaState state_ = MediaState::kStopped;
  int64_t base_ = 0;  // position when the output last (re)started
  int64_t stop_frame_ = AudioRing::kNoEnd;
  bool needs_resync_ = false;  // the ring and decoder no longer sit at base_
  bool ended_ = false;
  bool run_unobserved_ = false;
  bool preroll_pending_ = false;
  uint64_t generation_ = 0;

  mutable std::mutex video_mutex_;
  std::shared_ptr<VideoOutput> video_;
  std::deque<std::shared_ptr<VideoFrame>> frames_;
  uint64_t frames_generation_ = 0;

  std::atomic<bool> decoder_idle_{false};  // buffers full or media decoded to its end
  std::atomic<bool> quit_{false};
  std::mutex wake_mutex_;
  std::condition_variable wake_;
  uint64_t wakes_ = 0;  // under wake_mutex_: counts the wakes, so that none is missed
  static constexpr std::chrono::milliseconds kIdleWait{250};
  void Wake();
  uint64_t Wakes() {
    std::lock_guard lock(wake_mutex_);
    return wakes_;
  }
  void WaitForWork(uint64_t seen, bool idle, std::chrono::milliseconds busy);
  std::thread decode_thread_;
  std::thread present_thread_;
};

}  // namespace velkin::media
