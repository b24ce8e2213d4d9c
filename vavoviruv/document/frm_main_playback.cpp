// frmMain: the playback engine mounted on the editor's main window: the host a run plays
// through, the serial-port controls, the heartbeat timer and the transport buttons.

#include <QImage>
#include <cctype>
#include <chrono>
#include <utility>

#include "platform/base/velkin_error.h"
#include "platform/forms/dialog_service.h"
#include "platform/forms/key_state.h"
#include "platform/forms/message_pump.h"
#include "platform/forms/nested_loop_ticker.h"
#include "platform/media/audio_output.h"
#include "platform/media/media_player.h"
#include "vavoviruv/common/mod_error_handler.h"
#include "vavoviruv/common/mod_parameters.h"
#include "vavoviruv/document/frm_main.h"
#include "vavoviruv/editing/pointer_feedback.h"
#include "vavoviruv/media/frm_video.h"
#include "vavoviruv/media/viewer.h"
#include "vavoviruv/playback/playback_engine.h"
#include "vavoviruv/playback/preview_display.h"
#include "vavoviruv/graphics/cls_backbuffer_dib.h"
#include "platform/app/app_paths.h"
#include "platform/gdi/colour.h"
#include "platform/gdi/picture.h"

namespace forms = velkin::forms;

using modErrorHandler::Guarded;

namespace {

constexpr int32_t kPlayIcon = 19;
constexpr int32_t kLoopIcon = 30;
constexpr int32_t kLightsIcon = 21;
constexpr int32_t kGridIcon = 29;
constexpr int32_t kVisualizerIcon = 22;
constexpr int32_t kLightsOnColour = 0x0000FF;
constexpr int32_t kLightsOffColour = 0xFFBB90;
constexpr int kStopWaitMs = 5000;
constexpr char kLowMemoryMessage[] =
    "Velkin has detected that your system is running low on physical memory.  Velkin will "
    "continue, but visual performance may be affected.  You might want to consider closing other "
    "programs and/or installing additional RAM.";

// The splash window's icon in the button, when the program has one.
void ShowIcon(const frmMain& window, forms::PictureBox& button, int32_t icon) {
  if (const auto picture = window.Icon(icon)) {
    button.set_Picture(frmMain::FittedPicture(picture, button));
  }
}

// The lights button's colour shows on the face of its bulb icon: setting the back colour alone
// clears the picture and leaves a plain square.
void PaintLightsButton(const frmMain& window, forms::PictureBox& button, int32_t colour) {
  button.set_BackColor(colour);
  const auto icon = window.Icon(kLightsIcon);
  if (!icon) return;
  QImage image = icon->image().convertToFormat(QImage::Format_RGB32);
  const QRgb face = image.pixel(0, 0);
  const QRgb fill = velkin::gdi::ToPixel(velkin::gdi::ResolveColour(colour));
  for (int y = 0; y < image.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      if (row[x] == face) row[x] = fill;
    }
  }
  button.set_Picture(frmMain::FittedPicture(velkin::gdi::Picture::FromImage(image), button));
}

std::string Trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

}  // namespace

