#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "scheduler/schedule_store.h"
#include "scheduler/show_ports.h"

namespace velkin::scheduler {

// The settings the run loop reads.
struct ShowSettings {
  std::string standby_playlist;  // StandbyPlaylist; empty: no standby playback
  bool show_as_group = false;    // QuintaraShowAsGroup: a started round runs to its end
};

// True when the item is due at `minute` (hour and minute, seconds dropped).
bool IsDue(const ScheduleItem& item, int32_t minute);
// The first due item of a day's items (in start-time order); none at 00:00.
std::optional<ScheduleItem> DueItem(const std::vector<ScheduleItem>& day_items, int32_t minute);
// Standby player states in which the standby playlist is (re)started.
bool StandbyMayStart(int32_t play_state);
// States in which Stop and closing the window close the standby player.
bool StandbyNeedsClose(int32_t play_state);

// How long the run loop waits between passes while no show runs.
inline constexpr int32_t kIdleWaitMs = 50;

// The unattended scheduler: picks the due show every pass and plays it, or keeps the standby
// playlist going between shows.
class ShowRunner {
 public:
  struct Ports {
    ScheduleStore* store;
    SchedulerClock* clock;
    ShowWindow* window;
    StandbyPlayer* standby;
    VideoWindow* video;
    SequenceEngine* engine;
    MediaCache* media;
    std::filesystem::path program_folder;  // where "composed.tmp" is written
  };

  explicit ShowRunner(Ports ports) : p_(std::move(ports)) {}

  ShowSettings& Settings() { return settings_; }
  bool Running() const { return running_; }
  bool StopRequested() const { return stop_requested_; }
  bool ShowHasVideo() const { return show_has_video_; }
  bool ShowOn() const { return show_.has_value(); }
  bool SeamlessShow() const { return seamless_; }
  // A stop came while a sequence of the run has its media checked (and maybe converted): the
  // check is to give up.
  bool AbandonMediaCheck() const { return checking_media_ && stop_requested_; }

  // cmdStart: runs until stopped.
  void Start();
  // cmdStop. Also ends a sequence played on its own: its skip rest, or its playback. `why` names
  // the stop in the log ("the Stop button", "File > Exit", "SIGTERM").
  void Stop(std::string_view why = "the Stop button");
  // Plays one sequence file (the opener, an entry, the closer, or "/test="); false when it was
  // skipped.
  bool RunSequence(const std::string& path);
  void StartStandbyPlaylist();

 private:
  void Pass();
  void PlayShow(const ScheduleItem& item);
  bool ShowStep();
  // The video scan and, for a seamless show, the preloads; stops once `mine` is false.
  void PrepareShow(const ScheduleItem& item, const std::vector<std::string>& list,
                   const std::function<bool()>& mine);
  // Steps the running show to its end, or under a window until that window is gone.
  void GoOnWithShow();
  // The run going on from the loop of a window the user opened inside one of its pumps.
  void GoOnUnderWindow();
  // While the handle lives, a window opened from a pump of this run lets the run go on from the
  // window's loop. Nothing while the run loop is not running.
  std::shared_ptr<void> UnderWindows();
  // A pause between steps that pumps.
  void Rest(int32_t ms);
  void Preload(const std::string& path, const std::function<bool()>& mine);
  bool PastShowEnd() const;
  void Pump() { p_.window->DoEvents(); }
  // A looping show skips a bad sequence every round: its line goes to the log once a show.
  void LogSkip(const std::string& line);
  // A stop while no sequence plays: what stopped the run loop, where the show stood, when.
  void LogStop(std::string_view why);

  Ports p_;
  ShowSettings settings_;
  bool running_ = false;
  bool stop_requested_ = false;
  bool playing_alone_ = false;  // RunSequence called with no run loop around it
  bool checking_media_ = false;
  bool show_has_video_ = false;
  bool seamless_ = false;
  std::chrono::sys_seconds show_end_{};  // an instant: wall times repeat and skip
  // Seamless shows: every sequence of the show, loaded before the first plays. Keyed by the
  // path as given (Linux paths differ by case).
  std::map<std::string, LoadedSequence> preloaded_;
  // Per key, the wall time at which its last show ended by reaching its end.
  std::map<std::string, std::chrono::local_seconds> finished_at_;
  std::set<std::string> logged_skips_;
  // Where the running show is: kept here, not on the stack, so that a run going on under a
  // window and the frames that window holds share it.
  struct ShowPosition {
    enum Phase { kPrepare, kOpen, kRoundStart, kEntry, kRoundEnd, kClose, kDone };
    ScheduleItem item;
    std::vector<std::string> list;
    Phase phase = kPrepare;
    size_t next = 0;      // the next entry of the round
    bool played = false;  // an entry of this round played
  };
  std::optional<ShowPosition> show_;
  uint64_t steps_taken_ = 0;
  // The position of a step still preparing (loading, checking media, preloading): a run that
  // goes on under a window opened meanwhile takes that step again, and the held one gives up.
  struct Resume {
    ShowPosition::Phase phase;
    size_t next;
  };
  std::optional<Resume> resume_;
  // While the run goes on under a window: whether that window is still up.
  std::function<bool()> window_up_;
  // How many runs under windows are on the stack; a ticker acts only at the depth it was made.
  int under_window_depth_ = 0;
};

// Writes a sequence's compiled data to "composed.tmp" by temporary file and rename.
void WriteComposed(const std::filesystem::path& program_folder, const std::vector<uint8_t>& bytes);
// Whole 40-byte records of compiled data; a partial tail is ignored.
size_t ComposedRecordCount(size_t bytes);

}  // namespace velkin::scheduler
