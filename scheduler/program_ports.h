#pragma once

// The scheduler program's bindings of the run loop's seams: the data model and the playback
// engine for sequences, the media player as the media graph, the standby playlist player and a
// simple media cache (the media files themselves, until the converting cache is available).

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
#include "vavoviruv/playback/playback_engine.h"
#include "vavoviruv/playback/playback_host.h"

namespace velkin::scheduler {

// Cache index that takes every media file as its own cached copy.
class DirectMediaCacheIndex : public MediaCacheIndex {
 public:
  bool IsMediaCached(const std::string& media) override;
  void CacheMediaFile(const std::string&) override {}
  std::string CachedVideoFileName(const std::string& video) override { return video; }
  std::string CachedAudioFileName(const std::string& media) override { return media; }
  std::vector<std::string> CacheFileNames() override { return {}; }
};

class ProgramMediaCache : public MediaCache {
 public:
  ProgramMediaCache(std::filesystem::path cache_folder, std::function<void(std::string_view)> status)
      : folder_(std::move(cache_folder)), status_(std::move(status)) {}
  bool CheckSequenceMedia(const std::string& path, bool prompt) override;
  std::filesystem::path CachedAudio(const std::string& av) override;
  std::filesystem::path CachedVideo(const std::string& av) override;
  MediaCacheIndex& Index() { return index_; }

 private:
  std::filesystem::path folder_;
  std::function<void(std::string_view)> status_;
  DirectMediaCacheIndex index_;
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

// The media graph as the video window's part: RenderFile loads the medium that clocks a run.
// The window itself has nothing to show yet.
class MediaGraphVideoWindow : public NullVideoWindow {
 public:
  explicit MediaGraphVideoWindow(media::MediaPlayer& player) : player_(player) {}
  void RenderFile(const std::filesystem::path& media) override { player_.RenderFile(media); }
  void StopMedia() override { player_.Stop(); }

 private:
  media::MediaPlayer& player_;
};

// What the engine needs of the main window.
struct EngineWindow {
  std::function<void(std::string_view)> set_sub_status;
  std::function<void()> do_events;
  std::function<void(bool)> set_heartbeat;
  std::function<bool()> heartbeat;
  std::function<void()> reset_app;
};

class ProgramSequenceEngine : public SequenceEngine, public modPlayback::PlaybackHost {
 public:
  ProgramSequenceEngine(EngineWindow window, bool usb_engine);
  ~ProgramSequenceEngine() override;

  LoadedSequence Load(const std::string& path) override;
  std::string ReadAvFile(const std::string& path) override;
  void Play(const LoadedSequence& sequence) override;
  void ResetCurrent() override;

  media::MediaPlayer& Player() { return *player_; }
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
  void ResetApp() override;
  void SetSubStatus(std::string_view text) override;
  void SetDocumentAutoRefresh(bool) override {}
  int32_t UndoCount() const override { return 0; }
  void Undo() override {}

 private:
  EngineWindow window_;
  std::unique_ptr<media::MediaPlayer> player_;
  std::unique_ptr<modPlayback::MediaPlayerClock> clock_;
  modPlayback::PlaybackEngine engine_;
  modPlayback::PlaybackState state_;
  transport::MMCommArray ports_;
  std::shared_ptr<VelkinData3::File> current_;
  std::vector<VelkinData3::EventRecord> events_;
};

// Compiled records of the bytes (whole 40-byte records; a partial tail is ignored).
std::vector<VelkinData3::EventRecord> ComposedEvents(const std::vector<uint8_t>& bytes);

}  // namespace velkin::scheduler