// The window as the playback engine sees it, and the serial-port controls it owns.
class MainPlayback final : public modPlayback::PlaybackHost,
                           public modPlayback::PreviewSurfaces,
                           public vavoviruv::document::SerialPortControls {
 public:
  explicit MainPlayback(frmMain& window)
      : window_(window),
        player_(window.VideoForm().Player()),
        clock_(player_),
        preview_(*this) {
    engine.Ports().SetControls(&controls_);
  }
  ~MainPlayback() override {
    controls_.CloseAll();
    auto& hooks = modParameters::Store().hooks();
    if (hooks.ports == &engine.Ports()) hooks.ports = nullptr;
  }

  // ---- PlaybackHost ----
  modPlayback::PlaybackState& Playback() override { return state; }
  modPlayback::MediaClock& Media() override { return clock_; }
  modPlayback::DisplaySteps& Display() override { return preview_; }
  velkin::transport::MMCommArray& oSerialCOM() override { return controls_; }
  bool HandsInWindow() const override { return true; }
  bool SpaceMayStop() const override { return true; }
  int16_t SpaceKeyState() override { return forms::GetAsyncKeyState(forms::vk::kSpace); }
  bool IsForeground() const override { return forms::IsForeground(); }
  bool HeartbeatTimerEnabled() const override { return window_.tmrHeartbeatTimer.Enabled(); }
  void SetHeartbeatTimerEnabled(bool on) override { window_.tmrHeartbeatTimer.set_Enabled(on); }
  int32_t Width() const override { return window_.Width(); }
  int32_t Height() const override { return window_.Height(); }
  void SetFocus() override { window_.widget()->activateWindow(); }
  void SetTimeLabel(std::string_view text) override {
    window_.lblTimeIndex->set_Caption(std::string(text));
  }
  // The video window mounts here with the media cache.
  void SetVideoVisible(bool on) override { window_.VideoForm().pbxVideo->setVisible(on); }
  void RestoreSavedView() override {
    window_.State.ViewSpan = saved_view.ViewSpan;
    window_.State.ChannelsShown = saved_view.ChannelsShown;
    window_.State.FirstChannel = saved_view.FirstChannel;
    window_.State.ViewStart = saved_view.ViewStart;
  }
  void DoEvents() override { forms::DoEvents(); }
  void Sleep(int32_t ms) override { forms::Sleep(ms); }
  // A dialog opened during Play must not hold the lights and the preview.
  std::shared_ptr<void> PassUnderWindows(std::function<void()> pass) override {
    return std::make_shared<forms::NestedLoopTicker>(std::move(pass));
  }

  // ---- PreviewSurfaces: the window's pictures; pages and frames come with their mounts ----
  velkin::gdi::Surface* GridDisplay() override { return &window_.EDITOR_DISPLAY->surface(); }
  velkin::gdi::Surface* AudioDrawing() override {
    auto* view = window_.AudioView();
    return view ? &view->Drawing().surface() : nullptr;
  }
  velkin::gdi::Surface* AnimationBuffer() override {
    return &window_.pbxPreviewAnimationBackbuffer->surface();
  }
  bool PagesReady() const override { return pages_ready && grid_pages; }
  int32_t PageSpan() const override { return page_span; }
  bool PagesOnDisk() const override {
    return grid_pages && grid_pages->RenderMethod() == clsBackbufferDIB::kRenderDisk;
  }
  void ShowPage(int32_t page) override {
    if (!grid_pages || !ruler_pages) return;
    if (auto picture = grid_pages->BackBufferPicture(page)) {
      window_.EDITOR_DISPLAY->set_Picture(std::move(picture));
      window_.EDITOR_DISPLAY->Refresh();
    }
    if (auto picture = ruler_pages->BackBufferPicture(page)) {
      window_.EDITOR_TIMELINE->set_Picture(std::move(picture));
      window_.EDITOR_TIMELINE->Refresh();
    }
  }
  void DrawAudio(int32_t start, int32_t span) override {
    if (auto* view = window_.AudioView()) view->DrawAudio(start, span);
  }
  void AudioOverlay() override { window_.AudioOverlay(); }
  void RenderPreviewFrame(int32_t sample) override { window_.RenderPreviewFrame(sample); }
  modMath::GridView View() const override {
    return {window_.State.ViewStart, window_.State.ViewSpan, window_.EDITOR_DISPLAY->Width()};
  }
  void SetViewStart(int32_t sample) override { window_.State.ViewStart = sample; }
  bool TakeForcePageRefresh() override { return std::exchange(window_.ForcePageRefresh, false); }
  int32_t MonitorFrameSize() const override {
    const int32_t size = modParameters::Params().MonitorFrameSize;
    return size > 0 ? size : 2940;
  }
  modPlayback::PreviewDisplay& Preview() { return preview_; }

  // ---- HostWindow, through the window ----
  void ResetApp() override { window_.ResetApp(); }
  void SetSubStatus(std::string_view text) override { window_.SetSubStatus(text); }
  std::optional<std::string> SubStatus() const override {
    if (!window_.lblSubStatus) return std::nullopt;
    return window_.lblSubStatus->Caption();
  }
  void SetDocumentAutoRefresh(bool on) override { window_.SetDocumentAutoRefresh(on); }
  int32_t UndoCount() const override { return window_.UndoCount(); }
  void Undo() override { window_.Undo(); }

  // ---- SerialPortControls for the window ----
  bool Exists(int32_t index) const override { return controls_.Exists(index); }
  bool IsOpen(int32_t index) const override {
    return controls_.Exists(index) && controls_(index).PortOpen();
  }
  void SetOpen(int32_t index, bool open) override {
    if (controls_.Exists(index)) controls_(index).SetPortOpen(open);
  }

  bool MediaRunning() {
    return player_.IsLoaded() &&
           player_.GetState(0) == velkin::media::MediaState::kRunning;
  }
  bool MediaLoaded(const std::filesystem::path& file) const {
    return player_.IsLoaded() && player_.FileName() == file;
  }
  void RenderMedia(const std::filesystem::path& file) { player_.RenderFile(file); }
  void StopMedia() { player_.Stop(); }

  // The window's values the run reads, taken afresh before each run.
  void TakeValues() {
    const auto& s = window_.State;
    const auto& p = modParameters::Params();
    state.ComposedEvents = s.ComposedEvents;
    state.OutputMode = s.OutputMode;
    state.UseD2XXEngine = s.UseD2XXEngine != 0;
    state.LightsFrameSize = p.LightsFrameSize;
    state.LightsFrameComp = p.LightsFrameComp;
    state.CPURelief = p.CPURelief;
    state.EmberletHaven = p.EmberletHaven;
    state.AVFile = window_.CurrentFile()->AVFile;
    state.Channels = window_.CurrentFile()->Channels().get();
    state.LoopPlayback = s.LoopPlayback != 0;
  }

  modPlayback::PlaybackEngine engine;
  modPlayback::PlaybackState state;
  // The pages of the coming run.
  std::unique_ptr<clsBackbufferDIB> grid_pages;
  std::unique_ptr<clsBackbufferDIB> ruler_pages;
  bool pages_ready = false;
  int32_t page_span = 0;
  struct View {
    int32_t ViewSpan, ChannelsShown, FirstChannel, ViewStart;
  } saved_view{};

 private:
  frmMain& window_;
  velkin::transport::MMCommArray controls_;
  velkin::media::MediaPlayer& player_;  // the video window's
  modPlayback::MediaPlayerClock clock_;
  modPlayback::PreviewDisplay preview_;
};

