#include "controls_library/transparent_button.h"

#include <QPainter>
#include <QRegion>
#include <QResizeEvent>

#include "platform/base/velkin_error.h"
#include "platform/forms/units.h"
#include "platform/gdi/colour.h"

namespace VelkinControls {

namespace forms = velkin::forms;
namespace gdi = velkin::gdi;

namespace {
constexpr int32_t kBackColour = 0xFF00FF;
constexpr int32_t kWhite = 0xFFFFFF;
}  // namespace

// Paints the back colour and the picture; the widget mask cuts away the see-through pixels for
// both painting and hit testing, so presses there reach the widget underneath.
class PictureView : public QWidget {
 public:
  explicit PictureView(QWidget* parent) : QWidget(parent) {}
  TransparentButton* button = nullptr;

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!button) return;
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgb(gdi::ToPixel(kBackColour)));
    if (button->picture_) p.drawImage(0, 0, button->picture_->image());
  }
  void resizeEvent(QResizeEvent*) override {
    if (button) button->Resized();
  }
};

TransparentButton::TransparentButton(QWidget* parent)
    : forms::Control(new PictureView(parent)), mask_(33, 33) {
  static_cast<PictureView*>(widget())->button = this;
  mask_.set_scale_mode(gdi::ScaleMode::kPixels);
  mask_.set_BackColor(kBackColour);
  set_click_from_mouse(true);
  // Design size 495 x 465 twips; nothing shows until a picture is given.
  widget()->resize(forms::TwipsToPixels(495), forms::TwipsToPixels(465));
  ApplyShape();
}

TransparentButton::~TransparentButton() {
  if (widget()) static_cast<PictureView*>(widget())->button = nullptr;
}

void TransparentButton::ShowPicture(const gdi::PicturePtr& picture) {
  if (!picture) {
    throw velkin::VelkinError(91, "TransparentButton.ShowPicture",
                              "Object variable or With block variable not set");
  }
  // The picture's HIMETRIC size taken as twips: larger than the picture itself.
  mask_.Resize(std::max(1, forms::TwipsToPixels(picture->HimetricWidth())),
               std::max(1, forms::TwipsToPixels(picture->HimetricHeight())));
  mask_.set_Picture(picture);  // clears to the back colour and draws the picture at 0,0

  QImage& img = mask_.image();
  const uint32_t key = gdi::ToPixel(gdi::ResolveColour(chroma_key_)) & 0xFFFFFFu;
  QImage shape(img.size(), QImage::Format_Mono);
  shape.fill(0);
  for (int y = 0; y < img.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < img.width(); ++x) {
      const bool see_through = (line[x] & 0xFFFFFFu) == key;
      line[x] = gdi::ToPixel(see_through ? kWhite : 0);
      if (!see_through) shape.setPixel(x, y, 1);
    }
  }
  picture_ = picture;
  shape_ = shape;
  ApplyShape();
  widget()->update();
}

void TransparentButton::ApplyShape() {
  QRegion region;
  for (int y = 0; y < shape_.height(); ++y) {
    int run = -1;
    for (int x = 0; x <= shape_.width(); ++x) {
      const bool opaque = x < shape_.width() && shape_.pixelIndex(x, y) == 1;
      if (opaque && run < 0) run = x;
      if (!opaque && run >= 0) {
        region += QRect(run, y, x - run, 1);
        run = -1;
      }
    }
  }
  // Qt takes an empty mask for "no mask" (all shown); a region outside the widget shows nothing.
  if (region.isEmpty()) region = QRegion(-2, -2, 1, 1);
  widget()->setMask(region);
}

bool TransparentButton::IsOpaqueAt(int x, int y) const {
  if (!widget()->rect().contains(x, y)) return false;
  if (x >= shape_.width() || y >= shape_.height()) return false;
  return shape_.pixelIndex(x, y) == 1;
}

void TransparentButton::Resized() {
  // The mask surface follows the control's size; the applied mask stays until the next picture.
  mask_.Resize(std::max(1, widget()->width()), std::max(1, widget()->height()));
}

}  // namespace VelkinControls
