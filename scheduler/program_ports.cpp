/*
 * Connects the scheduler to the program's media cache, video window, standby player and light
 * playback engine. ProgramMediaCache adds the cache folder, dialogs and status callback to the
 * media check, and FormVideoWindow owns the video form while also serving as its host for
 * settings, logging and focus. ProgramSequenceEngine works in two steps: Load compiles a sequence
 * into a LoadedSequence, and Play hands it to the playback loop, which calls back into the same
 * object. The callbacks in window_ are optional and are tested before use.
 */
#include "scheduler/program_ports.h"

#include <QRect>
#include <QWidget>
#include <system_error>

#include "data_model/recordset.h"
#include "data_model/sequence_format.h"
#include "platform/app/app_paths.h"
#include "platform/app/file_io.h"
#include "platform/base/velkin_error.h"
#include "platform/forms/message_pump.h"
#include "platform/forms/nested_loop_ticker.h"
#include "platform/media/audio_output.h"
#include "vavoviruv/common/mod_error_handler.h"
#include "vavoviruv/common/mod_parameters.h"

namespace velkin::scheduler {
namespace fs = std::filesystem;

bool ProgramMediaCache::CheckSequenceMedia(const std::string& path, bool prompt) {
  // The namespace is spelled out because the plain name would find this member function instead of
  // the free one.
  return scheduler::CheckSequenceMedia(path, prompt, folder_, index_, forms::Dialogs(), status_);
}
// Only builds the path from the index's answer; whether the file exists is not checked.
fs::path ProgramMediaCache::CachedAudio(const std::string& av) {
  return folder_ / index_.CachedAudioFileName(av);
}
fs::path ProgramMediaCache::CachedVideo(const std::string& av) {
  return folder_ / index_.CachedVideoFileName(av);
}

void SchedulerCacheHost::DoEvents() { forms::DoEvents(); }

void ProgramMediaCache::PurgeUnreferenced() {
  // Collecting the names and deleting the files both happen inside the locked call, so the purge
  // works from one state of the index.
  cache_.WithIndexLocked([&](const std::vector<modAudioCache::MediaCacheRecord>& records) {
    std::vector<std::string> names;
    for (const auto& r : records) names.push_back(r.CacheFileName);
    PurgeAVCache(folder_, names);
  });
}

FormVideoWindow::FormVideoWindow(MMonitors::MonitorList& monitors, std::function<void()> focus_main,
                                 QWidget* main)
    : monitors_(monitors), focus_main_(std::move(focus_main)), main_(main) {
  // The form is loaded but not shown here. It receives this object as its host, so the host must
  // outlive it, which owning it through form_ ensures.
  form_ = std::make_unique<frmVideo>(*this, monitors_, media::CreateAudioOutput());
  form_->Load();
}

FormVideoWindow::~FormVideoWindow() {
  // Has to be set before Unload so that the form sees it while closing.
  form_->AllowClose = true;
  form_->Unload();
}

void FormVideoWindow::RenderFile(const fs::path& media) {
  if (!placed_) {
    // The first video goes where the window was left (the settings are read by now).
    placed_ = true;
    // The stored position is in twips and MoveTo takes pixels. This happens once, so later videos
    // leave the window where it has been moved since.
    form_->MoveTo(StoredLeft() / MMonitors::kTwipsPerPixel, StoredTop() / MMonitors::kTwipsPerPixel);
  }
  current_ = media.string();
  form_->RenderFile(media);
}
void FormVideoWindow::Show() { form_->Show(); }
void FormVideoWindow::Hide() { form_->Hide(); }
void FormVideoWindow::SetPictureVisible(bool visible) { form_->pbxVideo->setVisible(visible); }
void FormVideoWindow::BringToFront() { form_->widget()->raise(); }
void FormVideoWindow::SetAllowFullscreenOnMonitor1(bool allow) {
  // An unchanged setting returns early and spares the form a forced refresh.
  if (form_->AllowFullscreenOnMonitor1 == allow) return;
  form_->AllowFullscreenOnMonitor1 = allow;
  form_->ForceRefreshNow();
}
void FormVideoWindow::StopMedia() {
  media::MediaPlayer& p = form_->Player();
  if (!p.IsLoaded()) return;
  p.Stop();
  // One Stop may not have taken effect when it returns, so it is repeated while the player still
  // reports running. The limit of ten further tries keeps a player that never stops from blocking
  // the caller forever.
  for (int i = 0; i < 10 && p.GetState(500) == media::MediaState::kRunning; ++i) p.Stop();
}
bool FormVideoWindow::OnFirstMonitor() {
  const QRect g = form_->widget()->frameGeometry();
  // The monitor is the one holding a point 4 pixels inside the frame's top left corner. A frame
  // that hangs slightly over the edge still counts: x = -3 is tested as 1.
  return monitors_.MonitorIndexFromPoint(g.x() + 4, g.y() + 4) == 1;
}
void FormVideoWindow::FocusMainWindow() {
  if (focus_main_) focus_main_();
}
int32_t FormVideoWindow::StoredLeft() { return modParameters::Params().AlternateMediaLeft; }
int32_t FormVideoWindow::StoredTop() { return modParameters::Params().AlternateMediaTop; }
// Both values must be in twips, since RenderFile divides them by kTwipsPerPixel when it reads them
// back. They are saved at once.
void FormVideoWindow::StoreCoordinates(int32_t left, int32_t top) {
  modParameters::Params().AlternateMediaLeft = left;
  modParameters::Params().AlternateMediaTop = top;
  modParameters::SaveParameters();
}
std::string FormVideoWindow::VideoLogoImage() { return modParameters::Params().VideoLogoImage; }
void FormVideoWindow::Log(std::string_view line) { modErrorHandler::AppendLog(line); }

// A list that failed is remembered by its path, and the same path is then ignored, so repeated
// calls do not retry it each time. The audio output is created on first use, inside the try, so a
// failure there is handled like an unplayable list.
void ProgramStandbyPlayer::SetUrl(const std::string& playlist) {
  if (playlist == failed_) return;
  try {
    if (!player_) player_ = std::make_unique<media::PlaylistPlayer>(media::CreateAudioOutput());
    player_->URL(playlist);
    failed_.clear();
  } catch (const std::exception&) {
    // A standby list that cannot play must not end the shows; it is tried again once changed.
    failed_ = playlist;
  }
}
int32_t ProgramStandbyPlayer::PlayState() { return player_ ? player_->playState() : 0; }
void ProgramStandbyPlayer::Close() {
  if (player_) player_->close();
}

std::vector<VelkinData3::EventRecord> ComposedEvents(const std::vector<uint8_t>& bytes) {
  std::vector<VelkinData3::EventRecord> out;
  // Integer division ignores an incomplete record at the end: with records of 8 bytes, 20 bytes
  // would give 2 records and leave 4 bytes unread.
  const size_t n = bytes.size() / VelkinData3::EventRecord::kSize;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    out.push_back(VelkinData3::EventRecord::ReadFrom(bytes.data() + i * VelkinData3::EventRecord::kSize));
  }
  return out;
}

