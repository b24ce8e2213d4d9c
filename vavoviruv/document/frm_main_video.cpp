// The editor's video window and media cache: the window holds the program's one media player
// (the playback engine runs it), the cache shows its conversions in the status frame, and the
// View and Settings menus open the window and its settings dialog.

#include <QApplication>
#include <QWidget>
#include <functional>
#include <utility>

#include "platform/forms/message_pump.h"
#include "platform/media/audio_output.h"
#include "vavoviruv/common/mod_error_handler.h"
#include "vavoviruv/common/mod_parameters.h"
#include "vavoviruv/document/frm_main.h"
#include "vavoviruv/document/media_window.h"
#include "vavoviruv/editing/audio_strip_mouse.h"
#include "vavoviruv/media/frm_video.h"
#include "vavoviruv/media/frm_video_settings.h"
#include "vavoviruv/media/mod_audio_cache.h"
#include "vavoviruv/media/qt_monitor_provider.h"

namespace forms = velkin::forms;

class frmMain::MainVideo final : public VideoWindowHost,
                                 public modAudioCache::CacheHost,
                                 public vavoviruv::VideoFrames {
 public:
  explicit MainVideo(frmMain& w) : w_(w) {
    MMonitors::UseQtScreens();
    form = std::make_unique<frmVideo>(*this, MMonitors::Monitors(),
                                      velkin::media::CreateAudioOutput());
    modAudioCache::SetCacheHost(this);
  }
  ~MainVideo() override { modAudioCache::SetCacheHost(nullptr); }

  // VideoWindowHost
  int32_t ProgramKind() override { return 1; }
  int32_t PlayState() override { return w_.State.PlayState; }
  std::string CurrentMediaFile() override {
    return w_.CurrentFile() ? w_.CurrentFile()->AVFile : std::string();
  }
  void FocusMainWindow() override {
    if (w_.Visible()) w_.widget()->activateWindow();
  }
  int32_t StoredLeft() override { return modParameters::Params().AlternateMediaLeft; }
  int32_t StoredTop() override { return modParameters::Params().AlternateMediaTop; }
  void StoreCoordinates(int32_t left, int32_t top) override {
    modParameters::Params().AlternateMediaLeft = left;
    modParameters::Params().AlternateMediaTop = top;
    modParameters::SaveParameters();
  }
  std::string VideoLogoImage() override { return modParameters::Params().VideoLogoImage; }
  void Log(std::string_view line) override { modErrorHandler::AppendLog(line); }
  // The column left of the grid: the palette, the transport buttons and the channel bar.
  MMonitors::PixelRect KeepClear() override {
    if (!w_.Visible() || !w_.EDITOR_DISPLAY) return {};
    QWidget* client = w_.Client();
    const QPoint at = client->mapToGlobal(QPoint(0, 0));
    return {at.x(), at.y(), w_.EDITOR_DISPLAY->widget()->x(), client->height()};
  }
  QWidget* OwnerWindow() override { return w_.widget(); }
  MMonitors::PixelRect OwnerFrame() override {
    if (!w_.Visible()) return {};
    const QRect g = w_.widget()->frameGeometry();
    return {g.x(), g.y(), g.width(), g.height()};
  }

  // CacheHost: the status frame's label and bar.
  void SetSubStatus(std::string_view text) override { w_.SetSubStatus(text); }
  int32_t ProgressMax() override { return w_.pbrStatus->Max(); }
  int32_t ProgressValue() override { return w_.pbrStatus->Value(); }
  void SetProgressMax(int32_t max) override { w_.pbrStatus->set_Max(max); }
  void SetProgressValue(int32_t value) override { w_.pbrStatus->set_Value(value); }
  void DoEvents() override { forms::DoEvents(); }
  // Cancel of the decode's dialog, or a stop signal: the conversion is given up at once.
  bool Abandoned() override { return w_.DecodeAbandoned(); }

  // VideoFrames: the audio strip's scrubbing.
  void ShowVideoFrameAt(double seconds) override { form->ShowVideoFrameAt(seconds); }

  std::unique_ptr<frmVideo> form;

 private:
  frmMain& w_;
};

