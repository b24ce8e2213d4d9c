/*
 * Plays one media file with two worker threads. The decode thread moves chunks from the decoder
 * into the audio ring and the picture queue; the present thread asks PositionFrames how much sound
 * has been heard and shows the pictures that have come due. While running, the position is base_
 * plus the output's count of frames heard, and generation_ tells a reader that base_ or the state
 * changed meanwhile. Mutexes held together are taken in the order decode_mutex_, state_mutex_,
 * video_mutex_.
 */
#include "platform/media/media_player.h"

#include <algorithm>
#include <chrono>

#include "platform/base/velkin_error.h"

namespace velkin::media {

namespace {
constexpr size_t kRingFrames = 2 * kSampleRate;
constexpr size_t kMaxQueuedFrames = 16;
constexpr size_t kLowAudioFrames = kSampleRate / 4;
}  // namespace

MediaPlayer::MediaPlayer(std::unique_ptr<AudioOutput> audio, std::shared_ptr<VideoOutput> video)
    : audio_(std::move(audio)), ring_(kRingFrames), video_(std::move(video)) {
  if (!audio_) throw VelkinError(err::kInvalidCall, "MediaPlayer", "No audio output");
  decode_thread_ = std::thread([this] { DecodeLoop(); });
  present_thread_ = std::thread([this] { PresentLoop(); });
}

// quit_ is set before the wake, so a thread leaving its wait sees it. Both threads are joined
// before the device closes, because PresentLoop still reaches audio_ through PositionFrames.
MediaPlayer::~MediaPlayer() {
  quit_ = true;
  ring_.Interrupt();
  Wake();
  decode_thread_.join();
  present_thread_.join();
  if (audio_open_) audio_->Close();
}

std::shared_ptr<VideoOutput> MediaPlayer::Video() const {
  std::lock_guard lock(video_mutex_);
  return video_;
}

void MediaPlayer::SetVideoOutput(std::shared_ptr<VideoOutput> video) {
  std::lock_guard lock(video_mutex_);
  video_ = std::move(video);
  if (video_) video_->Configure(video_width_, video_height_);
}

// Empties the player first and fills it again only after the decoder and the device have opened,
// so a throw leaves loaded_ false. The ring is interrupted before decode_mutex_ is taken, because
// the decode thread writes to the ring while holding that mutex.
void MediaPlayer::RenderFile(const std::filesystem::path& path) {
  ring_.Interrupt();
  std::lock_guard decode(decode_mutex_);
  {
    std::lock_guard lock(state_mutex_);
    if (state_ != MediaState::kStopped) audio_->Pause();
    state_ = MediaState::kStopped;
    base_ = 0;
    stop_frame_ = AudioRing::kNoEnd;
    ended_ = run_unobserved_ = needs_resync_ = false;
    ++generation_;
  }
  loaded_ = false;
  decoder_done_ = true;
  pending_ = {};
  has_video_ = false;
  video_width_ = video_height_ = 0;
  duration_ = 0.0;
  file_.clear();
  {
    std::lock_guard lock(video_mutex_);
    frames_.clear();
    ++frames_generation_;
    if (video_) video_->Clear();
  }
  decoder_.Open(path);  // a failure leaves the player empty
  if (!audio_open_) {
    try {
      audio_->Open(&ring_);
    } catch (...) {
      decoder_.Close();
      throw;
    }
    audio_open_ = true;
  }
  ring_.SetLimit(AudioRing::kNoEnd);
  ring_.Reset(0);
  file_ = path;
  duration_ = decoder_.Duration();
  has_video_ = decoder_.HasVideo();
  video_width_ = decoder_.VideoWidth();
  video_height_ = decoder_.VideoHeight();
  frame_rate_ = decoder_.FrameRate();
  last_video_end_ = 0.0;
  loaded_ = true;
  decoder_done_ = false;
  decoder_idle_ = false;
  if (auto video = Video()) video->Configure(video_width_, video_height_);
  Wake();
}

void MediaPlayer::Close() {
  ring_.Interrupt();
  std::lock_guard decode(decode_mutex_);
  {
    std::lock_guard lock(state_mutex_);
    if (state_ != MediaState::kStopped) audio_->Pause();
    state_ = MediaState::kStopped;
    base_ = 0;
    ended_ = run_unobserved_ = needs_resync_ = false;
    ++generation_;
  }
  decoder_.Close();
  loaded_ = false;
  decoder_done_ = true;
  pending_ = {};
  file_.clear();
  ring_.Reset(0);
  std::lock_guard lock(video_mutex_);
  frames_.clear();
  ++frames_generation_;
  if (video_) video_->Clear();
}

bool MediaPlayer::IsLoaded() const {
  std::lock_guard lock(decode_mutex_);
  return loaded_;
}

std::filesystem::path MediaPlayer::FileName() const {
  std::lock_guard lock(decode_mutex_);
  return file_;
}

// Moves decoder, ring and base_ to one frame together; negative targets become 0. Sound and
// pictures decoded for the old place are discarded, and decode_mutex_ keeps the decode thread from
// adding more meanwhile.
void MediaPlayer::SeekLocked(int64_t frame) {
  frame = std::max<int64_t>(frame, 0);
  pending_ = {};
  pending_taken_ = 0;
  decoder_idle_ = false;
  if (loaded_) {
    decoder_.Seek(frame);
    decoder_done_ = false;
  }
  {
    std::lock_guard lock(video_mutex_);
    frames_.clear();
    ++frames_generation_;
  }
  last_video_end_ = FramesToSeconds(frame);
  std::lock_guard lock(state_mutex_);
  if (state_ == MediaState::kRunning) {
    // While running, the ring is reset inside the output's flush, and base_ and generation_ change
    // under the same lock, so PositionFrames cannot add the new count to the old base_.
    audio_->Flush([&] { ring_.Reset(frame); });
  } else {
    ring_.Reset(frame);
  }
  base_ = frame;
  needs_resync_ = false;
  preroll_pending_ = true;
  ++generation_;
  Wake();
}

// Starts from base_. decode_mutex_ stays held to the end, so no seek or load can slip in between
// the resync and the start.
void MediaPlayer::Run() {
  ring_.Interrupt();
  std::unique_lock decode(decode_mutex_);
  if (!loaded_) throw VelkinError(err::kInvalidCall, "MediaPlayer", "No media is loaded");
  int64_t at;
  bool resync;
  {
    std::lock_guard lock(state_mutex_);
    at = base_;
    resync = needs_resync_ || ring_.ReadFrame() != base_;
    if (state_ == MediaState::kRunning) resync = false;
  }
  // An exact restart: nothing the device pulled ahead before a pause is lost or replayed.
  if (resync) {
    SeekLocked(at);
  } else {
    ring_.ClearInterrupt();
  }
  std::lock_guard lock(state_mutex_);
  if (state_ == MediaState::kRunning) return;
  ended_ = false;
  run_unobserved_ = true;
  // At or past the earlier of the two ends there is nothing to hear. state_ is left as it is;
  // ended_ and run_unobserved_ make GetState report this run as running once.
  if (base_ >= std::min(stop_frame_, ring_.StopFrame())) {
    // Nothing to play: the picture at the stop time is what the caller wants to see.
    ended_ = true;
    ShowFrameLocked(FramesToSeconds(base_));
    needs_resync_ = true;
    return;
  }
  state_ = MediaState::kRunning;
  preroll_pending_ = true;
  ++generation_;
  audio_->Start();
  Wake();
}

// The position is read first, while the output's count still applies, and becomes the new base_ if
// the player is running. Pausing a stopped player leaves it stopped.
void MediaPlayer::PauseOrStop(MediaState to) {
  const int64_t position = PositionFrames();
  ring_.Interrupt();
  std::lock_guard decode(decode_mutex_);
  std::lock_guard lock(state_mutex_);
  if (state_ == MediaState::kRunning) {
    audio_->Pause();
    base_ = std::max(base_, position);
    needs_resync_ = true;
  }
  if (to == MediaState::kStopped) run_unobserved_ = false;
  if (state_ != MediaState::kStopped || to == MediaState::kStopped) state_ = to;
  ++generation_;
}

void MediaPlayer::Pause() { PauseOrStop(MediaState::kPaused); }
void MediaPlayer::Stop() { PauseOrStop(MediaState::kStopped); }

// Returns base_ unless running. The output is asked without state_mutex_, so the second check of
// generation_ drops a count that has gone stale. Reaching the end stops the run here: with base_
// 0, a stop at 44100 and 44200 frames heard, it returns 44100 and sets kStopped.
int64_t MediaPlayer::PositionFrames() {
  std::unique_lock lock(state_mutex_);
  if (state_ != MediaState::kRunning) return base_;
  const uint64_t generation = generation_;
  lock.unlock();
  const int64_t heard = audio_->PlayedFrames();
  const int64_t stop_at = ring_.StopFrame();
  lock.lock();
  if (generation != generation_ || state_ != MediaState::kRunning) return base_;
  int64_t position = base_ + heard;
  const int64_t end = std::min(stop_at, stop_frame_);
  if (position >= end) {
    // The stop time or the end of the media ends the run by itself.
    position = std::max(base_, end);
    base_ = position;
    state_ = MediaState::kStopped;
    ended_ = true;
    needs_resync_ = true;
    ++generation_;
    audio_->Pause();
  }
  return position;
}

MediaState MediaPlayer::GetState(int timeout_ms) {
  // Called for its side effect: a run that has reached its end becomes stopped before state_ is
  // read.
  PositionFrames();
  std::unique_lock lock(state_mutex_);
  if (state_ == MediaState::kRunning) {
    run_unobserved_ = false;
    const bool preroll = preroll_pending_;
    preroll_pending_ = false;
    lock.unlock();
    if (preroll && timeout_ms > 0) WaitBuffered(timeout_ms);
    return MediaState::kRunning;
  }
  if (run_unobserved_ && ended_) {
    run_unobserved_ = false;
    return MediaState::kRunning;
  }
  return state_;
}

// decoder_idle_ changes without a wake, so it is polled about every millisecond; a time-out of 0
// just tests it.
bool MediaPlayer::WaitBuffered(int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!decoder_idle_) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::unique_lock lock(wake_mutex_);
    wake_.wait_for(lock, std::chrono::milliseconds(1));
  }
  return true;
}

