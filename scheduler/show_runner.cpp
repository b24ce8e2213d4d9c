#include "scheduler/show_runner.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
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
      const auto go_on = UnderWindows();
      p_.window->WaitForEvents(*p_.clock, kIdleWaitMs);
    }
  } catch (...) {
    p_.engine->SetEndedUnderWindow(nullptr);
    if (show_) p_.engine->EndShow();
    show_.reset();
    resume_.reset();
    running_ = false;
    stop_requested_ = false;
    throw;  // any error ends the run loop, then the program (the error reporter decides)
  }
  p_.engine->SetEndedUnderWindow(nullptr);
  if (show_) p_.engine->EndShow();
  show_.reset();
  resume_.reset();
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
  seamless_ = item.seamless;
  resume_.reset();
  show_ = ShowPosition{item, std::move(list)};
  p_.engine->BeginShow();
  GoOnWithShow();
}

void ShowRunner::PrepareShow(const ScheduleItem& item, const std::vector<std::string>& list,
                             const std::function<bool()>& mine) {
  ShowWindow& w = *p_.window;
  // A window opened while the show is prepared does not hold it (see RunSequence).
  const auto go_on = UnderWindows();
  Pump();
  if (!mine()) return;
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
      p_.video->BringToFront();
      p_.video->Show();
      show_has_video_ = true;
      Pump();
      if (!mine()) return;
      break;
    }
  }
  w.SetSubStatus("");
  if (!seamless_) return;
  if (!item.open_sequence.empty()) Preload(item.open_sequence, mine);
  for (const std::string& path : list) {
    if (stop_requested_ || !mine()) break;
    Preload(path, mine);
  }
  if (!mine()) return;
  if (!item.close_sequence.empty() && !stop_requested_) Preload(item.close_sequence, mine);
  if (mine()) w.SetSubStatus("Starting Show");
}

