// frmMain: construction and the design layout of its controls.

#include "vavoviruv/document/frm_main.h"

#include <QMenuBar>

#include "platform/forms/units.h"

namespace forms = velkin::forms;
using vavoviruv::document::Area;
using vavoviruv::document::MainLayout;

namespace {

constexpr int32_t kBlack = 0x000000;
constexpr int32_t kGrey = 0xC0C0C0;

// The client area of a form below its menu bar.
class ClientArea : public QWidget {
 public:
  explicit ClientArea(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
  }
};

// Places a picture box in twips with a surface that keeps what is drawn on it. The back buffers
// are made here too, with visible false.
std::unique_ptr<forms::PictureBox> Picture(QWidget* parent, int32_t left, int32_t top,
                                           int32_t width, int32_t height, int32_t back,
                                           bool visible = true) {
  auto p = std::make_unique<forms::PictureBox>(parent, 0);
  p->Move(left, top, width, height);
  p->set_BackColor(back);
  p->surface().set_AutoRedraw(true);
  p->set_Visible(visible);
  return p;
}

std::unique_ptr<forms::Label> CentredLabel(QWidget* parent, const std::string& caption,
                                           int32_t left, int32_t top, int32_t width,
                                           int32_t height) {
  auto l = std::make_unique<forms::Label>(parent, caption);
  l->Move(left, top, width, height);
  l->set_Alignment(forms::vbCenter);
  l->set_BackStyle(0);
  return l;
}

}  // namespace

// The steps depend on each other: the controls need the window, the handlers need the controls and
// the engine, and the layout needs the menu bar and the client area. The two factories read
// client_ when they run, not when they are made here, so no tool or history element may be created
// before CreateControls has set it.
frmMain::frmMain(Startup startup)
    : cmdTool([this] { return std::make_unique<forms::PictureBox>(client_, 1); }),
      cmdHistory([this] { return std::make_unique<vavoviruv::Button>(client_); }),
      startup_(std::move(startup)) {
  set_Caption("Velkin Vavoviruv");
  Move(0, 0, 24405, 12405);
  CreateMenus();
  CreateControls();
  MountVideo();     // the playback runs the video window's player
  MountPlayback();  // before the handlers: the editing code reaches the engine
  ConnectHandlers();
  LayoutClient();
}

frmMain::~frmMain() {
  signal_closer_.reset();  // its ticks reach into the window
  // Lets go of the document while the window's members still exist; they are destroyed after this
  // body ends.
  SetCurrentFile(nullptr);
}

void frmMain::CreateControls() {
  // Owned by its Qt parent, so the raw pointer is never deleted here. It has to exist before the
  // controls below, which are its children.
  client_ = new ClientArea(widget());
  QWidget* c = client_;

  EDITOR_TIMELINE = Picture(c, 3360, 0, 15855, 255, kGrey);
  EDITOR_TIMELINE_BACKBUFFER = Picture(c, 19200, 0, 2175, 255, kGrey, false);
  WAVSpy = Picture(c, 3360, 240, 16575, 975, kBlack);
  MountAudioView();
  EDITOR_WAVEFORM = Picture(c, 19920, 240, 1455, 975, kBlack);
  EDITOR_CHANNELBUTTONS = Picture(c, 1297, 1440, 2055, 10455, kBlack);
  // Has the same rectangle as the visible buttons; the grid's back buffer below matches the grid
  // in the same way. A change to one size belongs in both.
  EDITOR_CHANNELBUTTONS_BACKBUFFER = Picture(c, 1297, 1440, 2055, 10455, kBlack, false);
  EDITOR_DISPLAY = Picture(c, 3360, 1200, 18015, 10695, kBlack);
  EDITOR_DISPLAY_BACKBUFFER = Picture(c, 3360, 1200, 18015, 10695, kBlack, false);
  pbxPreviewAnimationBackbuffer = Picture(c, 3360, 1200, 18015, 10695, kBlack, false);

  // Transport buttons: pictures from the icon store, the playback controls act on their clicks.
  const int32_t transport_lefts[] = {1425, 1875, 2325, 2775};
  // Holds the addresses of the members, so the loop fills the members themselves. The three arrays
  // go by the same index: 2 makes cmdLights at 2325 with the tip "Lights".
  std::unique_ptr<forms::PictureBox>* transport[] = {&cmdPlay, &cmdStop, &cmdLights, &cmdMonitor};
  const char* tips[] = {"Play", "Stop", "Lights", "Preview Mode"};
  for (int i = 0; i < 4; ++i) {
    *transport[i] = Picture(c, transport_lefts[i], 360, 450, 450, 0x8000000F);
    (*transport[i])->set_BorderStyle(1);
    (*transport[i])->set_ToolTipText(tips[i]);
  }
  lblPlaybackTitle = CentredLabel(c, "Playback", 1320, 120, 2055, 255);
  lblTimeIndex = CentredLabel(c, "0:00.00", 1320, 840, 2055, 255);
  lblVisualizerMode = CentredLabel(c, "Preview: Grid", 1320, 1185, 2055, 255);
  lblHistory = CentredLabel(c, "Recent", 120, 4680, 1095, 255);
  lblHistory->set_Font("Sans Serif", 8, true);

  // Element 0 of each array is hidden and only carries the size and place set here; the same goes
  // for the history button below.
  forms::PictureBox& tool0 = cmdTool.AddDesignElement(0);
  tool0.Move(1560, 0, 525, 540);
  tool0.set_Visible(false);
  vavoviruv::Button& history0 = cmdHistory.AddDesignElement(0);
  history0.Move(0, 5160, 1095, 555);
  history0.set_Visible(false);

  // The status frame shows over the grid while a document operation runs.
  frmStatus = std::make_unique<forms::Frame>(c);
  frmStatus->Move(120, 8280, 5895, 1935);
  // The labels and the bar are children of the frame: their positions count from its corner, and
  // showing or hiding the frame does the same to them.
  lblStatus = std::make_unique<forms::Label>(frmStatus->widget());
  lblStatus->Move(240, 240, 5415, 615);
  lblStatus->set_Font("Sans Serif", 10, true);
  lblSubStatus = std::make_unique<forms::Label>(frmStatus->widget());
  lblSubStatus->Move(240, 1080, 5415, 255);
  pbrStatus = std::make_unique<vavoviruv::ProgressBar>(frmStatus->widget(), 5415, 255);
  pbrStatus->Move(240, 1440, 5415, 255);
  frmStatus->set_Visible(false);
}

