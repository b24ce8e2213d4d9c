// frmMain: the display picture behind the light layout and the visualizer, the sequence's media
// brought into the editor, and the visualizer frames of a run.

#include <QImage>
#include <system_error>
#include <utility>

#include "platform/app/app_paths.h"
#include "platform/forms/dialog_service.h"
#include "platform/forms/message_pump.h"
#include "platform/process/stop_signal.h"
#include "vavoviruv/common/effects_map.h"
#include "vavoviruv/common/mod_error_handler.h"
#include "vavoviruv/common/mod_parameters.h"
#include "vavoviruv/document/frm_main.h"
#include "vavoviruv/document/window_rules.h"
#include "vavoviruv/grid_view/preview_frame.h"
#include "vavoviruv/grid_view/preview_picture.h"
#include "vavoviruv/media/viewer.h"

namespace forms = velkin::forms;
using modErrorHandler::Guarded;
using velkin::gdi::Surface;

// The hidden pictures: the loaded display picture (pbxPreviewBackground), the picture fitted to
// the grid picture (pbxPreviewBackgroundBackbuffer) and to the visualizer (pbxSmallPicBackbuffer).
class frmMain::PreviewMount {
 public:
  velkin::gdi::PicturePtr picture;
  Surface fitted{1, 1};
  velkin::gdi::PicturePtr fitted_picture;
  // What the fitted picture was made from: refitting only when it changes keeps a drag in the
  // light layout cheap.
  const velkin::gdi::Picture* fitted_from = nullptr;
  modGraphics::PreviewTransform fitted_transform;
  // The file the picture was read from as it was then: a reload of an unchanged picture keeps it.
  std::string loaded_key;
  Surface small{1, 1};
  modGraphics::PreviewFrames frames;
  modGraphics::PreviewTransform visualizer;
};

namespace {

// Until the video window is built, the media graph is the playback's player and there is no
// window to show.
class PlayerVideoWindow final : public vavoviruv::document::VideoWindow {
 public:
  explicit PlayerVideoWindow(frmMain& w) : w_(w) {}
  void RenderFile(const std::filesystem::path& file) override { w_.RenderMedia(file); }
  void Show() override {}
  void Hide() override {}
  void ForceRefreshNow() override {}

 private:
  frmMain& w_;
};

class WindowMediaLoading final : public vavoviruv::document::MediaLoadingHost {
 public:
  explicit WindowMediaLoading(frmMain& w) : w_(w) {}
  bool StatusVisible() const override { return w_.frmStatus->Visible(); }
  void SetStatusVisible(bool on) override { w_.frmStatus->set_Visible(on); }
  void SetStatus(std::string_view text) override { w_.lblStatus->set_Caption(std::string(text)); }
  void SetProgress(int32_t value) override { w_.pbrStatus->set_Value(value); }
  int32_t LoadWav(const std::filesystem::path& file) override {
    w_.LoadAudioView(file.string());
    if (w_.AudioView() && w_.AudioView()->WAVDataLength() > 0) {
      return w_.AudioView()->WAVDataLength();
    }
    // Sound the audio view does not read (until the cache converts it): its length from the
    // decoder, or the sequence's length as it was.
    const int32_t samples = vavoviruv::MediaSamples(file);
    return samples > 0 ? samples : w_.CurrentFile()->Length;
  }
  bool DecodeAbandoned() const override { return w_.DecodeAbandoned(); }

 private:
  frmMain& w_;
};

int32_t MonitorWidth() {
  const int32_t w = modParameters::Params().MonitorPlaybackWidth;
  return w > 0 ? w : 640;
}
int32_t MonitorHeight() {
  const int32_t h = modParameters::Params().MonitorPlaybackHeight;
  return h > 0 ? h : 480;
}

// Names the picture file's state: path, brightness, size and time of its last change; empty for
// a file that cannot be read.
std::string PictureKey(const VelkinData3::File& file) {
  std::error_code ec;
  const std::filesystem::path path(file.Picture);
  if (file.Picture.empty() || !std::filesystem::is_regular_file(path, ec)) return {};
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) return {};
  const auto time = std::filesystem::last_write_time(path, ec);
  if (ec) return {};
  return file.Picture + '\n' + std::to_string(file.ImageBrightness) + '\n' +
         std::to_string(size) + '\n' + std::to_string(time.time_since_epoch().count());
}

double Aspect(const velkin::gdi::PicturePtr& p) {
  return p && p->Height() > 0 ? static_cast<double>(p->Width()) / p->Height() : 0.0;
}

}  // namespace

frmMain::PreviewMount& frmMain::PreviewPictures() {
  if (!preview_mount_) preview_mount_ = std::make_shared<PreviewMount>();
  return *preview_mount_;
}

vavoviruv::document::MediaCacheAccess& frmMain::MediaCache() {
  if (!media_cache) media_cache = std::make_shared<vavoviruv::document::UncachedMedia>();
  return *media_cache;
}

vavoviruv::document::VideoWindow& frmMain::Video() {
  if (!video_window) video_window = std::make_shared<PlayerVideoWindow>(*this);
  return *video_window;
}

bool frmMain::InitWAV(bool new_song) {
  if (current_file_->AVFile.empty()) {
    // An import given no song: nothing to load or to tell, and none of the song before.
    ClearAudioView();
    return false;
  }
  vavoviruv::document::SongLoad load;
  Guarded("InitWAV", "frmMain.InitWAV", [&] {
    WindowMediaLoading host(*this);
    load = vavoviruv::document::InitWAV(*current_file_, MediaCache(), Video(), host, new_song);
  });
  if (load.Loaded()) return true;
  SongNotUsed(load);
  return false;
}

