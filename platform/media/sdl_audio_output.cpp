/*
 * Plays through an SDL device that pulls samples from the source on SDL's audio thread, and
 * reports the position from a clock. Each Callback reads one period and tells audio_clock_ how
 * many frames counted; PlayedFrames asks that clock, or returns the frozen position while paused.
 * The device lock keeps the callback out and mutex_ guards the clock; where both are held, the
 * device lock is taken first. Open must come before Start, which does nothing without a device.
 */
#include "platform/media/sdl_audio_output.h"

#include <SDL.h>

#include <cstring>
#include <string>

#include "platform/base/velkin_error.h"
#include "platform/media/media_types.h"

namespace velkin::media {

namespace {
// SDL's audio subsystem is shared by the whole process, so starting and stopping it is serialised
// across instances.
std::mutex& SdlInitMutex() {
  static std::mutex m;
  return m;
}
}  // namespace

SdlAudioOutput::SdlAudioOutput(std::shared_ptr<timing::MonotonicClock> clock)
    : clock_(clock ? std::move(clock) : timing::SteadyClock::Shared()), audio_clock_(kSampleRate) {}

SdlAudioOutput::~SdlAudioOutput() { Close(); }

bool SdlAudioOutput::RealDeviceAvailable() {
  std::lock_guard lock(SdlInitMutex());
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  const char* driver = SDL_GetCurrentAudioDriver();
  bool real =
      driver != nullptr && std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "disk") != 0;
  if (real) {
    // A driver can load on a machine without a sound card (a server, a container):
    // only a device that opens counts, or every Play would fail.
    SDL_AudioSpec want{};
    want.freq = kSampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = kChannels;
    want.samples = 1024;
    const SDL_AudioDeviceID probe = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    real = probe != 0;
    if (probe != 0) SDL_CloseAudioDevice(probe);
  }
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return real;
}

void SdlAudioOutput::Open(AudioSource* source) {
  Close();
  {
    std::lock_guard lock(SdlInitMutex());
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      throw VelkinError(err::kInvalidCall, "SdlAudioOutput",
                        std::string("Audio cannot start: ") + SDL_GetError());
    }
    subsystem_ = true;
  }
  source_ = source;
  SDL_AudioSpec want{};
  want.freq = kSampleRate;
  want.format = AUDIO_S16SYS;
  want.channels = kChannels;
  want.samples = 1024;
  want.callback = &SdlAudioOutput::Callback;
  want.userdata = this;
  SDL_AudioSpec have{};
  // No format changes are allowed, so SDL converts where needed and the callback gets the format
  // asked for. The device opens paused, so no callback runs before Start.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device_ == 0) {
    // Copied before Close, whose SDL calls could replace the message.
    const std::string why = SDL_GetError();
    Close();
    throw VelkinError(err::kInvalidCall, "SdlAudioOutput", "Audio device cannot open: " + why);
  }
  latency_frames_ = have.samples;
  std::lock_guard lock(mutex_);
  audio_clock_.Reset();
  paused_ = true;
  frozen_ = 0;
}

void SdlAudioOutput::Close() {
  // Closing the device ends the callbacks; only after that may source_ be cleared.
  if (device_ != 0) {
    SDL_CloseAudioDevice(device_);
    device_ = 0;
  }
  if (subsystem_) {
    std::lock_guard lock(SdlInitMutex());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystem_ = false;
  }
  source_ = nullptr;
}

std::string SdlAudioOutput::DriverName() const {
  const char* driver = SDL_GetCurrentAudioDriver();
  return driver ? driver : "";
}

void SdlAudioOutput::Callback(void* self_ptr, uint8_t* stream, int len) {
  auto* self = static_cast<SdlAudioOutput*>(self_ptr);
  const int64_t now = self->clock_->NowNs();
  // With two channels a frame is 4 bytes, so 4096 bytes are 1024 frames.
  const int32_t frames = len / static_cast<int>(kChannels * sizeof(int16_t));
  size_t counted = 0;
  if (self->source_ != nullptr) {
    counted = self->source_->Read(reinterpret_cast<int16_t*>(stream), frames, false);
  } else {
    std::memset(stream, 0, len);
  }
  std::lock_guard lock(self->mutex_);
  self->audio_clock_.OnPeriod(now, frames, static_cast<int32_t>(counted), self->latency_frames_);
}

void SdlAudioOutput::Start() {
  if (device_ == 0) return;
  SDL_LockAudioDevice(device_);
  {
    std::lock_guard lock(mutex_);
    audio_clock_.Reset();
    paused_ = false;
    frozen_ = 0;
  }
  SDL_UnlockAudioDevice(device_);
  SDL_PauseAudioDevice(device_, 0);
}

void SdlAudioOutput::Pause() {
  if (device_ == 0) return;
  {
    std::lock_guard lock(mutex_);
    // A second Pause keeps the position frozen by the first.
    if (!paused_) frozen_ = audio_clock_.FramesAt(clock_->NowNs());
    paused_ = true;
  }
  // Called after mutex_ is released: SDL takes the device lock here, and a callback holding that
  // lock may be waiting for mutex_.
  SDL_PauseAudioDevice(device_, 1);
}

void SdlAudioOutput::Flush(const std::function<void()>& while_held) {
  if (device_ == 0) {
    while_held();
    return;
  }
  SDL_LockAudioDevice(device_);
  // The callback cannot run here, so the source can be changed without a read seeing it half done.
  while_held();
  {
    std::lock_guard lock(mutex_);
    audio_clock_.Reset();
    frozen_ = 0;
  }
  SDL_UnlockAudioDevice(device_);
}

int64_t SdlAudioOutput::PlayedFrames() {
  std::lock_guard lock(mutex_);
  if (paused_) return frozen_;
  return audio_clock_.FramesAt(clock_->NowNs());
}

}  // namespace velkin::media