void frmMain::MountPlayback() {
  playback_ = std::make_shared<MainPlayback>(*this);
  serial_ports = playback_.get();
  // "config.dat" binds the COM-engine networks to their ports when it is read.
  modParameters::Store().hooks().ports = &playback_->engine.Ports();
  cmdPlay->Click.Connect([this] { cmdPlay_Click(); });
  cmdStop->Click.Connect([this] { cmdStop_Click(); });
  cmdLights->Click.Connect([this] { cmdLights_Click(); });
  cmdMonitor->Click.Connect([this] { cmdMonitor_Click(); });
}

modPlayback::PlaybackEngine& frmMain::Playback() { return playback_->engine; }
modPlayback::PlaybackHost& frmMain::PlaybackHostWindow() { return *playback_; }

void frmMain::cmdPlay_Click() {
  Guarded("Play Tool", "frmMain.cmdPlay", [&] {
    // The active-cell box would stand over the run's preview.
    Pointer().HideActiveCell();
    if (!State.VavoviruVeady) return;
    const auto& file = CurrentFile();
    if (Trimmed(file->AVFile).empty()) {
      forms::MsgBox(
          "Velkin can not begin playback until a media file is specified.  Please select one in "
          "File/Properties.",
          forms::vbOKOnly);
      return;
    }
    MainPlayback& p = *playback_;
    const bool was_suppressed = State.BackupSuppressed;
    std::string lower = file->AVFile;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    vavoviruv::document::IsVideoName(lower) ? Video().Show() : Video().Hide();
    if (p.MediaRunning() || State.PlayState != 0) {
      // A click during a run only switches the repeat.
      if (State.PlayState != 0) {
        State.LoopPlayback = State.LoopPlayback ? 0 : -1;
        p.state.LoopPlayback = State.LoopPlayback != 0;
        ShowIcon(*this, *cmdPlay, State.LoopPlayback ? kLoopIcon : kPlayIcon);
        if (State.PlayState >= 2) State.PlayState = State.LoopPlayback ? 3 : 2;
      }
    } else {
      // Every way out of the run, an error while it is prepared included, leaves the transport
      // stopped: a PlayState left behind turns every later Play into a switch of the repeat.
      struct RunEnd {
        frmMain& w;
        bool backup_suppressed;
        ~RunEnd() {
          // A repetition that played to its end left its lights to the next; with none to
          // follow (an error between the two) they go off here.
          try {
            if (w.playback_) w.playback_->engine.TurnOffLastRun(*w.playback_);
          } catch (...) {
          }
          if (w.State.PlayState == 0) return;
          w.State.PlayState = 0;
          w.State.LoopPlayback = 0;
          w.State.BackupSuppressed = backup_suppressed;
          ShowIcon(w, *w.cmdPlay, kPlayIcon);
        }
      } run_end{*this, was_suppressed};
      State.WindowSizeLocked = true;
      State.PlayState = 1;
      run_ended_ = false;
      p.saved_view = {State.ViewSpan, State.ChannelsShown, State.FirstChannel, State.ViewStart};
      p.state.PlayFromSample = 0;
      p.state.PlayToSample = file->Length;
      p.state.ShowEndSample = file->Length;
      if (State.PlayRange.Active) {
        p.state.PlayFromSample = State.PlayRange.StartSample;
        p.state.PlayToSample = State.PlayRange.EndSample;
      } else if (State.PlayStartMarker > 0) {
        p.state.PlayFromSample = State.PlayStartMarker;
      }
      if (State.OutputMode == modPlayback::kVisualizerPreview ||
          State.OutputMode == modPlayback::kVisualizerAndLights) {
        // A page a grid run left as the picture's background would show again around the frames.
        EDITOR_DISPLAY->set_Picture(nullptr);
        EDITOR_DISPLAY->Cls();
      }
      {
        // The compile's and the pages' progress is read with the preview aside; the run's
        // video shows in it again.
        const PreviewAside aside(*this);
        if (modPlayback::IsLightsMode(State.OutputMode)) {
          lblStatus->set_Caption("Compiling Data");
          lblSubStatus->set_Caption("");
          pbrStatus->set_Value(0);
          frmStatus->set_Visible(true);
          forms::DoEvents();
          // The run plays the records this compile made (ComposeComplete took them), whatever
          // another program sharing the folder writes to "composed.tmp" meanwhile.
          file->Compose();
          forms::DoEvents();
          forms::Sleep(200);
          forms::DoEvents();
        }
        forms::DoEvents();
        ReloadPicture();
        GeneratePreviewGrid();
        SetupPreviewBuffers();
      }
      // The media InitWAV rendered, unless the document's media changed since.
      const auto media = vavoviruv::document::IsVideoName(file->AVFile)
                             ? MediaCache().CachedVideoPath(file->AVFile)
                             : MediaCache().CachedAudioPath(file->AVFile);
      // A command during the preparation ended the run before it began.
      if (!run_ended_) {
        if (!p.MediaLoaded(media)) Video().RenderFile(media);
        State.PlayState = State.LoopPlayback ? 3 : 2;
        Pointer().HideActiveCell();  // the pointer may have placed it again while preparing
        // The workspace backup waits while the show plays.
        State.BackupSuppressed = true;
        do {
          p.TakeValues();
          p.engine.PlaybackLoop(p, false);
          State.LoopPlayback = p.state.LoopPlayback && !run_ended_ ? -1 : 0;
          State.LockedWindowWidth = p.state.PlaybackWindowWidth;
          State.LockedWindowHeight = p.state.PlaybackWindowHeight;
        } while (State.LoopPlayback);
      }
      State.LoopPlayback = 0;
      ShowIcon(*this, *cmdPlay, kPlayIcon);
      State.PlayState = 0;
      // EndRun drew the grid of the document the command left.
      if (!run_ended_) {
        RefreshGrid(-1, false);
        p.Preview().ForgetCursor();  // the redraw carries no cursor
      }
    }
    State.BackupSuppressed = was_suppressed;
    if (State.PlayState != 2 && State.PlayState != 3 &&
        modPlayback::IsGridMode(State.OutputMode)) {
      RefreshGrid(-1, false);
    }
  });
}

