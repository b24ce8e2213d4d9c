#include "scheduler/show_runner.h"

#include <algorithm>
#include <cctype>
#include <exception>

#include "platform/app/file_io.h"
#include "platform/base/velkin_error.h"

namespace velkin::scheduler {
using namespace std::chrono;

namespace {
int32_t MinuteOfDay(local_seconds t) {
  const auto since = t - floor<days>(t);
  return static_cast<int32_t>(duration_cast<minutes>(since).count());
}

std::string LowerTail(const std::string& s, size_t n) {
  std::string t = s.size() >= n ? s.substr(s.size() - n) : s;
  for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return t;
}

bool IsVideoMedia(const std::string& av_file) {
  const std::string t = LowerTail(av_file, 3);
  return t == "avi" || t == "mpg" || t == "wmv";
}
}  // namespace

bool IsDue(const ScheduleItem& item, int32_t minute) {
  if (item.end_minute <= item.start_minute) return item.start_minute <= minute;
  return item.start_minute <= minute && minute < item.end_minute;
}

std::optional<ScheduleItem> DueItem(const std::vector<ScheduleItem>& day_items, int32_t minute) {
  for (const ScheduleItem& it : day_items) {
    if (!IsDue(it, minute)) continue;
    if (minute == 0) return std::nullopt;  // midnight never starts a show
    return it;
  }
  return std::nullopt;
}

bool StandbyMayStart(int32_t s) {
  return s == 0 || s == 1 || s == 2 || s == 7 || s == 8 || s == 10;
}
bool StandbyNeedsClose(int32_t s) { return s == 3 || s == 4 || s == 5 || s == 6 || s == 9 || s > 10; }

size_t ComposedRecordCount(size_t bytes) { return bytes / 40; }

void WriteComposed(const std::filesystem::path& folder, const std::vector<uint8_t>& bytes) {
  app::WriteFileAtomic(folder / "composed.tmp", std::span<const uint8_t>(bytes));
}

void ShowRunner::StartStandbyPlaylist() {
  p_.standby->SetUrl(settings_.standby_playlist);
  Pump();
}

void ShowRunner::Start() {
  if (running_) return;
  running_ = true;
  ShowWindow& w = *p_.window;
  w.SetErrorLocation("Velkin.Scheduler.Start.0");
  w.SetStartEnabled(false);
  w.SetStopEnabled(true);
  w.SetStatus("Scheduler Running");
  w.SetSubStatus("Waiting for next scheduled show");
  w.SetErrorLocation("Velkin.Scheduler.Start.1");
  w.SetHeartbeatTimerEnabled(true);
  try {
    p_.engine->SetEndedUnderWindow([this] { GoOnUnderWindow(); });
    while (!stop_requested_) {
      Pass();
      // Nothing is due before the next pass: input (Stop, a menu) ends the wait at once, and
      // a show or the standby playlist starts at most kIdleWaitMs late.
      const auto go_on = p_.window->PassUnderWindows([this] { GoOnUnderWindow(); });
      p_.window->WaitForEvents(*p_.clock, kIdleWaitMs);
    }
  } catch (...) {
    p_.engine->SetEndedUnderWindow(nullptr);
    show_.reset();
    running_ = false;
    stop_requested_ = false;
    throw;  // any error ends the run loop, then the program (the error reporter decides)
  }
  p_.engine->SetEndedUnderWindow(nullptr);
  show_.reset();
  stop_requested_ = false;
  w.SetErrorLocation("Velkin.Scheduler.Start.7");
  w.SetStartEnabled(true);
  w.SetHeartbeatTimerEnabled(false);
  p_.video->SetPictureVisible(false);
  p_.video->SetAllowFullscreenOnMonitor1(false);
  w.SetStatus("Scheduler Stopped");
  running_ = false;
}

void ShowRunner::Pass() {
  ShowWindow& w = *p_.window;
  if (show_) {
    // A show that went on under a window that has closed since: it goes on here.
    GoOnWithShow();
    return;
  }
  w.SetErrorLocation("Velkin.Scheduler.Start.2");
  const local_seconds now = p_.clock->Now();
  const auto day = sys_days{floor<days>(now).time_since_epoch()};
  // A copy: the calendar and the editor change the store while this pass pumps.
  auto items = p_.store->FilterSchedule(day);
  // A show that ended by its end time stays over while the wall clock shows an earlier time
  // than that end: when it is set back (the autumn change), the hour repeats, the show does not.
  std::erase_if(items, [&](const ScheduleItem& it) {
    const auto f = finished_at_.find(it.key);
    return f != finished_at_.end() && now < f->second;
  });
  w.SetErrorLocation("Velkin.Scheduler.Start.3");
  const int32_t minute = MinuteOfDay(now);
  if (auto due = DueItem(items, minute)) {
    PlayShow(*due);
    return;
  }
  if (!settings_.standby_playlist.empty() && StandbyMayStart(p_.standby->PlayState())) {
    StartStandbyPlaylist();
    w.SetSubStatus("Running Non-Show Standby Playlist");
  }
}

bool ShowRunner::PastShowEnd() const { return p_.clock->Instant() >= show_end_; }

void ShowRunner::LogSkip(const std::string& line) {
  if (logged_skips_.insert(line).second) p_.window->Log(line);
}

void ShowRunner::PlayShow(const ScheduleItem& item) {
  ShowWindow& w = *p_.window;
  logged_skips_.clear();
  if (p_.standby->PlayState() == 3) p_.standby->Close();
  w.SetErrorLocation("Velkin.Scheduler.Start.4");
  w.SetStatus("Preparing To Run Show");
  w.SetSubStatus("Making sure cache files are current");
  w.SetStatus("Show Running: \"" + item.show_name + "\"");
  w.SetSubStatus("");
  Pump();

  // The end: today at the end time, or the same wall time on the next calendar day when that
  // has passed. Compared as instants, so a night with a daylight-saving change ends on time.
  // Of a wall time shown twice (the autumn change), the showing still to come counts.
  const sys_seconds now = p_.clock->Instant();
  const local_days today = floor<days>(ToLocal(now));
  show_end_ = ToInstant(today + days{1} + minutes{item.end_minute});
  for (const sys_seconds end : InstantsShowing(today + minutes{item.end_minute})) {
    if (end >= now) {
      show_end_ = end;
      break;
    }
  }
  p_.video->SetAllowFullscreenOnMonitor1(true);

  const bool valid_key = IsValidKey(item.key);
  if (!valid_key) w.Log("Schedule item with an invalid key skipped its list: " + item.key);
  std::vector<std::string> list;
  try {
    list = valid_key ? p_.store->LoadList(item.key) : std::vector<std::string>{};
  } catch (const std::exception& e) {
    w.Log("Sequence list of " + item.key + " could not be read: " + e.what());
  }

  w.SetSubStatus("Checking for video in sequences");
  show_has_video_ = false;
  for (const std::string& path : list) {
    std::string av;
    try {
      av = p_.engine->ReadAvFile(path);
    } catch (const std::exception& e) {
      w.Log("Video scan: " + path + " could not be read: " + e.what());
      continue;  // no video; RunSequence skips it later
    }
    if (IsVideoMedia(av)) {
      p_.video->Show();
      p_.video->SetPictureVisible(false);
      p_.video->SetTopMost();
      p_.video->Show();
      show_has_video_ = true;
      Pump();
      break;
    }
  }
  w.SetSubStatus("");

  seamless_ = item.seamless;
  if (seamless_) {
    if (!item.open_sequence.empty()) Preload(item.open_sequence);
    for (const std::string& path : list) {
      if (stop_requested_) break;
      Preload(path);
    }
    if (!item.close_sequence.empty() && !stop_requested_) Preload(item.close_sequence);
    w.SetSubStatus("Starting Show");
  }

  show_ = ShowPosition{item, std::move(list)};
  GoOnWithShow();
}

// One step of the running show: the opener, one entry of a round, a round's end or the closer.
// Its position moves before the step plays, so a run that goes on under a window (nested in this
// step's pumps) takes the next step, never this one again.
bool ShowRunner::ShowStep() {
  if (!show_) return false;
  ShowWindow& w = *p_.window;
  ShowPosition& s = *show_;  // not used once the step has played: a nested run may end it
  const uint64_t step = ++steps_taken_;
  // Whether no other step ran while this one played.
  auto still_mine = [&] { return show_ && steps_taken_ == step; };
  switch (s.phase) {
    case ShowPosition::kOpen: {
      s.phase = ShowPosition::kRoundStart;
      const std::string open = s.item.open_sequence;
      if (!open.empty() && !stop_requested_) RunSequence(open);
      return true;
    }
    case ShowPosition::kRoundStart:
      w.SetErrorLocation("Velkin.Scheduler.Start.5");
      if (stop_requested_ || PastShowEnd()) {
        s.phase = ShowPosition::kClose;
        return true;
      }
      s.phase = ShowPosition::kEntry;
      s.next = 0;
      s.played = false;
      return true;
    case ShowPosition::kEntry: {
      if (s.next >= s.list.size()) {
        s.phase = ShowPosition::kRoundEnd;
        return true;
      }
      const std::string path = s.list[s.next++];
      w.SetErrorLocation("Velkin.Scheduler.Start.6");
      const bool played = RunSequence(path);
      if (!still_mine()) return true;
      show_->played = played || show_->played;
      if (stop_requested_ || (!settings_.show_as_group && PastShowEnd())) {
        show_->phase = ShowPosition::kRoundEnd;
      }
      return true;
    }
    case ShowPosition::kRoundEnd:
      s.phase = ShowPosition::kRoundStart;
      if (!s.played && !stop_requested_) {
        // Nothing played (an empty list, or every entry skipped): wait instead of spinning.
        for (int i = 0; i < 5 && !stop_requested_ && still_mine(); ++i) Rest(200);
      }
      return true;
    case ShowPosition::kClose: {
      s.phase = ShowPosition::kDone;
      const std::string close = s.item.close_sequence;
      if (!close.empty() && !stop_requested_) RunSequence(close);
      return true;
    }
    case ShowPosition::kDone:
      break;
  }
  const ScheduleItem item = s.item;
  show_.reset();
  logged_skips_.clear();
  if (!stop_requested_) finished_at_[item.key] = p_.clock->Now();
  if (seamless_) {
    p_.engine->ResetCurrent();
    preloaded_.clear();
  }
  seamless_ = false;
  if (!stop_requested_) {
    w.SetStatus("Scheduler Running");
    w.SetSubStatus("Waiting for next scheduled show");
  }
  return false;
}

void ShowRunner::GoOnWithShow() {
  while (ShowStep()) {
    // Under a window that is gone, its loop must be let return: the frames below go on.
    if (window_up_ && !window_up_()) return;
  }
}

void ShowRunner::GoOnUnderWindow() {
  // A window the user opened runs its own loop inside one of this run's pumps, holding the
  // frames below it. The run goes on from that loop while the window is up.
  std::function<bool()> up = p_.window->WatchTopWindow();
  if (!up()) return;
  std::swap(window_up_, up);
  try {
    while (!stop_requested_ && window_up_()) {
      if (show_) {
        GoOnWithShow();
      } else {
        Pass();
        if (!show_) p_.window->WaitForEvents(*p_.clock, kIdleWaitMs);
      }
    }
  } catch (const std::exception& e) {
    // Nothing may leave through the window's loop; the run below goes on once it closes.
    p_.window->Log(std::string("The run under a window ended: ") + e.what());
  } catch (...) {
  }
  std::swap(window_up_, up);
}

void ShowRunner::Rest(int32_t ms) {
  // A window opened in this pump does not hold the run: it goes on from the window's loop.
  const auto go_on = p_.window->PassUnderWindows([this] { GoOnUnderWindow(); });
  p_.clock->SleepMs(ms);
  Pump();
}

void ShowRunner::Preload(const std::string& path) {
  p_.window->SetSubStatus("Preloading Show Files: " + path);
  Pump();
  if (preloaded_.count(path)) return;
  try {
    preloaded_.emplace(path, p_.engine->Load(path));
  } catch (const std::exception& e) {
    p_.window->Log("Preload of " + path + " failed: " + e.what());
  }
}

bool ShowRunner::RunSequence(const std::string& path) {
  ShowWindow& w = *p_.window;
  w.SetErrorLocation("Velkin.Scheduler.RunSequence.0");
  LoadedSequence loaded;
  const LoadedSequence* seq = nullptr;
  try {
    if (seamless_ && preloaded_.count(path)) {
      seq = &preloaded_.at(path);
      // The kept bytes, exactly as that load wrote them, never rewritten in place.
      WriteComposed(p_.program_folder, seq->composed);
    } else {
      loaded = p_.engine->Load(path);
      seq = &loaded;
    }
  } catch (const std::exception& e) {
    LogSkip("Sequence " + path + " could not be loaded and is skipped: " + e.what());
    w.SetSubStatus("Sequence '" + path + "' could not be loaded.  This sequence will be skipped.");
    for (int i = 0; i < 10; ++i) Rest(200);
    return false;
  }
  Pump();

  w.SetSubStatus("Verifying that all media files are present in the cache");
  w.SetErrorLocation("Velkin.Scheduler.RunSequence.1");
  // A conversion that fails (a damaged song, a full disk) skips this sequence like missing
  // media: an unattended season must not end at one bad file.
  bool media_ready = false;
  try {
    media_ready = p_.media->CheckSequenceMedia(path, false);
    if (!media_ready) {
      w.SetSubStatus("An AV file for '" + path +
                     "' could not be located.  This sequence will be skipped.");
      LogSkip("Media of " + path + " missing; sequence skipped");
    }
  } catch (const std::exception& e) {
    w.SetSubStatus("The media of '" + path +
                   "' could not be prepared.  This sequence will be skipped.");
    LogSkip("Media of " + path + " could not be prepared; sequence skipped: " + e.what());
  }
  if (!media_ready) {
    for (int i = 0; i < 10; ++i) Rest(200);
    return false;
  }
  Pump();
  w.SetSubStatus("Initializing Media Players");
  w.SetErrorLocation("Velkin.Scheduler.RunSequence.2");
  Pump();
  if (seq->av_file.empty()) {
    p_.video->SetPictureVisible(false);
  } else if (IsVideoMedia(seq->av_file)) {
    p_.video->RenderFile(p_.media->CachedVideo(seq->av_file));
    p_.video->Show();
    p_.video->SetPictureVisible(true);
    Pump();
  } else {
    p_.video->RenderFile(p_.media->CachedAudio(seq->av_file));
    p_.video->SetPictureVisible(false);
    if (!show_has_video_) p_.video->Hide();
    Pump();
  }
  w.SetSubStatus("Playing " + path);
  Pump();
  w.SetErrorLocation("Velkin.Scheduler.RunSequence.3");
  if (stop_requested_) return false;  // Stop is honoured until playback begins
  w.SetHeartbeatTimerEnabled(false);
  p_.engine->Play(*seq);
  w.SetHeartbeatTimerEnabled(true);
  p_.video->SetPictureVisible(false);
  return true;
}

void ShowRunner::Stop() {
  ShowWindow& w = *p_.window;
  w.SetErrorLocation("Velkin.Scheduler.Stop.0");
  w.SetStopEnabled(false);
  stop_requested_ = true;
  w.SetStatus("Stopping...");
  w.SetSubStatus("Show will stop after the current sequence is finished.");
  p_.video->StopMedia();
  p_.video->SetPictureVisible(false);
  if (p_.video->OnFirstMonitor()) p_.video->Hide();
  w.SetStatus("Scheduler Stopped");
  w.SetSubStatus("");
  if (StandbyNeedsClose(p_.standby->PlayState())) p_.standby->Close();
  if (!running_) stop_requested_ = false;
}

}  // namespace velkin::scheduler
