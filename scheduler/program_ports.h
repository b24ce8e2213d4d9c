#pragma once

// The scheduler program's bindings of the run loop's seams: the data model and the playback
// engine for sequences, the video window with the program's media player, the standby playlist
// player and the media cache the editor shares.

#include <QPointer>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "data_model/event_record.h"
#include "data_model/file.h"
#include "platform/media/media_player.h"
#include "platform/media/playlist_player.h"
#include "scheduler/media_check.h"
#include "scheduler/show_ports.h"
#include "transport/mm_comm_array.h"
#include "vavoviruv/media/frm_video.h"
#include "vavoviruv/media/mod_audio_cache.h"
#include "vavoviruv/media/monitors.h"
#include "vavoviruv/playback/playback_engine.h"
#include "vavoviruv/playback/playback_host.h"

namespace velkin::scheduler {

// The cache index over the media cache the editor shares ("audiocache.dat" and "Cache").
class CachedMediaIndex : public MediaCacheIndex {
 public:
  explicit CachedMediaIndex(modAudioCache::AudioCache& cache) : cache_(cache) {}
  bool IsMediaCached(const std::string& media) override { return cache_.IsMediaCached(media); }
  void CacheMediaFile(const std::string& media) override { cache_.CacheMediaFile(media); }
  std::string CachedVideoFileName(const std::string& video) override {
    return cache_.CachedVideoFileName(video);
  }
  std::string CachedAudioFileName(const std::string& media) override {
    return cache_.FindCacheRecord(media).CacheFileName;
  }
  void OpenAudioCache() override { cache_.OpenAudioCache(); }
  std::vector<std::string> CacheFileNames() override { return cache_.CacheFileNames(); }

 private:
  modAudioCache::AudioCache& cache_;
};

// What a caching shows on the scheduler's window: the status label; its bar stays as it is.
class SchedulerCacheHost : public modAudioCache::QuietCacheHost {
 public:
  ~SchedulerCacheHost() override { modAudioCache::SetCacheHost(nullptr); }
  std::function<void(std::string_view)> set_sub_status;
  void SetSubStatus(std::string_view text) override {
    if (set_sub_status) set_sub_status(text);
  }
  void DoEvents() override;
  std::function<bool()> abandoned;  // the show that needs the conversion was stopped
  bool Abandoned() override { return abandoned && abandoned(); }
};

class ProgramMediaCache : public MediaCache {
 public:
  ProgramMediaCache(std::filesystem::path cache_folder, std::function<void(std::string_view)> status,
                    modAudioCache::AudioCache& cache)
      : folder_(std::move(cache_folder)), status_(std::move(status)), cache_(cache), index_(cache) {}
  bool CheckSequenceMedia(const std::string& path, bool prompt) override;
  std::filesystem::path CachedAudio(const std::string& av) override;
  std::filesystem::path CachedVideo(const std::string& av) override;
  MediaCacheIndex& Index() { return index_; }
  // Deletes the cache files no record names, holding the index's lock so that no caching of
  // the editor commits meanwhile.
  void PurgeUnreferenced();

 private:
  std::filesystem::path folder_;
  std::function<void(std::string_view)> status_;
  modAudioCache::AudioCache& cache_;
  CachedMediaIndex index_;
};

class ProgramStandbyPlayer : public StandbyPlayer {
 public:
  void SetUrl(const std::string& playlist) override;
  int32_t PlayState() override;
  void Close() override;

 private:
  std::unique_ptr<media::PlaylistPlayer> player_;
  std::string failed_;  // a list that could not start is not retried every pass
};

// The video window of the run loop: frmVideo with the program's one media player.
class FormVideoWindow : public VideoWindow, public VideoWindowHost {
 public:
  // The window has no owner: the audience's screen must not follow the operator's window (an
  // owned window is iconified with its owner). The keys typed in it go to `main`.
  FormVideoWindow(MMonitors::MonitorList& monitors, std::function<void()> focus_main,
                  QWidget* main = nullptr);
  ~FormVideoWindow() override;
  frmVideo& Form() { return *form_; }

  void RenderFile(const std::filesystem::path& media) override;
  void Show() override;
  void Hide() override;
  void SetPictureVisible(bool visible) override;
  void BringToFront() override;
  void SetAllowFullscreenOnMonitor1(bool allow) override;
  void StopMedia() override;
  bool OnFirstMonitor() override;

