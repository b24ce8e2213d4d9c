/*
 * Plays a list one entry at a time on a single MediaPlayer, with a thread that polls for the end
 * of the entry. URL reads the list and starts the first playable entry; from then on Watch moves
 * ahead through the same StartFromLocked. One mutex guards the list, the index and the state, and
 * it stays held while an entry is opened, so the getters wait for that.
 */
#include "platform/media/playlist_player.h"

#include <chrono>

#include "platform/base/velkin_error.h"
#include "platform/media/playlist.h"

namespace velkin::media {

PlaylistPlayer::PlaylistPlayer(std::unique_ptr<AudioOutput> audio,
                               std::shared_ptr<VideoOutput> video)
    : player_(std::move(audio), std::move(video)) {
  watcher_ = std::thread([this] { Watch(); });
}

PlaylistPlayer::~PlaylistPlayer() {
  quit_ = true;
  wake_.notify_all();
  // Watch uses the members, so the thread must be gone before they are destroyed.
  watcher_.join();
}

// Needs mutex_ held. The index and state change only after Run succeeds, so a failed search leaves
// index_ at the last entry played.
bool PlaylistPlayer::StartFromLocked(size_t index) {
  for (size_t i = index; i < entries_.size(); ++i) {
    try {
      player_.RenderFile(entries_[i]);
      player_.Run();
      index_ = static_cast<int>(i);
      state_ = kPlaying;
      return true;
    } catch (const VelkinError&) {
      // A missing or unplayable entry is passed over, as a media player does.
    }
  }
  return false;
}

void PlaylistPlayer::URL(const std::string& url) {
  std::lock_guard lock(mutex_);
  player_.Close();
  url_ = url;
  entries_.clear();
  index_ = -1;
  state_ = kTransitioning;
  try {
    entries_ = Playlist::Read(url);
  } catch (const VelkinError&) {
    state_ = kReady;
    throw;
  }
  if (!StartFromLocked(0)) {
    state_ = kReady;
    throw VelkinError(err::kFileNotFound, "PlaylistPlayer", "Nothing playable in " + url);
  }
}

std::string PlaylistPlayer::URL() const {
  std::lock_guard lock(mutex_);
  return url_;
}

int32_t PlaylistPlayer::playState() const {
  std::lock_guard lock(mutex_);
  return state_;
}

void PlaylistPlayer::close() {
  std::lock_guard lock(mutex_);
  player_.Close();
  entries_.clear();
  index_ = -1;
  state_ = kUndefined;
}

int PlaylistPlayer::CurrentIndex() const {
  std::lock_guard lock(mutex_);
  return index_;
}

std::vector<std::filesystem::path> PlaylistPlayer::Entries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

void PlaylistPlayer::Watch() {
  std::unique_lock lock(mutex_);
  while (!quit_) {
    wake_.wait_for(lock, std::chrono::milliseconds(20));
    if (quit_ || state_ != kPlaying) continue;
    if (player_.IsLoaded() && player_.GetState(0) == MediaState::kRunning) continue;
    // The entry has ended: on to the next playable one, or the list has ended.
    state_ = kTransitioning;
    // With three entries and index_ 1, entry 2 is tried; if it fails, the list has ended and
    // index_ stays 1.
    if (!StartFromLocked(static_cast<size_t>(index_ + 1))) {
      player_.Close();
      state_ = kMediaEnded;
    }
  }
}

}  // namespace velkin::media