bool MediaPlayer::EndedByItself() const {
  std::lock_guard lock(state_mutex_);
  return ended_;
}

double MediaPlayer::CurrentPosition() { return FramesToSeconds(PositionFrames()); }

void MediaPlayer::SetCurrentPosition(double seconds) {
  ring_.Interrupt();
  std::lock_guard decode(decode_mutex_);
  SeekLocked(SecondsToFrames(std::max(seconds, 0.0)));
}

double MediaPlayer::StopTime() const {
  std::lock_guard lock(state_mutex_);
  return stop_frame_ == AudioRing::kNoEnd ? duration_ : FramesToSeconds(stop_frame_);
}

void MediaPlayer::SetStopTime(double seconds) {
  std::lock_guard lock(state_mutex_);
  stop_frame_ = SecondsToFrames(std::max(seconds, 0.0));
  ring_.SetLimit(stop_frame_);
}

double MediaPlayer::Duration() const {
  std::lock_guard lock(decode_mutex_);
  return duration_;
}

bool MediaPlayer::HasVideo() const {
  std::lock_guard lock(decode_mutex_);
  return has_video_;
}

int MediaPlayer::VideoWidth() const {
  std::lock_guard lock(decode_mutex_);
  return video_width_;
}

int MediaPlayer::VideoHeight() const {
  std::lock_guard lock(decode_mutex_);
  return video_height_;
}