  // VideoWindowHost.
  int32_t ProgramKind() override { return 2; }
  int32_t PlayState() override { return 0; }
  std::string CurrentMediaFile() override { return current_; }
  void FocusMainWindow() override;
  QWidget* KeyWindow() override { return main_; }
  int32_t StoredLeft() override;
  int32_t StoredTop() override;
  void StoreCoordinates(int32_t left, int32_t top) override;
  std::string VideoLogoImage() override;
  void Log(std::string_view line) override;

 private:
  MMonitors::MonitorList& monitors_;
  std::function<void()> focus_main_;
  QPointer<QWidget> main_;
  std::string current_;
  bool placed_ = false;
  std::unique_ptr<frmVideo> form_;
};

// What the engine needs of the main window.
struct EngineWindow {
  std::function<void(std::string_view)> set_sub_status;
  std::function<std::string()> sub_status;
  std::function<void()> do_events;
  std::function<void(bool)> set_heartbeat;
  std::function<bool()> heartbeat;
  std::function<void()> reset_app;
};

class ProgramSequenceEngine : public SequenceEngine, public modPlayback::PlaybackHost {
 public:
  // `player` is the video window's, which outlives the engine.
  ProgramSequenceEngine(EngineWindow window, bool usb_engine, media::MediaPlayer& player);
  ~ProgramSequenceEngine() override;

  LoadedSequence Load(const std::string& path) override;
  std::string ReadAvFile(const std::string& path) override;
  void Play(const LoadedSequence& sequence) override;
  bool EndRun(std::string_view why) override { return engine_.EndRun(why); }
  bool TurnOffLastRun() override { return engine_.TurnOffLastRun(*this); }
  void ResetCurrent() override;
  void BeginShow() override { engine_.BeginShow(); }
  void EndShow() override { engine_.EndShow(); }

  media::MediaPlayer& Player() { return player_; }
  modPlayback::PlaybackEngine& Engine() { return engine_; }

  // PlaybackHost.
  modPlayback::PlaybackState& Playback() override { return state_; }
  modPlayback::MediaClock& Media() override { return *clock_; }
  transport::MMCommArray& oSerialCOM() override { return ports_; }
  bool HandsInWindow() const override { return false; }
  bool SpaceMayStop() const override { return false; }
  int16_t SpaceKeyState() override { return 0; }
  bool IsForeground() const override { return false; }
  bool HeartbeatTimerEnabled() const override { return window_.heartbeat && window_.heartbeat(); }
  void SetHeartbeatTimerEnabled(bool on) override {
    if (window_.set_heartbeat) window_.set_heartbeat(on);
  }
  int32_t Width() const override { return 0; }
  int32_t Height() const override { return 0; }
  void SetFocus() override {}
  void SetTimeLabel(std::string_view) override {}
  void SetVideoVisible(bool) override {}
  void RestoreSavedView() override {}
  void DoEvents() override;
  void Sleep(int32_t ms) override;
  std::shared_ptr<void> PassUnderWindows(std::function<void()> pass) override;
  void RunEndedUnderWindow() override;
  void SetEndedUnderWindow(std::function<void()> go_on) override {
    ended_under_window_ = std::move(go_on);
  }
  void ResetApp() override;
  void SetSubStatus(std::string_view text) override;
  std::optional<std::string> SubStatus() const override;
  void SetDocumentAutoRefresh(bool) override {}
  int32_t UndoCount() const override { return 0; }
  void Undo() override {}

 private:
  EngineWindow window_;
  media::MediaPlayer& player_;
  std::unique_ptr<modPlayback::MediaPlayerClock> clock_;
  modPlayback::PlaybackEngine engine_;
  modPlayback::PlaybackState state_;
  transport::MMCommArray ports_;
  std::shared_ptr<VelkinData3::File> current_;
  std::function<void()> ended_under_window_;
};

// Compiled records of the bytes (whole 40-byte records; a partial tail is ignored).
std::vector<VelkinData3::EventRecord> ComposedEvents(const std::vector<uint8_t>& bytes);

}  // namespace velkin::scheduler
