#pragma once

// The seams of the show run loop: everything it reaches outside its own logic. The scheduler's
// main window binds them to its controls, the playback engine, the media cache and the video
// window; tests bind them to fakes with a manual clock.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/timing/monotonic_clock.h"

namespace velkin::scheduler {

// Local wall time as the system's time zone gives it. Instants are absolute (UTC) so that show
// ends stay right across daylight-saving changes.
std::chrono::local_seconds ToLocal(std::chrono::sys_seconds instant);
// The first instant at which the local wall clock shows `wall`: inside a spring-forward gap that
// is the change itself, in a repeated autumn hour the first of the two.
std::chrono::sys_seconds ToInstant(std::chrono::local_seconds wall);
// Every instant at which the wall clock shows `wall`, earliest first: one, two in a repeated
// hour, or the change itself for a skipped time.
std::vector<std::chrono::sys_seconds> InstantsShowing(std::chrono::local_seconds wall);

// Wall time (absolute), a monotonic millisecond count and a sleep.
class SchedulerClock {
 public:
  virtual ~SchedulerClock() = default;
  virtual std::chrono::sys_seconds Instant() = 0;
  virtual int64_t MonotonicMs() = 0;
  virtual void SleepMs(int32_t ms) = 0;
  std::chrono::local_seconds Now() { return ToLocal(Instant()); }
};

// The local wall time of the system (without any test offset).
std::chrono::local_seconds LocalNow();

// The real clock; VELKIN_TEST_LOCAL_TIME ("YYYY-MM-DD HH:MM:SS", local) read at construction
// sets the wall time it starts from, then it runs at the real rate.
class SystemSchedulerClock : public SchedulerClock {
 public:
  SystemSchedulerClock();
  std::chrono::sys_seconds Instant() override;
  int64_t MonotonicMs() override;
  void SleepMs(int32_t ms) override;

 private:
  std::chrono::seconds offset_{0};
};

// Wall time carried by a monotonic clock from a given start: with a ManualClock, a whole season
// runs in no real time, and sleeping or playing moves the wall time with it.
class MonotonicSchedulerClock : public SchedulerClock {
 public:
  MonotonicSchedulerClock(timing::MonotonicClock& clock, std::chrono::sys_seconds start)
      : clock_(clock), start_(start), start_ns_(clock.NowNs()) {}
  std::chrono::sys_seconds Instant() override {
    return start_ + std::chrono::duration_cast<std::chrono::seconds>(
                        std::chrono::nanoseconds(clock_.NowNs() - start_ns_));
  }
  int64_t MonotonicMs() override { return clock_.NowMs(); }
  void SleepMs(int32_t ms) override { clock_.SleepMs(ms); }
  // The wall clock is set (as a user or the time service may): it runs on from `instant`.
  void SetInstant(std::chrono::sys_seconds instant) {
    start_ = instant;
    start_ns_ = clock_.NowNs();
  }

