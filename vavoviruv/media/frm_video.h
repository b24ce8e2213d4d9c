#pragma once

// frmVideo, "Video Playback Preview": the program's one media player and the window its video
// shows in. On monitor 1 it floats, small and with a caption; moved onto any other monitor it
// fills that monitor without a frame (and monitor 1 too with AllowFullscreenOnMonitor1). The
// playback engine runs and clocks Player(); the audio of a song plays through it as well, with
// the window hidden. The window is loaded hidden at start-up and lives until the program ends.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "controls_library/transparent_button.h"
#include "platform/forms/form.h"
#include "platform/forms/picture_box.h"
#include "platform/forms/timer.h"
#include "platform/media/media_player.h"
#include "platform/media/qt_video_widget.h"
#include "vavoviruv/media/monitors.h"
#include "vavoviruv/media/video_placement.h"

class QObject;
class QWidget;
class QWindow;

// What the window needs of its program.
class VideoWindowHost {
 public:
  virtual ~VideoWindowHost() = default;
  virtual int32_t ProgramKind() = 0;  // 1 editor, 2 scheduler
  // The editor's play state (2 while playing); 0 in the scheduler.
  virtual int32_t PlayState() = 0;
  // The current sequence's media file (File.AVFile).
  virtual std::string CurrentMediaFile() = 0;
  // Gives the keyboard focus back to the program's main window.
  virtual void FocusMainWindow() = 0;
  // AlternateMediaLeft / AlternateMediaTop (twips) and VideoLogoImage of the settings.
  virtual int32_t StoredLeft() = 0;
  virtual int32_t StoredTop() = 0;
  virtual void StoreCoordinates(int32_t left, int32_t top) = 0;  // and saves the settings
  virtual std::string VideoLogoImage() = 0;
  virtual void Log(std::string_view line) = 0;
  // The program window's controls the floating window leaves clear, and its frame (screen
  // pixels); empty when there are none or the window is not shown.
  virtual MMonitors::PixelRect KeepClear() { return {}; }
  virtual MMonitors::PixelRect OwnerFrame() { return {}; }
  // The program's main window, which owns the video window; null for none. An owned window is
  // iconified with its owner, so the scheduler's, the audience's screen, has none.
  virtual QWidget* OwnerWindow() { return nullptr; }
  // The window the keys typed in the video window go to, as if typed there (the video window
  // has the focus full screen over the operator, and for a moment after a click); null leaves
  // them here.
  virtual QWidget* KeyWindow() { return OwnerWindow(); }
};

class frmVideo : public velkin::forms::Form {
 public:
  // The quiet time after the last move of a drag before the window is placed (X11 reports no
  // start or end of a drag).
  static constexpr int32_t kMoveQuietMs = 250;

  frmVideo(VideoWindowHost& host, MMonitors::MonitorList& monitors,
           std::unique_ptr<velkin::media::AudioOutput> audio);
  ~frmVideo() override;

  // The program-wide player, with this window as its video output.
  velkin::media::MediaPlayer& Player() { return *player_; }

  bool ForceRefresh = false;
  bool HideCursor = false;
  bool AllowClose = false;
  bool AllowFullscreenOnMonitor1 = false;
  bool AutoSaveCoordinates = false;

  // Loads a file into the player (a failure is logged; the window still places itself).
  void RenderFile(const std::filesystem::path& file);
  // Puts the video into pbxVideo again at its size and applies HideCursor.
  void AttemptReOwn();
  // Paints VideoLogoImage stretched over the window, or black.
  void ReloadBackground();
  // Places the window at once, even where it already was.
  void ForceRefreshNow();
  // Shows the picture at `seconds` (the timeline preview); nothing while playing.
  void ShowVideoFrameAt(double seconds);
  void SetCaptionVisible(bool show);
  // Keeps the window over the program's main window, when the host names one, as a window it
  // owns: it floats above the main window, but every dialog the program opens comes above it,
  // so no question is ever hidden under the video. Takes effect when the window is next shown.
  void FloatOverOwner();
  // The window the video window floats over, as the window system is told; null for none.
  const QWindow* Owner() const;
  double VideoAspectRatio();
  // A double-click or the return button: the editor brings the window back to monitor 1 as a
  // floating window; the scheduler toggles AllowFullscreenOnMonitor1 and places again.
  void ReturnToMain();
  // Moves the window's frame to this pixel position as a user would (the placement follows
  // after the quiet time).
  void MoveTo(int32_t x, int32_t y);

  // The last placement's result, and how many placements ran.
  const frmVideoPlacement::Result& LastPlacement() const { return last_; }
  int32_t PlacementCount() const { return placements_; }
  bool FullScreen() const { return full_screen_; }
  // The scheduler's output full screen on monitor 1, the operator's own screen: it has no owner
  // to float over, so it takes the focus and keeps it, which keeps it above the other windows
  // there until the operator brings one forward. The keys typed meanwhile go to the main window.
  bool CoversOperator() const;
  // The shown, not minimised windows the program opened over one of its windows (the main
  // window and this one have none).
  std::vector<QWidget*> OperatorWindows() const;

  velkin::media::QtVideoWidget* pbxVideo = nullptr;  // owned by the window
  velkin::forms::PictureBox pbxBackground;
  VelkinControls::TransparentButton cmdReturnToMain;
  velkin::forms::Timer tmrMoveTimer;

 protected:
  void Form_Load() override;
  void Form_QueryUnload(int16_t& cancel, int16_t unload_mode) override;
  void Form_Resize() override;
  void Form_Activate() override;

 private:
  class MoveWatcher;
  void ScheduleMove(int32_t x, int32_t y);
  void tmrMoveTimer_Timer();
  void Apply(const frmVideoPlacement::Result& r);
  bool IsVideoMedia(const std::string& file) const;

  VideoWindowHost& host_;
  MMonitors::MonitorList& monitors_;
  std::unique_ptr<velkin::media::MediaPlayer> player_;
  QObject* watcher_ = nullptr;
  int32_t last_x_ = 0;  // the position of the last move
  int32_t last_y_ = 0;
  bool placement_busy_ = false;
  bool full_screen_ = false;
  bool shrunk_by_click_ = false;  // the scheduler's output made small by a click on it
  int32_t placements_ = 0;
  frmVideoPlacement::Result last_;
};