// Reads the present place of nine controls, in twips, into a plain value that ApplyLayout can put
// back after it has been changed. A control added to one of the two belongs in the other as well,
// or its area is lost on the way. The preview animation's back buffer is in neither.
MainLayout frmMain::CurrentLayout() const {
  auto area = [](const forms::Control& c) {
    return Area{c.Left(), c.Top(), c.Width(), c.Height()};
  };
  MainLayout l;
  l.timeline = area(*EDITOR_TIMELINE);
  l.audio = area(*WAVSpy);
  l.waveform = area(*EDITOR_WAVEFORM);
  l.channel_buttons = area(*EDITOR_CHANNELBUTTONS);
  l.channel_buttons_bb = area(*EDITOR_CHANNELBUTTONS_BACKBUFFER);
  l.display = area(*EDITOR_DISPLAY);
  l.display_bb = area(*EDITOR_DISPLAY_BACKBUFFER);
  l.timeline_bb = area(*EDITOR_TIMELINE_BACKBUFFER);
  l.status = area(*frmStatus);
  return l;
}

void frmMain::ApplyLayout(const MainLayout& l) {
  auto place = [](forms::Control& c, const Area& a) {
    // Controls already in place are not moved again, so applying an unchanged layout touches
    // nothing.
    if (c.Left() != a.left || c.Top() != a.top || c.Width() != a.width ||
        c.Height() != a.height) {
      c.Move(a.left, a.top, a.width, a.height);
    }
  };
  place(*EDITOR_TIMELINE, l.timeline);
  place(*WAVSpy, l.audio);
  place(*EDITOR_WAVEFORM, l.waveform);
  place(*EDITOR_CHANNELBUTTONS, l.channel_buttons);
  place(*EDITOR_CHANNELBUTTONS_BACKBUFFER, l.channel_buttons_bb);
  place(*EDITOR_DISPLAY, l.display);
  place(*EDITOR_DISPLAY_BACKBUFFER, l.display_bb);
  place(*EDITOR_TIMELINE_BACKBUFFER, l.timeline_bb);
  place(*frmStatus, l.status);
}

// Works in pixels, unlike the twips used for the controls. The client area takes what the menu bar
// leaves: a widget 827 pixels high with a 22 pixel bar gives a client area at 22, 805 high.
// Without a bar it starts at 0.
void frmMain::LayoutClient() {
  QWidget* w = widget();
  // Direct children only, so a menu bar deeper in the window is not taken for the main one.
  auto* bar = w->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly);
  int top = 0;
  if (bar) {
    bar->setGeometry(0, 0, w->width(), bar->sizeHint().height());
    top = bar->height();
  }
  // The height is held at 0 when the window is shorter than its menu bar.
  client_->setGeometry(0, top, w->width(), std::max(0, w->height() - top));
}

int32_t frmMain::OuterWidth() const {
  // Measures the whole window with its border and title bar, converted to twips: at 96 DPI, 1627
  // pixels are 24405.
  return forms::PixelsToTwips(widget()->frameGeometry().width());
}

int32_t frmMain::OuterHeight() const {
  // The menu bar lies inside the widget above the client area, so it counts as frame here.
  return forms::PixelsToTwips(widget()->frameGeometry().height());
}