 private:
  timing::MonotonicClock& clock_;
  std::chrono::sys_seconds start_;
  int64_t start_ns_;
};

// What the run loop shows and switches on the main window.
class ShowWindow {
 public:
  virtual ~ShowWindow() = default;
  virtual void SetStatus(std::string_view text) = 0;
  virtual void SetSubStatus(std::string_view text) = 0;
  virtual void SetStartEnabled(bool enabled) = 0;
  virtual void SetStopEnabled(bool enabled) = 0;
  virtual void SetHeartbeatTimerEnabled(bool enabled) = 0;
  // The step label an error report carries.
  virtual void SetErrorLocation(std::string_view label) = 0;
  virtual void DoEvents() = 0;
  // Waits up to `ms` on `clock` for something to do, then pumps. A window with a message loop
  // returns as soon as an event came; this one sleeps the whole time.
  virtual void WaitForEvents(SchedulerClock& clock, int32_t ms) {
    clock.SleepMs(ms);
    DoEvents();
  }
  virtual void Log(std::string_view line) = 0;
  // While a window the user opened from one of the run's pumps runs its own loop there, `pass`
  // is called from that loop until the handle is dropped. A window without such loops keeps
  // nothing.
  virtual std::shared_ptr<void> PassUnderWindows(std::function<void()> pass) {
    (void)pass;
    return nullptr;
  }
  // For the topmost such window up now (a dialog, a message box, a menu): a test that is true
  // while it stays up. Always false when none is up.
  virtual std::function<bool()> WatchTopWindow() {
    return [] { return false; };
  }
};

// The hidden standby playlist player. playState values follow the media player's numbering:
// 0 undefined, 1 stopped, 2 paused, 3 playing, ... 8 media ended, 10 ready.
class StandbyPlayer {
 public:
  virtual ~StandbyPlayer() = default;
  virtual void SetUrl(const std::string& playlist) = 0;
  virtual int32_t PlayState() = 0;
  virtual void Close() = 0;
};

// The video window: a top-level window with a picture that shows a video sequence's film.
class VideoWindow {
 public:
  virtual ~VideoWindow() = default;
  virtual void RenderFile(const std::filesystem::path& media) = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual void SetPictureVisible(bool visible) = 0;
  // Asks to lie above the windows shown before it (a window manager may keep it below the
  // window that has the focus); the program's dialogs open above it all the same.
  virtual void BringToFront() = 0;
  virtual void SetAllowFullscreenOnMonitor1(bool allow) = 0;
  // Stops the media graph and waits (up to 500 ms a poll) until it no longer runs.
  virtual void StopMedia() = 0;
  // True when the window's top-left corner plus 4 px lies on the first monitor.
  virtual bool OnFirstMonitor() = 0;
};

// A video window with nothing behind it, for programs and tests without video.
class NullVideoWindow : public VideoWindow {
 public:
  void RenderFile(const std::filesystem::path&) override {}
  void Show() override {}
  void Hide() override {}
  void SetPictureVisible(bool) override {}
  void BringToFront() override {}
  void SetAllowFullscreenOnMonitor1(bool) override {}
  void StopMedia() override {}
  bool OnFirstMonitor() override { return true; }
};

// A loaded sequence, ready to play: its compiled events as the load wrote them, its media and
// its length in samples.
struct LoadedSequence {
  std::string path;  // the sequence file, as the show lists it
  std::vector<uint8_t> composed;
  std::string av_file;
  int32_t length = 0;
  std::shared_ptr<void> document;  // the engine's loaded document, kept while this lives
};

// Loads and plays sequences through the data model and the playback engine.
class SequenceEngine {
 public:
  virtual ~SequenceEngine() = default;
  // Loads the playback data of a sequence file; throws VelkinError when it cannot.
  virtual LoadedSequence Load(const std::string& path) = 0;
  // The header field "avfile" of a sequence, for the video scan; throws when unreadable.
  virtual std::string ReadAvFile(const std::string& path) = 0;
  // Plays the compiled events once to the lights, keeping the ports open.
  virtual void Play(const LoadedSequence& sequence) = 0;
  // From a pump inside Play: ends the sequence now, its set-up (the servers, the media start)
  // included, as a stop does: what it lit goes off and nothing of it is started after. `why`
  // names the stop in the log; true when a sequence was playing or setting up (its run logged
  // the stop).
  virtual bool EndRun(std::string_view why) {
    (void)why;
    return false;
  }
  // A stop while no sequence plays, during a show: what the last sequence, played to its end,
  // left lit goes off. False when nothing was left lit.
  virtual bool TurnOffLastRun() { return false; }
  // Releases a loaded document (a new empty one becomes current).
  virtual void ResetCurrent() {}
  // A show begins, or is over: its sequences share what their runs learnt of the output servers
  // (a network that cannot be served is tried a bounded number of times in the whole show).
  virtual void BeginShow() {}
  virtual void EndShow() {}
  // `go_on` runs when a sequence's media ended while a window the user opened held the Play
  // call in its loop: the sequence is over, so the run may go on from that loop.
  virtual void SetEndedUnderWindow(std::function<void()> go_on) { (void)go_on; }
};

// The media cache's part in a show.
class MediaCache {
 public:
  virtual ~MediaCache() = default;
  // The media check of a sequence (caches or relocates its media); false skips the sequence.
  virtual bool CheckSequenceMedia(const std::string& path, bool prompt) = 0;
  // The cached copies a sequence plays from.
  virtual std::filesystem::path CachedAudio(const std::string& av_file) = 0;
  virtual std::filesystem::path CachedVideo(const std::string& av_file) = 0;
};

}  // namespace velkin::scheduler
