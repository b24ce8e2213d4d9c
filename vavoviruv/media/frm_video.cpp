#include "vavoviruv/media/frm_video.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/forms/key_relay.h"
#include "platform/gdi/blit.h"
#include "platform/gdi/picture.h"

namespace forms = velkin::forms;
namespace media = velkin::media;
namespace gdi = velkin::gdi;
using frmVideoPlacement::Mode;

namespace {
constexpr int32_t kTwips = MMonitors::kTwipsPerPixel;
constexpr int32_t kBlack = 0x000000;
constexpr int kFrameSettleMs = 200;

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Trimmed(const std::string& s) {
  const auto b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// The return button's picture: a small window with an arrow pointing into it, on the key
// colour so only the round badge shows.
gdi::PicturePtr ReturnPicture() {
  const int n = frmVideoPlacement::kReturnButtonSize;
  QImage image(n, n, QImage::Format_RGB32);
  image.fill(QColor(0xFF, 0x00, 0xFF));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(QPen(QColor(0xE0, 0xE0, 0xE0), 1));
  p.setBrush(QColor(0x30, 0x30, 0x30));
  p.drawEllipse(1, 1, n - 3, n - 3);
  p.setPen(QPen(Qt::white, 2));
  p.setBrush(Qt::NoBrush);
  p.drawRect(9, 11, 15, 11);            // the floating window
  p.drawLine(9, 14, 24, 14);            // its caption
  p.drawLine(26, 6, 19, 13);            // the arrow into it
  p.drawLine(19, 13, 19, 9);
  p.drawLine(19, 13, 23, 13);
  p.end();
  return gdi::Picture::FromImage(std::move(image));
}
}  // namespace

// Moves of the window by the user, and double-clicks and presses on the window and the video.
class frmVideo::MoveWatcher : public QObject {
 public:
  MoveWatcher(frmVideo& form, QWidget* drain) : QObject(form.widget()), form_(form), drain_(drain) {}

  bool eventFilter(QObject* object, QEvent* event) override {
    if (object == form_.widget() && event->type() == QEvent::Show) {
      // Sent before the window is mapped, when the window system reads its owner.
      form_.FloatOverOwner();
    }
    if (object == form_.widget() && event->type() == QEvent::Move) {
      const QPoint p = form_.widget()->frameGeometry().topLeft();
      // The moves the placement itself makes are not the user's.
      if (!form_.placement_busy_ && !(p.x() == applied_.x() && p.y() == applied_.y())) {
        form_.ScheduleMove(p.x(), p.y());
      }
    } else if (object == form_.widget() && event->type() == QEvent::Show && form_.full_screen_) {
      // Placed full screen while hidden: fill the monitor now that it shows.
      QWidget* w = form_.widget();
      QMetaObject::invokeMethod(
          w,
          [this, w] {
            if (w->isVisible() && !(w->windowState() & Qt::WindowFullScreen)) w->showFullScreen();
            if (w->isVisible() && form_.CoversOperator()) w->activateWindow();
          },
          Qt::QueuedConnection);
    } else if (event->type() == QEvent::MouseButtonDblClick &&
               (object == form_.widget() || object == drain_)) {
      form_.ReturnToMain();
      return true;
    } else if (event->type() == QEvent::MouseButtonPress && object == drain_ &&
               form_.host_.ProgramKind() == 2) {
      form_.ReturnToMain();
      return true;
    }
    return false;
  }

  QPoint applied_{INT32_MIN, INT32_MIN};