vavoviruv::document::SongLoad frmMain::PrepareSong(const std::string& media,
                                                   std::function<bool()> abandon) {
  WindowMediaLoading host(*this);
  const struct Restore {
    frmMain& w;
    std::function<bool()> before;
    ~Restore() { w.abandon_decode_ = std::move(before); }
  } restore{*this, std::exchange(abandon_decode_, std::move(abandon))};
  return vavoviruv::document::PrepareSong(media, MediaCache(), host);
}

bool frmMain::DecodeAbandoned() const {
  // The signal counts from its arrival: a step that pumps no messages never lets it be handled.
  return ending_on_signal_ || velkin::process::StopSignal::Arrived() ||
         (abandon_decode_ && abandon_decode_());
}

void frmMain::SongNotUsed(const vavoviruv::document::SongLoad& load) {
  const std::string& media = current_file_->AVFile;
  // The song of the document before must not stand for this one's.
  ClearAudioView();
  if (load.abandoned) {
    vavoviruv::document::LogQuietly("The song " + media +
                                    " is not loaded: its decoding was given up");
    return;
  }
  vavoviruv::document::LogQuietly("The song " + media + " is not used: " + load.failure);
  if (!media.empty() && media == song_told_) return;
  forms::MsgBox(vavoviruv::document::SongNotUsedNotice(media, load), forms::vbOKOnly);
}

std::filesystem::path frmMain::DefaultPicture() const {
  const auto path = modGraphics::DefaultPicturePath(ProgramFolder());
  // A fresh program folder gets the installed picture.
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    const auto installed = modGraphics::DefaultPicturePath(velkin::app::InstallFolder());
    if (installed != path) std::filesystem::copy_file(installed, path, ec);
  }
  return path;
}

void frmMain::ReloadPicture() {
  modErrorHandler::TraceEnter();
  modErrorHandler::TraceStep("Reload Picture");
  PreviewMount& m = PreviewPictures();
  const std::string key = PictureKey(*current_file_);
  if (m.picture && !key.empty() && key == m.loaded_key) {
    ResizePreviewPicture();
    modErrorHandler::TraceLeave();
    return;
  }
  const bool status_shown = frmStatus->Visible();
  const std::string status = lblStatus->Caption(), sub_status = lblSubStatus->Caption();
  modGraphics::DisplayPicture loaded = modGraphics::LoadDisplayPicture(*current_file_,
                                                                        DefaultPicture());
  // Only a picture read without complaint is kept for the next reload.
  m.loaded_key = loaded.messages.empty() ? PictureKey(*current_file_) : std::string();
  lblStatus->set_Caption("Loading and Filtering Picture");
  lblSubStatus->set_Caption(current_file_->Picture);
  frmStatus->set_Visible(true);
  forms::DoEvents();
  // An unreadable picture is told and replaced; the editor goes on.
  for (const std::string& message : loaded.messages) forms::MsgBox(message, forms::vbOKOnly);
  m.picture = std::move(loaded.picture);
  ResizePreviewPicture();
  lblStatus->set_Caption(status);
  lblSubStatus->set_Caption(sub_status);
  frmStatus->set_Visible(status_shown);
  forms::DoEvents();
  modErrorHandler::TraceLeave();
}

void frmMain::ResizePreviewPicture() {
  Guarded("Resize Preview Picture", "frmMain.ResizePreviewPicture", [&] {
    PreviewMount& m = PreviewPictures();
    if (!m.picture) return;
    const Surface& display = EDITOR_DISPLAY->surface();
    if (m.fitted_from != m.picture.get() || m.fitted.PixelWidth() != display.PixelWidth() ||
        m.fitted.PixelHeight() != display.PixelHeight()) {
      m.fitted.Resize(display.PixelWidth(), display.PixelHeight());
      m.fitted_transform = modGraphics::FitPreviewPicture(*m.picture, m.fitted);
      m.fitted_picture = velkin::gdi::Picture::FromImage(m.fitted.image());
      m.fitted_from = m.picture.get();
    }
    const auto& t = m.fitted_transform;
    State.PreviewPictureArea = {t.OffsetY, t.OffsetX, t.ScaleY, t.ScaleX};
  });
}

velkin::gdi::PicturePtr frmMain::PreviewPicture() const {
  return preview_mount_ ? preview_mount_->picture : nullptr;
}

velkin::gdi::PicturePtr frmMain::FittedPreviewPicture() const {
  return preview_mount_ ? preview_mount_->fitted_picture : nullptr;
}

modGraphics::PreviewTransform frmMain::VisualizerTransform() const {
  return preview_mount_ ? preview_mount_->visualizer : modGraphics::PreviewTransform{};
}

void frmMain::SetupPreviewBuffers() {
  PreviewMount& m = PreviewPictures();
  const int32_t w = MonitorWidth(), h = MonitorHeight();
  m.visualizer = modGraphics::PreviewAspectTransform(Aspect(m.picture),
                                                     static_cast<double>(w) / h);
  m.frames.SetupPreviewBuffers(m.picture.get(), m.small, pbxPreviewAnimationBackbuffer->surface(),
                               &EDITOR_DISPLAY->surface(), w, h, m.visualizer);
}

void frmMain::RenderPreviewFrame(int32_t sample) {
  PreviewMount& m = PreviewPictures();
  m.frames.RenderPreviewFrame(sample, *current_file_, modMain::ProgramEffectsMap(), m.visualizer,
                              State.lGeneratingFrames);
}
