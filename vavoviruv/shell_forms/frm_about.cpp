/*
 * Shows a fixed dark dialog with a picture, two title lines and a notice, and closes it on a click
 * anywhere. The constructor lays out the controls and wires the clicks; loading then fills in the
 * texts and the picture. Clicks on the bare window come through an event filter, those on controls
 * through their own Click events, and both end in the same handler.
 */
#include "vavoviruv/shell_forms/frm_about.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QWidget>

#include "platform/forms/error_sink.h"
#include "platform/forms/window_helpers.h"
#include "platform/gdi/colour.h"
#include "vavoviruv/common/mod_types.h"
#include "vavoviruv/shell_forms/about_text.h"
#include "vavoviruv/shell_forms/shell_pictures.h"

namespace vavoviruv {

using namespace velkin::forms;

namespace {
constexpr int32_t kBackground = 0x404040;
constexpr int32_t kYellow = 0x00FFFF;
constexpr int32_t kWhite = 0xFFFFFF;

// A release of the left button on the window itself (not on a control).
class ClickFilter : public QObject {
 public:
  explicit ClickFilter(frmAbout* form) : form_(form) {}
  // Returning true uses up the release that closes the form; other events pass on unchanged.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == form_->widget() && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
      Guarded([this] { form_->Close_Click(); });
      return true;
    }
    return false;
  }

 private:
  frmAbout* form_;
};
}  // namespace

frmAbout::frmAbout(ShellDialogHost host)
    : Picture1(widget(), 0),
      lblAppTitle(widget()),
      lblVersion(widget()),
      Label1(widget(), kOwnershipNotice),
      host_(std::move(host)) {
  set_BorderStyle(vbFixedDialog);
  set_ShowInTaskbar(false);
  Move(0, 0, 6000, 4290);
  QPalette palette = widget()->palette();
  palette.setColor(QPalette::Window, QColor::fromRgb(velkin::gdi::ToPixel(kBackground)));
  widget()->setPalette(palette);
  widget()->setAutoFillBackground(true);

  Picture1.Move(0, 0, 6000, 2400);
  lblAppTitle.Move(0, 2550, 6000, 345);
  lblAppTitle.set_Font("Arial", 9.75, true);
  lblVersion.Move(0, 2940, 6000, 285);
  Label1.Move(240, 3390, 5520, 600);
  for (Label* l : {&lblAppTitle, &lblVersion, &Label1}) {
    l->set_Alignment(vbCenter);
    l->set_BackStyle(0);
  }
  lblAppTitle.set_ForeColor(kYellow);
  lblVersion.set_ForeColor(kYellow);
  Label1.set_ForeColor(kWhite);

  click_filter_ = std::make_unique<ClickFilter>(this);
  set_EscapeCloses(true);
  widget()->installEventFilter(click_filter_.get());
  for (Control* c :
       std::initializer_list<Control*>{&Picture1, &lblAppTitle, &lblVersion, &Label1}) {
    c->Click.Connect([this] { Close_Click(); });
  }
}

// This body runs before the members are destroyed, so the window stops calling the filter while
// the form is still whole.
frmAbout::~frmAbout() { widget()->removeEventFilter(click_filter_.get()); }

void frmAbout::Form_Load() {
  if (host_.main_window) widget()->setWindowIcon(host_.main_window->widget()->windowIcon());
  const std::string& name = modTypes::ProductName();
  set_Caption("About " + name);
  lblAppTitle.set_Caption(name);
  lblVersion.set_Caption(ProgramVersionLine());
  // The picture is requested at the control's present pixel size, so the layout has to be done
  // first.
  Picture1.set_Picture(AboutPicture(Picture1.widget()->width(), Picture1.widget()->height()));
  Picture1.Refresh();
  CentreOnScreen();
}

void frmAbout::Close_Click() { Unload(); }

// Leaves cancel as it is, so this handler does not stop the unload.
void frmAbout::Form_QueryUnload(int16_t& cancel, int16_t unload_mode) {
  (void)cancel;
  (void)unload_mode;
  WaitKeysReleased(true);
}

}  // namespace vavoviruv