void frmMain::cmdStop_Click() {
  Guarded("Stop Tool", "frmMain.cmdStop", [&] {
    if (!State.VavoviruVeady) return;
    MainPlayback& p = *playback_;
    if (State.PlayState == 1 || p.engine.RunSettingUp()) {
      // Still preparing, or starting the servers or the media: stopping the media alone would
      // leave the run to start it after this click.
      EndRun("the Stop button");
      return;
    }
    State.LoopPlayback = 0;
    p.state.LoopPlayback = false;
    ShowIcon(*this, *cmdPlay, kPlayIcon);
    p.engine.NameStop("the Stop button");
    p.StopMedia();
    p.SetVideoVisible(false);
    // A media that will not stop must not hold the window.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStopWaitMs);
    while (p.MediaRunning() && std::chrono::steady_clock::now() < give_up) {
      forms::DoEvents();
      forms::Sleep(1);
    }
    if (p.grid_pages) p.grid_pages->Cls();
    if (p.ruler_pages) p.ruler_pages->Cls();
  });
}

void frmMain::EndRun(std::string_view why) {
  if (State.PlayState == 0 || !playback_) return;
  MainPlayback& p = *playback_;
  const bool preparing = State.PlayState == 1;
  run_ended_ = true;
  State.LoopPlayback = 0;
  p.state.LoopPlayback = false;
  p.StopMedia();
  p.SetVideoVisible(false);
  // Nothing of the show may go on under what the command opens: the all-off leaves now,
  // not when the command is done and the run's loop looks again.
  // Still preparing (the compile, the pages), the engine has no run yet to tell the stop.
  if (!p.engine.EndRun(why) && preparing) p.engine.NoteStopBeforeRun(why);
  ShowIcon(*this, *cmdPlay, kPlayIcon);
  State.PlayState = 0;
  if (p.grid_pages) p.grid_pages->Cls();
  if (p.ruler_pages) p.ruler_pages->Cls();
  // The run's page behind the grid and the ruler would show under the command's windows.
  EDITOR_DISPLAY->set_Picture(nullptr);
  EDITOR_TIMELINE->set_Picture(nullptr);
  RefreshGrid(-1, false);
  p.Preview().ForgetCursor();
}