// player_ has to be initialised before clock_, which is built on it. current_ starts as an empty
// document and not as null, so there is a document even before the first Play.
ProgramSequenceEngine::ProgramSequenceEngine(EngineWindow window, bool usb_engine,
                                             media::MediaPlayer& player)
    : window_(std::move(window)),
      player_(player),
      clock_(std::make_unique<modPlayback::MediaPlayerClock>(player_)),
      current_(std::make_shared<VelkinData3::File>()) {
  state_.UseD2XXEngine = usb_engine;
  state_.OutputMode = modPlayback::kLightsOnly;
  // The COM engine writes through these controls; the settings load and the Serial Networks
  // dialog bind the networks to them.
  engine_.Ports().SetControls(&ports_);
  // Publishes a pointer to a member of this object in the shared parameter store, which is why the
  // destructor has to withdraw it.
  modParameters::Store().hooks().ports = &engine_.Ports();
}

ProgramSequenceEngine::~ProgramSequenceEngine() {
  auto& hooks = modParameters::Store().hooks();
  // Cleared only if it is still this engine's pointer; another engine may have registered its own
  // since. This precedes CloseAll, so the ports are no longer reachable through the hook when they
  // close.
  if (hooks.ports == &engine_.Ports()) hooks.ports = nullptr;
  ports_.CloseAll();
}

