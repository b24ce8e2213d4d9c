#pragma once

// The scheduler's standby music: a hidden player handed a playlist (or one media file) that plays
// its entries in order and reports the media-player play states. Entries that cannot be played
// are passed over.

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/media/media_player.h"

namespace velkin::media {

class PlaylistPlayer {
 public:
  // The play states as the media-player control numbered them.
  enum PlayState : int32_t {
    kUndefined = 0,
    kStopped = 1,
    kPaused = 2,
    kPlaying = 3,
    kScanForward = 4,
    kScanReverse = 5,
    kBuffering = 6,
    kWaiting = 7,
    kMediaEnded = 8,
    kTransitioning = 9,
    kReady = 10,
    kReconnecting = 11,
  };

  explicit PlaylistPlayer(std::unique_ptr<AudioOutput> audio,
                          std::shared_ptr<VideoOutput> video = nullptr);
  ~PlaylistPlayer();
  PlaylistPlayer(const PlaylistPlayer&) = delete;
  PlaylistPlayer& operator=(const PlaylistPlayer&) = delete;

  // Setting the URL reads the list and starts its first playable entry. Throws VelkinError when
  // the list cannot be read or holds nothing playable; the state is then ready (10).
  void URL(const std::string& url);
  std::string URL() const;
  int32_t playState() const;
  // Stops and forgets the list (state 0).
  void close();

  // The entry playing (or last played), -1 before the first.
  int CurrentIndex() const;
  std::vector<std::filesystem::path> Entries() const;

 private:
  bool StartFromLocked(size_t index);  // true when an entry from `index` on started
  void Watch();

  MediaPlayer player_;
  mutable std::mutex mutex_;
  std::string url_;
  std::vector<std::filesystem::path> entries_;
  int index_ = -1;
  int32_t state_ = kUndefined;

  std::atomic<bool> quit_{false};
  std::condition_variable wake_;
  std::thread watcher_;
};

}  // namespace velkin::media