// One step of the running show: its preparation, the opener, one entry of a round, a round's
// end or the closer. Its position moves before the step plays, so a run that goes on under a
// window (nested in this step's pumps) takes the next step, never this one again; a step cut off
// while still preparing is taken again by that run.
bool ShowRunner::ShowStep() {
  if (!show_) return false;
  ShowWindow& w = *p_.window;
  if (resume_) {
    show_->phase = resume_->phase;
    show_->next = resume_->next;
    resume_.reset();
  }
  ShowPosition& s = *show_;  // not used once the step has played: a nested run may end it
  const uint64_t step = ++steps_taken_;
  // Whether no other step ran while this one played.
  const std::function<bool()> still_mine = [this, step] {
    return show_.has_value() && steps_taken_ == step;
  };
  struct Prepared {  // the step is past its preparation once it returns
    ShowRunner& r;
    const std::function<bool()>& mine;
    ~Prepared() {
      if (mine()) r.resume_.reset();
    }
  };
  const Prepared prepared{*this, still_mine};
  switch (s.phase) {
    case ShowPosition::kPrepare: {
      resume_ = Resume{s.phase, s.next};
      s.phase = ShowPosition::kOpen;
      const ScheduleItem item = s.item;
      const std::vector<std::string> list = s.list;
      PrepareShow(item, list, still_mine);
      return true;
    }
    case ShowPosition::kOpen: {
      resume_ = Resume{s.phase, s.next};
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
      resume_ = Resume{s.phase, s.next};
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
      resume_ = Resume{s.phase, s.next};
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
  p_.engine->EndShow();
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
  // Only the run loop goes on: a sequence played on its own ("/test=") starts no show.
  if (!running_ || stop_requested_) return;
  // A window the user opened runs its own loop inside one of this run's pumps, holding the
  // frames below it. The run goes on from that loop while the window is up.
  std::function<bool()> up = p_.window->WatchTopWindow();
  if (!up()) return;
  std::swap(window_up_, up);
  ++under_window_depth_;
  try {
    while (running_ && !stop_requested_ && window_up_()) {
      if (show_) {
        GoOnWithShow();
      } else {
        Pass();
        if (!show_) {
          const auto go_on = UnderWindows();
          p_.window->WaitForEvents(*p_.clock, kIdleWaitMs);
        }
      }
    }
  } catch (const std::exception& e) {
    // Nothing may leave through the window's loop; the run below goes on once it closes.
    p_.window->Log(std::string("The run under a window ended: ") + e.what());
  } catch (...) {
  }
  --under_window_depth_;
  std::swap(window_up_, up);
}

std::shared_ptr<void> ShowRunner::UnderWindows() {
  if (!running_) return nullptr;
  // Two handles made at one depth share a window: the first to act takes it.
  return p_.window->PassUnderWindows([this, depth = under_window_depth_] {
    if (depth == under_window_depth_) GoOnUnderWindow();
  });
}

void ShowRunner::Rest(int32_t ms) {
  // A window opened in this pump does not hold the run: it goes on from the window's loop.
  const auto go_on = UnderWindows();
  p_.clock->SleepMs(ms);
  Pump();
}

void ShowRunner::Preload(const std::string& path, const std::function<bool()>& mine) {
  p_.window->SetSubStatus("Preloading Show Files: " + path);
  Pump();
  if (!mine() || preloaded_.count(path)) return;
  try {
    LoadedSequence loaded = p_.engine->Load(path);
    if (mine()) preloaded_.emplace(path, std::move(loaded));
  } catch (const std::exception& e) {
    p_.window->Log("Preload of " + path + " failed: " + e.what());
  }
}

bool ShowRunner::RunSequence(const std::string& path) {
  if (!running_ && !playing_alone_) {
    // Played on its own ("/test="): a stop request holds until this call returns, as it holds
    // for the run loop, so the skip rest and the start of playback see it.
    playing_alone_ = true;
    struct Done {
      ShowRunner* r;
      ~Done() {
        r->playing_alone_ = false;
        if (!r->running_) r->stop_requested_ = false;
      }
    } done{this};
    return RunSequence(path);
  }
  ShowWindow& w = *p_.window;
  w.SetErrorLocation("Velkin.Scheduler.RunSequence.0");
  // Loading, the media check and a conversion pump: a window opened there does not hold the
  // show. The run goes on from the window's loop, taking this sequence again; this call then
  // gives up once the window lets it return.
  auto go_on = UnderWindows();
  const uint64_t step = steps_taken_;
  auto cut_off = [this, step] { return steps_taken_ != step; };
  auto skip = [&] {
    go_on.reset();
    resume_.reset();  // skipped: a run under a window goes on with what follows
    for (int i = 0; i < 10 && !stop_requested_ && !cut_off(); ++i) Rest(200);
    return false;
  };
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
    if (cut_off()) return false;
    LogSkip("Sequence " + path + " could not be loaded and is skipped: " + e.what());
    w.SetSubStatus("Sequence '" + path + "' could not be loaded.  This sequence will be skipped.");
    return skip();
  }
  Pump();
  if (cut_off()) return false;

  if (stop_requested_) return false;  // no conversion for a show that has ended
  w.SetSubStatus("Verifying that all media files are present in the cache");
  w.SetErrorLocation("Velkin.Scheduler.RunSequence.1");
  // A conversion that fails (a damaged song, a full disk) skips this sequence like missing
  // media: an unattended season must not end at one bad file.
  bool media_ready = false;
  try {
    struct Checking {
      bool& flag;
      bool was = flag;
      ~Checking() { flag = was; }
    } checking{checking_media_};
    checking_media_ = true;
    media_ready = p_.media->CheckSequenceMedia(path, false);
    if (cut_off()) return false;
    if (!media_ready) {
      w.SetSubStatus("An AV file for '" + path +
                     "' could not be located.  This sequence will be skipped.");
      LogSkip("Media of " + path + " missing; sequence skipped");
    }
  } catch (const std::exception& e) {
    // Stopped while its media was converted: the conversion was given up, nothing failed.
    if (cut_off() || stop_requested_) return false;
    w.SetSubStatus("The media of '" + path +
                   "' could not be prepared.  This sequence will be skipped.");
    LogSkip("Media of " + path + " could not be prepared; sequence skipped: " + e.what());
  }
  if (!media_ready) return skip();
  Pump();
  if (cut_off()) return false;
  w.SetSubStatus("Initializing Media Players");
  w.SetErrorLocation("Velkin.Scheduler.RunSequence.2");
  Pump();
  if (cut_off()) return false;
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
  if (cut_off()) return false;
  w.SetSubStatus("Playing " + path);
  Pump();
  if (cut_off()) return false;
  w.SetErrorLocation("Velkin.Scheduler.RunSequence.3");
  // Prepared: from here a window holds the engine's loop, which goes on under it by itself.
  go_on.reset();
  resume_.reset();
  if (stop_requested_) return false;  // Stop is honoured until playback begins
  w.SetHeartbeatTimerEnabled(false);
  p_.engine->Play(*seq);
  w.SetHeartbeatTimerEnabled(true);
  p_.video->SetPictureVisible(false);
  return true;
}

void ShowRunner::LogStop(std::string_view why) {
  std::string where = " between shows";
  if (show_) {
    // The preparing step has already moved the position on; its resume point still says so.
    const bool preparing = resume_ && resume_->phase == ShowPosition::kPrepare;
    where = " during the show \"" + show_->item.show_name + "\"" +
            (preparing ? ", while it was prepared" : ", between its sequences");
  }
  const auto time = hh_mm_ss<seconds>(p_.clock->Now() - floor<days>(p_.clock->Now()));
  char at[16];
  std::snprintf(at, sizeof at, "%02d:%02d:%02d", static_cast<int>(time.hours().count()),
                static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()));
  p_.window->Log("Scheduler: stopped by " + std::string(why) + where + " at " + at);
}

void ShowRunner::Stop(std::string_view why) {
  ShowWindow& w = *p_.window;
  w.SetErrorLocation("Velkin.Scheduler.Stop.0");
  w.SetStopEnabled(false);
  const bool first = !stop_requested_ && (running_ || playing_alone_);
  stop_requested_ = true;
  w.SetStatus("Stopping...");
  w.SetSubStatus("Show will stop after the current sequence is finished.");
  // The sequence ends here, wherever it stands: a run still starting its servers or its media
  // would otherwise start the media after this stop.
  // A sequence playing or setting up says so itself, with where it stood.
  if (!p_.engine->EndRun(why) && first) LogStop(why);
  // Between two sequences of a show, or while the next one is prepared (its media converted),
  // the last one may have ended lit: a stopped show leaves nothing on.
  if (show_) p_.engine->TurnOffLastRun();
  p_.video->StopMedia();
  p_.video->SetPictureVisible(false);
  if (p_.video->OnFirstMonitor()) p_.video->Hide();
  w.SetStatus("Scheduler Stopped");
  w.SetSubStatus("");
  if (StandbyNeedsClose(p_.standby->PlayState())) p_.standby->Close();
  if (!running_ && !playing_alone_) stop_requested_ = false;
}

}  // namespace velkin::scheduler