// Needs decode_mutex_ held. Fetching a single picture moves the decoder, so callers set
// needs_resync_ and the next Run seeks before decoding goes on.
void MediaPlayer::ShowFrameLocked(double seconds) {
  if (!loaded_ || !has_video_) return;
  std::shared_ptr<VideoFrame> frame;
  try {
    frame = decoder_.FrameAt(seconds);
  } catch (const VelkinError&) {
    frame = nullptr;  // an undecodable spot shows nothing new
  }
  decoder_done_ = true;  // the decoder's read position is spent until the next seek
  if (frame) {
    if (auto video = Video()) video->Present(frame);
  }
}

void MediaPlayer::ShowFrameAt(double seconds) {
  seconds = std::max(seconds, 0.0);
  ring_.Interrupt();
  std::lock_guard decode(decode_mutex_);
  bool running;
  {
    std::lock_guard lock(state_mutex_);
    running = state_ == MediaState::kRunning;
  }
  if (running) {
    SeekLocked(SecondsToFrames(seconds));
    return;
  }
  ShowFrameLocked(seconds);
  std::lock_guard lock(state_mutex_);
  base_ = SecondsToFrames(seconds);
  needs_resync_ = true;
  ++generation_;
}

// One decoding step, with decode_mutex_ held: finishes the pending sound or else takes the next
// chunk. False means that the ring or the picture queue has no room and the caller should wait.
bool MediaPlayer::FeedOnceLocked() {
  if (!pending_.audio.empty()) {
    const size_t frames = pending_.Frames() - pending_taken_;
    const size_t taken = ring_.Write(pending_.audio.data() + pending_taken_ * kChannels, frames,
                                     pending_.first_frame + static_cast<int64_t>(pending_taken_));
    // A partial write is resumed at the next step: if 1000 of 4096 frames fit, the next write
    // starts at sample 2000, which is frame 1000 of the chunk.
    pending_taken_ += taken;
    if (taken < frames) return false;  // the ring is full
    pending_ = {};
    pending_taken_ = 0;
    return true;
  }
  {
    std::lock_guard lock(video_mutex_);
    if (frames_.size() >= kMaxQueuedFrames) {
      // Pictures may not hold the sound back: with little sound left the oldest picture goes.
      if (ring_.Buffered() >= kLowAudioFrames) return false;
      frames_.pop_front();
    }
  }
  MediaDecoder::Chunk chunk;
  try {
    chunk = decoder_.Next();
  } catch (const VelkinError&) {
    chunk = {};  // data that stops decoding ends the media where it stops
  }
  switch (chunk.kind) {
    case MediaDecoder::Chunk::Kind::kEnd: {
      decoder_done_ = true;
      // The last picture keeps its full time even when the sound ends sooner. At 25 frames a
      // second a picture at 9.96 s ends at 10 s, so the end is frame 441000 though only 440000
      // were written.
      const int64_t picture_end = SecondsToFrames(last_video_end_);
      ring_.SetEnd(std::max(ring_.WriteFrame(), picture_end));
      return true;
    }
    case MediaDecoder::Chunk::Kind::kAudio:
      pending_ = std::move(chunk);
      pending_taken_ = 0;
      return true;
    case MediaDecoder::Chunk::Kind::kVideo: {
      last_video_end_ = std::max(last_video_end_, chunk.video->time + 1.0 / frame_rate_);
      std::lock_guard lock(video_mutex_);
      frames_.push_back(std::move(chunk.video));
      return true;
    }
  }
  return false;
}