 private:
  frmVideo& form_;
  QWidget* drain_;
};

frmVideo::frmVideo(VideoWindowHost& host, MMonitors::MonitorList& monitors,
                   std::unique_ptr<media::AudioOutput> audio)
    : pbxBackground(widget(), 0),
      cmdReturnToMain(widget()),
      tmrMoveTimer(0, false),
      host_(host),
      monitors_(monitors) {
  set_Caption("Video Playback Preview");
  set_BorderStyle(forms::vbFixedDialog);
  set_ShowInTaskbar(false);
  widget()->setAttribute(Qt::WA_ShowWithoutActivating);
  widget()->setFocusPolicy(Qt::NoFocus);
  QPalette pal = widget()->palette();
  pal.setColor(QPalette::Window, Qt::black);
  widget()->setPalette(pal);
  widget()->setAutoFillBackground(true);
  Move(Left(), Top(), 4470, 3210);

  pbxBackground.set_BackColor(kBlack);
  pbxBackground.Move(0, 0, 4470, 3210);
  pbxBackground.DblClick.Connect([this] { ReturnToMain(); });

  pbxVideo = new media::QtVideoWidget(widget());
  pbxVideo->setGeometry(0, 0, 298, 214);
  pbxVideo->hide();
  auto* drain = new QWidget(widget());  // pbxMsgDrain: takes the mouse over the video
  drain->hide();
  pbxVideo->SetMessageDrain(drain);

  cmdReturnToMain.Move(4470 - 495, 0, 495, 495);
  cmdReturnToMain.set_Visible(false);
  cmdReturnToMain.MouseDown.Connect([this](int16_t, int16_t, float, float) { ReturnToMain(); });

  tmrMoveTimer.Tick.Connect([this] { tmrMoveTimer_Timer(); });

  auto* watcher = new MoveWatcher(*this, drain);
  widget()->installEventFilter(watcher);
  drain->installEventFilter(watcher);
  watcher_ = watcher;
  // The window takes no keys of its own: they belong to the window the user works in.
  new forms::KeyRelay(widget(), [this] { return host_.KeyWindow(); });

  // The player draws into pbxVideo; the widget outlives the player (the form's widget is
  // destroyed after this object's members).
  std::shared_ptr<media::VideoOutput> output(pbxVideo, [](media::VideoOutput*) {});
  player_ = std::make_unique<media::MediaPlayer>(std::move(audio), output);
}

frmVideo::~frmVideo() {
  if (player_) player_->SetVideoOutput(nullptr);
  player_.reset();
}

void frmVideo::Form_Load() {
  cmdReturnToMain.ShowPicture(ReturnPicture());
  monitors_.EnumerateMonitors();
  FloatOverOwner();
  AllowClose = false;
}

bool frmVideo::IsVideoMedia(const std::string& file) const {
  const auto dot = file.rfind('.');
  if (dot == std::string::npos) return false;
  const std::string ext = Lower(file.substr(dot + 1));
  return ext == "avi" || ext == "mpg" || ext == "wmv";
}

void frmVideo::RenderFile(const std::filesystem::path& file) {
  try {
    player_->RenderFile(file);
  } catch (const std::exception& e) {
    host_.Log("The media file " + file.string() + " cannot be played: " + e.what());
  }
  AttemptReOwn();
  const std::string name = file.string();
  const bool avi = name.size() >= 3 && Lower(name.substr(name.size() - 3)) == "avi";
  if (avi) {
    if (host_.ProgramKind() == 2) pbxVideo->show();
  } else {
    pbxVideo->hide();
  }
  FloatOverOwner();
  ForceRefresh = true;
  ScheduleMove(last_x_, last_y_);
}

void frmVideo::AttemptReOwn() {
  // The video widget is pbxVideo itself: it only needs the cursor setting again.
  pbxVideo->SetHideCursor(HideCursor);
}

double frmVideo::VideoAspectRatio() {
  if (!player_->IsLoaded() || !player_->HasVideo()) return frmVideoPlacement::kDefaultAspect;
  return frmVideoPlacement::VideoAspectRatio(player_->VideoWidth(), player_->VideoHeight());
}

void frmVideo::ReloadBackground() {
  auto& s = pbxBackground.surface();
  pbxBackground.set_Picture(nullptr);
  pbxBackground.Cls();
  const std::string file = Trimmed(host_.VideoLogoImage());
  if (!file.empty()) {
    try {
      const gdi::PicturePtr picture = gdi::LoadPicture(file);
      gdi::StretchBlt(s.image(), 0, 0, s.PixelWidth(), s.PixelHeight(), picture->image(), 0, 0,
                      picture->Width(), picture->Height(), gdi::kSrcCopy, gdi::kHalftone);
    } catch (const std::exception& e) {
      host_.Log("The background picture " + file + " cannot be shown: " + e.what());
    }
  }
  pbxBackground.Refresh();
}

void frmVideo::ForceRefreshNow() {
  ForceRefresh = true;
  tmrMoveTimer_Timer();
}

void frmVideo::ShowVideoFrameAt(double seconds) {
  if (host_.PlayState() == 2) return;
  if (!player_->IsLoaded()) return;
  player_->ShowFrameAt(seconds);
  pbxVideo->show();
}

void frmVideo::SetCaptionVisible(bool show) {
  const int32_t style = show ? forms::vbFixedDialog : forms::vbBSNone;
  if (BorderStyle() != style) set_BorderStyle(style);
  if (IsVideoMedia(host_.CurrentMediaFile())) {
    FloatOverOwner();
  } else if (host_.ProgramKind() == 1) {
    Hide();
  }
}

void frmVideo::FloatOverOwner() {
  // Not stay-on-top: that would lie over the program's own message boxes, file dialogs and
  // option dialogs, which open over the main window, and clicking them would not raise them.
  // Owned by the main window, the video stays above it and the dialogs open above the video.
  QWidget* owner = host_.OwnerWindow();
  QWindow* mine = widget()->windowHandle();
  if (!owner || !mine) return;
  QWindow* theirs = owner->window()->windowHandle();
  if (theirs && theirs != mine && mine->transientParent() != theirs) {
    mine->setTransientParent(theirs);
  }
}

const QWindow* frmVideo::Owner() const {
  const QWindow* mine = widget()->windowHandle();
  return mine ? mine->transientParent() : nullptr;
}

void frmVideo::MoveTo(int32_t x, int32_t y) {
  widget()->move(x, y);
  ScheduleMove(x, y);
}

void frmVideo::ScheduleMove(int32_t x, int32_t y) {
  if (placement_busy_) return;
  last_x_ = x;
  last_y_ = y;
  tmrMoveTimer.set_Enabled(false);
  tmrMoveTimer.set_Interval(kMoveQuietMs);
  tmrMoveTimer.set_Enabled(true);
}

void frmVideo::tmrMoveTimer_Timer() {
  tmrMoveTimer.set_Enabled(false);
  if (placement_busy_) return;
  frmVideoPlacement::Input in;
  in.x = last_x_;
  in.y = last_y_;
  in.stored_left = host_.StoredLeft();
  in.stored_top = host_.StoredTop();
  in.force_refresh = ForceRefresh;
  in.allow_fullscreen_on_monitor1 = AllowFullscreenOnMonitor1;
  in.auto_save_coordinates = AutoSaveCoordinates;
  in.program_kind = host_.ProgramKind();
  in.aspect = VideoAspectRatio();
  in.hide_cursor = HideCursor;
  in.keep_clear = host_.KeepClear();
  in.owner = host_.OwnerFrame();
  const auto r = frmVideoPlacement::Place(in, monitors_);
  if (r.mode == Mode::kUnchanged) return;
  placement_busy_ = true;
  ForceRefresh = false;
  try {
    Apply(r);
    AttemptReOwn();
    if (r.save_coordinates) host_.StoreCoordinates(r.saved_left, r.saved_top);
  } catch (...) {
    placement_busy_ = false;
    throw;
  }
  last_ = r;
  ++placements_;
  placement_busy_ = false;
}

void frmVideo::Apply(const frmVideoPlacement::Result& r) {
  QWidget* w = widget();
  auto* watcher = static_cast<MoveWatcher*>(watcher_);
  HideCursor = r.hide_cursor;
  const bool covering = w->isVisible() && CoversOperator();
  if (r.mode == Mode::kFullScreen) {
    SetCaptionVisible(false);
    // The floating window's fixed size would hold the frameless one to it.
    w->setMinimumSize(0, 0);
    w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // Full screen on the chosen screen: the window must sit on it before it fills it.
    // Only the screen of exactly the monitor's rectangle will do: a screen of another X
    // display may share its corner, and moving there unmaps the window.
    const QRect want(r.window.left, r.window.top, r.window.width, r.window.height);
    QWindow* handle = w->windowHandle();
    for (QScreen* s : QGuiApplication::screens()) {
      if (s->geometry() != want || !handle) continue;
      if (handle->screen() != s) {
        const bool shown = w->isVisible();
        handle->setScreen(s);
        if (shown && !w->isVisible()) w->show();
      }
      break;
    }
    watcher->applied_ = QPoint(r.window.left, r.window.top);
    w->setGeometry(r.window.left, r.window.top, r.window.width, r.window.height);
    // showFullScreen activates the window as well: not again when it already fills the screen.
    if (w->isVisible() && !(w->windowState() & Qt::WindowFullScreen)) w->showFullScreen();
    full_screen_ = true;
    last_.monitor = r.monitor;
    // Only as it comes over the operator's screen: placed again (the next video's start), it
    // leaves the focus with the window the operator raised since, and a close meant for that
    // window reaches it.
    if (w->isVisible() && CoversOperator() && !covering) w->activateWindow();
    pbxVideo->setGeometry(r.video.left, r.video.top, r.video.width, r.video.height);
    cmdReturnToMain.Move(r.return_button.left * kTwips, r.return_button.top * kTwips,
                         r.return_button.width * kTwips, r.return_button.height * kTwips);
    cmdReturnToMain.set_Visible(r.return_button_visible);
    cmdReturnToMain.ZOrder(0);
  } else {
    SetCaptionVisible(true);
    if (full_screen_ && w->isVisible()) w->showNormal();
    full_screen_ = false;
    const QPoint at(r.window.left, r.window.top);
    watcher->applied_ = at;
    w->move(at);
    // A caption given back to a shown window arrives with the window manager's frame later;
    // until then the move puts the client, not the frame, at the corner, and the caption may
    // lie above the screen's edge. Put the frame there again once it is known.
    QTimer::singleShot(kFrameSettleMs, w, [this, w, at] {
      if (w->isVisible() && !full_screen_ && w->frameGeometry().topLeft() != at) w->move(at);
    });
    // A fixed dialog: a plain resize would stay within its old fixed size.
    w->setFixedSize(r.video.width, r.video.height);
    pbxVideo->setGeometry(r.video.left, r.video.top, r.video.width, r.video.height);
    cmdReturnToMain.set_Visible(false);
  }
  Form_Resize();
}

void frmVideo::Form_Resize() {
  const QSize size = widget()->size();
  pbxBackground.Move(0, 0, size.width() * kTwips, size.height() * kTwips);
  pbxBackground.ZOrder(1);
  ReloadBackground();
}

void frmVideo::ReturnToMain() {
  if (host_.ProgramKind() == 2) {
    AllowFullscreenOnMonitor1 = !AllowFullscreenOnMonitor1;
    shrunk_by_click_ = !AllowFullscreenOnMonitor1;
    ForceRefreshNow();
    return;
  }
  const QRect g = widget()->frameGeometry();
  const int32_t m = monitors_.MonitorIndexFromPoint(g.center().x(), g.center().y());
  if (m == 1 && !full_screen_) return;
  const MMonitors::CMonitor& one = monitors_.Monitor(1);
  if (full_screen_ && widget()->isVisible()) widget()->showNormal();
  MoveTo(one.Rect().width / 2 + one.Rect().left, one.Rect().height / 2 + one.Rect().top);
}

void frmVideo::Form_QueryUnload(int16_t& cancel, int16_t /*unload_mode*/) {
  if (AllowClose) return;
  // A close aimed at this window (its close box, Alt+F4 on it) puts the window away and nothing
  // more: the program, and in the scheduler the show, go on. The next video shows it again.
  cancel = 1;
  if (full_screen_) widget()->showNormal();
  Hide();
  if (shrunk_by_click_) {
    // The small window a click made of the scheduler's output goes with it: the next video
    // comes full screen, as at the show's start.
    shrunk_by_click_ = false;
    AllowFullscreenOnMonitor1 = true;
    ForceRefreshNow();
  }
}

std::vector<QWidget*> frmVideo::OperatorWindows() const {
  std::vector<QWidget*> out;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    const Qt::WindowType type = w->windowType();
    if (w == widget() || !w->parentWidget() || !w->isVisible() ||
        (type != Qt::Window && type != Qt::Dialog)) {
      continue;
    }
    // Iconified with its owner, it stays so.
    bool minimised = false;
    for (const QWidget* p = w; p && !minimised;
         p = p->parentWidget() ? p->parentWidget()->window() : nullptr) {
      minimised = p->isMinimized();
    }
    if (!minimised) out.push_back(w);
  }
  return out;
}

bool frmVideo::CoversOperator() const {
  return host_.ProgramKind() == 2 && full_screen_ && last_.monitor == 1;
}

void frmVideo::Form_Activate() {
  // A click on the video while a question is open brings the question back above it.
  if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != widget()) {
    modal->raise();
    modal->activateWindow();
    return;
  }
  if (CoversOperator()) {
    // A window the operator opened beside the main window (the playback settings, an item
    // editor during a show) gets the focus back, as a question does: the show, raised when it
    // took the focus, stays above the main window and below that window. Handed to the main
    // window, the focus would bring it above the show on its screen.
    const std::vector<QWidget*> opened = OperatorWindows();
    for (QWidget* w : opened) w->raise();
    if (!opened.empty()) opened.back()->activateWindow();
    return;
  }
  try {
    host_.FocusMainWindow();
  } catch (...) {
    // The focus stays here; nothing else depends on it.
  }
}