// Works on a new document and changes no member, so the current document stays in place until Play
// takes over the result.
LoadedSequence ProgramSequenceEngine::Load(const std::string& path) {
  auto file = std::make_shared<VelkinData3::File>();
  LoadedSequence s;
  s.path = path;
  // The bytes this load compiled: "composed.tmp" is shared with an editor that may save in the
  // same folder at any moment.
  file->Load(path, VelkinData3::FileTypeFastQVS, &s.composed);
  s.av_file = file->AVFile;
  s.length = file->Length;
  // The document is kept without its type. Play casts it back to File unchecked, so nothing else
  // may be stored here.
  s.document = file;
  return s;
}

// Reads the single field directly from the first record, without compiling the sequence as Load
// does.
std::string ProgramSequenceEngine::ReadAvFile(const std::string& path) {
  VelkinData3::Recordset rs;
  rs.Open(fs::path(path));
  rs.MoveFirst();
  return VelkinData3::modSequenceFile::GetText(rs, "avfile");
}

// The state has to be complete before PlaybackLoop starts. A LoadedSequence without a document
// plays its events against the channels of the previous one.
void ProgramSequenceEngine::Play(const LoadedSequence& s) {
  state_.ComposedEvents = modPlayback::MakeComposedShow(ComposedEvents(s.composed));
  state_.PlayFromSample = 0;
  state_.PlayToSample = s.length;
  state_.OutputMode = modPlayback::kLightsOnly;
  state_.AVFile = s.av_file;
  state_.PositionIn = s.path.empty() ? std::string() : "the sequence \"" + s.path + "\"";
  auto doc = std::static_pointer_cast<VelkinData3::File>(s.document);
  if (doc) current_ = doc;
  // This is a raw pointer; current_ holds the document, and with it the channels, while the loop
  // runs.
  state_.Channels = current_ ? current_->Channels().get() : nullptr;
  engine_.PlaybackLoop(*this, true);
}

// Releases the last document but leaves an empty one, so current_ is still not null.
void ProgramSequenceEngine::ResetCurrent() { current_ = std::make_shared<VelkinData3::File>(); }

void ProgramSequenceEngine::DoEvents() {
  if (window_.do_events) window_.do_events();
}
void ProgramSequenceEngine::Sleep(int32_t ms) { app::SleepMs(ms); }
// The returned handle owns the ticker: dropping it destroys the ticker, so the caller must hold it
// for as long as `pass` should keep running.
std::shared_ptr<void> ProgramSequenceEngine::PassUnderWindows(std::function<void()> pass) {
  return std::make_shared<forms::NestedLoopTicker>(std::move(pass));
}
void ProgramSequenceEngine::RunEndedUnderWindow() {
  if (ended_under_window_) ended_under_window_();
}
void ProgramSequenceEngine::ResetApp() {
  if (window_.reset_app) window_.reset_app();
}
void ProgramSequenceEngine::SetSubStatus(std::string_view text) {
  if (window_.set_sub_status) window_.set_sub_status(text);
}

// No value means there is no callback to ask, which differs from a status that is empty.
std::optional<std::string> ProgramSequenceEngine::SubStatus() const {
  if (!window_.sub_status) return std::nullopt;
  return window_.sub_status();
}

}  // namespace velkin::scheduler