void MediaPlayer::Wake() {
  {
    std::lock_guard lock(wake_mutex_);
    ++wakes_;
  }
  wake_.notify_all();
}

// Waits for a wake or the time-out. With nothing to do a thread sleeps long: a program that
// keeps an idle player for months (the scheduler's video window) must not poll it every
// few milliseconds. Every change that gives work wakes the threads.
void MediaPlayer::WaitForWork(uint64_t seen, bool idle, std::chrono::milliseconds busy) {
  std::unique_lock lock(wake_mutex_);
  // The count is compared with the one the caller read before looking for work, so a wake in
  // between ends the wait at once instead of being lost.
  wake_.wait_for(lock, idle ? kIdleWait : busy, [&] { return wakes_ != seen || quit_; });
}

// Takes decode_mutex_ anew for each step, so that callers can get in between chunks, and waits
// only after a step that made no progress.
void MediaPlayer::DecodeLoop() {
  while (!quit_) {
    const uint64_t seen = Wakes();
    bool progressed = false;
    bool idle = false;
    {
      std::lock_guard decode(decode_mutex_);
      if (loaded_ && !decoder_done_) progressed = FeedOnceLocked();
      decoder_idle_ = !progressed || decoder_done_;
      idle = !loaded_ || decoder_done_;
    }
    if (!progressed) WaitForWork(seen, idle, std::chrono::milliseconds(3));
  }
}

void MediaPlayer::PresentDue(int64_t position) {
  const double now = FramesToSeconds(position);
  std::shared_ptr<VideoFrame> due;
  std::shared_ptr<VideoOutput> video;
  {
    std::lock_guard lock(video_mutex_);
    while (!frames_.empty() && frames_.front()->time <= now + 1e-6) {
      due = std::move(frames_.front());
      frames_.pop_front();
    }
    video = video_;
  }
  if (due && video) video->Present(std::move(due));
}

void MediaPlayer::PresentLoop() {
  while (!quit_) {
    const uint64_t seen = Wakes();
    bool running;
    {
      std::lock_guard lock(state_mutex_);
      running = state_ == MediaState::kRunning;
    }
    // Asking for the position here also ends a run at its stop time when no caller asks.
    if (running) PresentDue(PositionFrames());
    WaitForWork(seen, !running, std::chrono::milliseconds(2));
  }
}

}  // namespace velkin::media