namespace {

// The document's media loading over the program's cache.
class ProgramMediaCache final : public vavoviruv::document::MediaCacheAccess {
 public:
  bool IsMediaCached(const std::string& media) override {
    return modAudioCache::IsMediaCached(media);
  }
  void CacheMediaFile(const std::string& media) override { modAudioCache::CacheMediaFile(media); }
  // A media without a cached copy (its caching failed, or it was never loaded) plays from
  // itself: the player reads any media, only the audio view needs the WAV.
  std::filesystem::path CachedAudioPath(const std::string& media) override {
    const std::string name = modAudioCache::FindCacheRecord(media).CacheFileName;
    return name.empty() ? std::filesystem::path(media) : modAudioCache::Cache().CacheFolder() / name;
  }
  std::filesystem::path CachedVideoPath(const std::string& media) override {
    const std::string name = modAudioCache::CachedVideoFileName(media);
    return name.empty() ? std::filesystem::path(media) : modAudioCache::Cache().CacheFolder() / name;
  }
};

class FormVideoWindow final : public vavoviruv::document::VideoWindow {
 public:
  FormVideoWindow(frmVideo& form, std::function<bool()> held)
      : form_(form), held_(std::move(held)) {}
  void RenderFile(const std::filesystem::path& file) override { form_.RenderFile(file); }
  void Show() override {
    if (!held_()) form_.Show();
  }
  void Hide() override { form_.Hide(); }
  void ForceRefreshNow() override { form_.ForceRefreshNow(); }

 private:
  frmVideo& form_;
  std::function<bool()> held_;
};

}  // namespace

void frmMain::MountVideo() {
  video_ = std::make_shared<MainVideo>(*this);
  media_cache = std::make_shared<ProgramMediaCache>();
  video_window =
      std::make_shared<FormVideoWindow>(*video_->form, [this] { return HoldPreviewAside(); });
  video_frames = video_.get();
  Unloaded.Connect([this] {
    // The window only hides while the editor runs; now it may close.
    if (!video_) return;
    video_->form->AllowClose = true;
    video_->form->Unload();
  });
}

frmVideo& frmMain::VideoForm() { return *video_->form; }

frmMain::PreviewAside::PreviewAside(frmMain& w) : w_(w), document_(w.current_file_) {
  if (w.preview_aside_) return;
  w.preview_aside_ = this;
  outer_ = true;
  if (!w.video_ || !w.frmStatus) return;
  QWidget* preview = w.video_->form->widget();
  QWidget* status = w.frmStatus->widget();
  if (!preview->isVisible() || !w.Visible() || !status->parentWidget()) return;
  const QRect frame(status->parentWidget()->mapToGlobal(status->pos()), status->size());
  if (!preview->frameGeometry().intersects(frame)) return;
  w.video_->form->Hide();
  hidden_ = true;
}

frmMain::PreviewAside::~PreviewAside() {
  if (!outer_) return;
  w_.preview_aside_ = nullptr;
  const bool back = asked_ || (hidden_ && w_.current_file_ == document_);
  if (!back || !w_.video_ || !w_.current_file_) return;
  if (!vavoviruv::document::IsVideoName(w_.current_file_->AVFile)) return;
  if (!w_.video_->form->Visible()) w_.ShowVideoPreview();
}

bool frmMain::HoldPreviewAside() {
  if (!preview_aside_) return false;
  preview_aside_->asked_ = true;
  return true;
}

void frmMain::LoadVideoWindow() {
  frmVideo& v = *video_->form;
  // Once per run: a reset loads the main window again but keeps the video window as it is.
  if (v.Loaded()) return;
  v.Load();
  v.AutoSaveCoordinates = true;
  const auto& p = modParameters::Params();
  v.MoveTo(p.AlternateMediaLeft / MMonitors::kTwipsPerPixel,
           p.AlternateMediaTop / MMonitors::kTwipsPerPixel);
  v.ForceRefreshNow();
  v.ReloadBackground();
  modAudioCache::OpenAudioCache();
}

void frmMain::ShowVideoPreview() {
  frmVideo& v = *video_->form;
  v.Show();
  v.ForceRefreshNow();
}

void frmMain::HideVideoPreview() {
  if (video_ && video_->form->Visible()) video_->form->Hide();
}

void frmMain::ShowMonitorAssignment() {
  VideoSettingsHost host;
  host.main_window = this;
  host.video = video_->form.get();
  host.program_kind = 1;
  frmVideoSettings dialog(host, MMonitors::Monitors());
  dialog.Load();
  dialog.CentreOnScreen();
  dialog.Show(forms::vbModal, this);
}