void frmMain::cmdLights_Click() {
  const int32_t error_mode = modErrorHandler::ErrorMode();
  Guarded("Lightbulb Tool", "frmMain.cmdLights", [&] {
    MainPlayback& p = *playback_;
    if (!State.VavoviruVeady || p.MediaRunning()) return;
    // A run keeps the lights it began with, from its preparation to its all-off, and its ports.
    if (State.PlayState != 0 || p.engine.RunSettingUp()) return;
    p.state.UseD2XXEngine = State.UseD2XXEngine != 0;
    switch (State.OutputMode) {
      case modPlayback::kVisualizerPreview:
      case modPlayback::kGridPreview:
        State.OutputMode = State.OutputMode == modPlayback::kGridPreview
                               ? modPlayback::kGridAndLights
                               : modPlayback::kVisualizerAndLights;
        PaintLightsButton(*this, *cmdLights, kLightsOnColour);
        tmrHeartbeatTimer.set_Enabled(true);
        p.engine.OpenOutputPorts(p, true);
        break;
      case modPlayback::kGridAndLights:
      case modPlayback::kVisualizerAndLights:
        State.OutputMode = State.OutputMode == modPlayback::kGridAndLights
                               ? modPlayback::kGridPreview
                               : modPlayback::kVisualizerPreview;
        PaintLightsButton(*this, *cmdLights, kLightsOffColour);
        tmrHeartbeatTimer.set_Enabled(false);
        p.engine.CloseAllPorts(p);
        break;
      default:
        break;
    }
    p.state.OutputMode = State.OutputMode;
  });
  modErrorHandler::SetErrorMode(error_mode);
}

void frmMain::cmdMonitor_Click() {
  const int32_t error_mode = modErrorHandler::ErrorMode();
  Guarded("Monitor Tool", "frmMain.cmdMonitor", [&] {
    MainPlayback& p = *playback_;
    if (p.MediaRunning()) {
      EDITOR_DISPLAY->set_Picture(nullptr);
      EDITOR_DISPLAY->Cls();
      forms::DoEvents();
    }
    const auto to_grid = [&](int32_t mode) {
      State.OutputMode = mode;
      lblVisualizerMode->set_Caption("Preview: Grid");
      ShowIcon(*this, *cmdMonitor, kGridIcon);
      RefreshGrid(-1, false);
      ForcePageRefresh = true;
    };
    const auto to_visualizer = [&](int32_t mode) {
      State.OutputMode = mode;
      lblVisualizerMode->set_Caption("Preview: Visualizer");
      ShowIcon(*this, *cmdMonitor, kVisualizerIcon);
    };
    switch (State.OutputMode) {
      case modPlayback::kVisualizerPreview:
        to_grid(modPlayback::kGridPreview);
        forms::DoEvents();
        break;
      case modPlayback::kGridPreview:
        to_visualizer(modPlayback::kVisualizerPreview);
        break;
      case modPlayback::kGridAndLights:
        to_visualizer(modPlayback::kVisualizerAndLights);
        break;
      case modPlayback::kVisualizerAndLights:
        to_grid(modPlayback::kGridAndLights);
        break;
      default:
        break;
    }
    // The running loop reads the mode afresh on its next pass.
    p.state.OutputMode = State.OutputMode;
  });
  modErrorHandler::SetErrorMode(error_mode);
}

int32_t frmMain::TimeCursorX() const { return playback_->Preview().TimeCursorX(); }
void frmMain::ForgetTimeCursor() {
  if (playback_) playback_->Preview().ForgetCursor();
}
void frmMain::RenderMedia(const std::filesystem::path& file) { playback_->RenderMedia(file); }

bool frmMain::PagesReady() const { return playback_->PagesReady(); }
int32_t frmMain::PageSpan() const { return playback_->PageSpan(); }

int32_t frmMain::FramesFitInMemory(int32_t size_bytes) {
  bool low = false;
  const auto figures = memory_figures ? memory_figures()
                                      : modPlayback::MemoryFigures{
                                            velkin::app::PhysicalMemoryBytes(),
                                            velkin::app::AvailablePhysicalMemoryBytes()};
  const int32_t frames = modPlayback::FramesFitInMemory(size_bytes, figures, &low);
  if (low) forms::MsgBox(kLowMemoryMessage, forms::vbOKOnly);
  return frames;
}

void frmMain::GeneratePreviewGrid() {
  Guarded("Generate Preview Grid", "frmMain.GeneratePreviewGrid", [&] {
    MainPlayback& p = *playback_;
    p.grid_pages = std::make_unique<clsBackbufferDIB>();
    p.ruler_pages = std::make_unique<clsBackbufferDIB>();
    p.grid_pages->RenderMemory();
    p.ruler_pages->RenderMemory();
    p.pages_ready = modPlayback::PagesNeeded(State.PlayRange.Active, State.PlayRange.StartSample,
                                             State.PlayRange.EndSample, State.ViewStart,
                                             State.ViewSpan);
    if (p.pages_ready) {
      pbrStatus->set_Min(0);
      pbrStatus->set_Max(100);
      pbrStatus->set_Value(0);
      frmStatus->set_Visible(true);
      lblStatus->set_Caption("");
      lblSubStatus->set_Caption("");
      const auto& grid = EDITOR_DISPLAY->surface();
      const auto& ruler = EDITOR_TIMELINE->surface();
      const int64_t page_bytes = modPlayback::PageBytes(grid.PixelWidth(), grid.PixelHeight(),
                                                        ruler.PixelWidth(), ruler.PixelHeight());
      const auto figures = memory_figures ? memory_figures : [] {
        return modPlayback::MemoryFigures{velkin::app::PhysicalMemoryBytes(),
                                          velkin::app::AvailablePhysicalMemoryBytes()};
      };
      const auto plan = modPlayback::PlanPreviewPages(CurrentFile()->Length, State.ViewSpan,
                                                      page_bytes, figures,
                                                      modParameters::Params().GridMemoryManagement);
      // The low-memory box once per generation, however often the plan counted.
      if (plan.low_memory) forms::MsgBox(kLowMemoryMessage, forms::vbOKOnly);
      State.ViewSpan = plan.view_span;
      if (plan.on_disk) {
        const auto cache = ProgramFolder() / "Cache";
        std::filesystem::create_directories(cache);
        p.grid_pages->RenderDisk(cache / "ANIFRAME.BBP");
        p.ruler_pages->RenderDisk(cache / "TIMFRAME.BBP");
      }
      pbrStatus->set_Max(plan.last_page + 1);
      for (int32_t i = 0; i <= plan.last_page; ++i) {
        pbrStatus->set_Value(i);
        lblStatus->set_Caption("Generating Preview Frame " + std::to_string(i));
        RefreshGrid(State.ViewSpan * i, true);
        p.grid_pages->SetBackBufferPicture(
            i, velkin::gdi::Picture::FromImage(EDITOR_DISPLAY_BACKBUFFER->surface().image()));
        p.ruler_pages->SetBackBufferPicture(
            i, velkin::gdi::Picture::FromImage(EDITOR_TIMELINE_BACKBUFFER->surface().image()));
      }
      p.page_span = State.ViewSpan;
    }
    frmStatus->set_Visible(false);
    forms::DoEvents();
  });
}
