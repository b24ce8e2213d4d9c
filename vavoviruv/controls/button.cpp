/*
 * Shows one remembered command as a small button with its intensities, a picture and a shortcut
 * letter, and gives the command back to the host when the user picks it. The host's current
 * command is the exchange point in both directions: SetCommand copies it into the button's record,
 * while Pick and GetCommand copy the record back. The display is driven by a settings text of two
 * percentages, which set_Setting parses and turns into captions and a picture. Because set_Setting
 * also reads the host's current command, that command must be in place before the text is set.
 */
#include "vavoviruv/controls/button.h"

#include <charconv>
#include <cmath>
#include <exception>
#include <optional>
#include <string_view>

#include "data_model/event_command.h"
#include "platform/base/vb_math.h"
#include "platform/base/velkin_error.h"
#include "platform/forms/units.h"
#include "vavoviruv/graphics/mod_graphics.h"
#include "vavoviruv/common/mod_math.h"

namespace vavoviruv {

using velkin::vb::CLng;
namespace forms = velkin::forms;
namespace gdi = velkin::gdi;

namespace {
constexpr int32_t kCommandSetIntensity = VelkinData3::EventCommand::kSetIntensity;
constexpr int32_t kCommandRgb = VelkinData3::EventCommand::kRgb;

// Lets one display step fail without stopping those after it. In set_Setting this also covers a
// button without a host, where Host() throws.
template <typename F>
void Try(F&& f) {
  try {
    f();
  } catch (const std::exception&) {
  }
}

std::string ReplaceAll(std::string s, std::string_view what) {
  // The search resumes at the place of the removal, since the following text has moved up. `what`
  // must not be empty: an empty text is always found and the loop would never end.
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at)) {
    s.erase(at, what.size());
  }
  return s;
}

std::string Trim(std::string_view s) {
  const auto b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  return std::string(s.substr(b, s.find_last_not_of(' ') - b + 1));
}

// A number in the program's own decimal form ("." whatever the locale); nothing when the text
// is not a number.
std::optional<double> ParseNumber(std::string_view text) {
  std::string t = Trim(text);
  // from_chars does not accept a leading plus sign, so "+5" is read as "5".
  if (!t.empty() && t.front() == '+') t.erase(0, 1);
  if (t.empty()) return std::nullopt;
  double v = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // The number must use up the whole text: "50x" gives nothing, not 50.
  if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  return v;
}

// The shortest text that reads back as the same number: "100", "50.2", "0".
std::string FormatNumber(double v) {
  if (v == 0) v = 0;  // no "-0"
  char buf[32];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, end) : std::string();
}

// Percent rounded to one decimal, halves to even.
double RoundTenth(double v) { return std::nearbyint(v * 10.0) / 10.0; }
}  // namespace

Button::Button(QWidget* parent, HistoryButtonHost* host)
    : forms::UserControl(parent, kWidth, kHeight), host_(host) {
  QWidget* root = widget();
  cmdButton_ = std::make_unique<forms::CommandButton>(root);
  cmdButton_->Move(0, 0, 1050, 555);
  cmdButton_->set_MaskColor(kIdleColour);
  cmdButton_->set_UseMaskColor(true);

  frmButton_ = std::make_unique<forms::Frame>(root);
  frmButton_->set_BorderStyle(0);
  frmButton_->Move(30, 30, 975, 500);
  // The controls created on this frame are placed relative to it, not to the button.
  QWidget* frame = frmButton_->widget();

  pbxShortcut_ = std::make_unique<forms::PictureBox>(frame, 0);
  pbxShortcut_->Move(360, 0, 255, 240);
  pbxShortcut_->surface().set_FontName("Microsoft Sans Serif");
  pbxShortcut_->surface().set_FontSize(8.25);

  pbxButton_ = std::make_unique<forms::PictureBox>(frame, 0);
  pbxButton_->Move(120, 240, 750, 200);
  pbxButton_->surface().set_scale_mode(gdi::ScaleMode::kPixels);

  lblStartIntensity_ = std::make_unique<forms::Label>(frame, "0%");
  lblStartIntensity_->Move(0, 50, 375, 150);
  lblStartIntensity_->set_Alignment(forms::vbLeftJustify);
  lblStartIntensity_->set_Font("Small Fonts", 6.75);

  lblEndIntensity_ = std::make_unique<forms::Label>(frame, "100%");
  lblEndIntensity_->Move(600, 50, 375, 150);
  lblEndIntensity_->set_Alignment(forms::vbRightJustify);
  lblEndIntensity_->set_Font("Small Fonts", 6.75);

  // Never shown: it keeps the shortcut text so that set_Setting and set_Color can draw it again.
  lblShortcut_ = std::make_unique<forms::Label>(frame, "?");
  lblShortcut_->set_Visible(false);

  for (forms::Control* c : std::initializer_list<forms::Control*>{
           cmdButton_.get(), frmButton_.get(), pbxShortcut_.get(), pbxButton_.get(),
           lblStartIntensity_.get(), lblEndIntensity_.get(), lblShortcut_.get()}) {
    c->set_BackColor(kIdleColour);
  }

  // These controls cover the button between them, so each one passes its click to Pick. The frame
  // is connected through DragDrop instead.
  for (forms::Control* c : std::initializer_list<forms::Control*>{
           cmdButton_.get(), pbxButton_.get(), pbxShortcut_.get(), lblStartIntensity_.get(),
           lblEndIntensity_.get()}) {
    c->Click.Connect([this] { Pick(); });
  }
  frmButton_->DragDrop.Connect([this](forms::Control*, float, float) { Pick(); });
}

Button::~Button() = default;

HistoryButtonHost& Button::Host() const {
  if (!host_)
    throw velkin::VelkinError(91, "Button", "Object variable or With block variable not set");
  return *host_;
}

void Button::Pick() {
  // The host gets the command before the event is raised, so handlers of Picked already find it
  // there.
  Host().CurrentCommand() = record_;
  Picked.Raise();
}

void Button::set_Shortcut(const std::string& value) {
  // One pixel expressed in twips, used below as the offset of the outline.
  const int32_t p = CLng(static_cast<double>(forms::TwipsPerPixelX()));
  const int32_t q = CLng(static_cast<double>(forms::TwipsPerPixelY()));
  auto& s = pbxShortcut_->surface();
  s.Cls();
  // A key name such as "KeyA" is shown as "A".
  const std::string text = Trim(ReplaceAll(value, "Key"));
  lblShortcut_->set_Caption(text);
  s.set_FontBold(true);
  s.set_FontSize(8);
  const int32_t x = CLng(s.ScaleWidth() / 2 - s.TextWidth(text) / 2);
  const int32_t y = CLng(s.ScaleHeight() / 2 - s.TextHeight(text) / 2);
  if (!text.empty()) {
    // Four black copies, each one pixel off in one direction, form an outline. The white text must
    // come last to lie on top of them.
    modGraphics::PrintAt(s, x - p, y, text, 0);
    modGraphics::PrintAt(s, x + p, y, text, 0);
    modGraphics::PrintAt(s, x, y - q, text, 0);
    modGraphics::PrintAt(s, x, y + q, text, 0);
    modGraphics::PrintAt(s, x, y, text, 0xFFFFFF);
  }
  pbxShortcut_->Refresh();
}

void Button::set_Setting(const std::string& value) {
  double start = 100.0;
  double end = 0.0;
  std::string text = value;
  // "Shimmer 100% 50%" becomes " 100 50" here, then "100 50" after trimming, and gives start 100
  // and end 50. A text without a blank between two numbers leaves the defaults 100 and 0, and a
  // half that is not a number keeps its own default.
  for (std::string_view word : {"%", "Shimmer", "Twinkle", "R"}) text = ReplaceAll(text, word);
  // Trimmed first, so a text that had a word in front still splits at the blank between the
  // two numbers.
  text = Trim(text);
  const size_t blank = text.find(' ');
  if (blank != std::string::npos) {
    if (auto v = ParseNumber(text.substr(0, blank + 1))) start = *v;
    if (auto v = ParseNumber(text.substr(blank + 1))) end = *v;
  }
  Try([&] {
    // The host's current command, not the old record, decides the captions. Set-intensity and RGB
    // commands use the left label alone, as do equal start and end values.
    const int32_t command = Host().CurrentCommand().Command;
    if (command == kCommandSetIntensity) {
      lblStartIntensity_->set_Caption(FormatNumber(start));
      lblEndIntensity_->set_Caption("");
    } else if (command == kCommandRgb) {
      lblStartIntensity_->set_Caption("RGB");
      lblEndIntensity_->set_Caption("");
    } else if (start != end) {
      lblStartIntensity_->set_Caption(FormatNumber(start));
      lblEndIntensity_->set_Caption(FormatNumber(end));
    } else {
      lblStartIntensity_->set_Caption(FormatNumber(start));
      lblEndIntensity_->set_Caption("");
    }
  });
  lblStartIntensity_->set_ForeColor(0xFFFFFF);
  lblEndIntensity_->set_ForeColor(0xFFFFFF);
  // If the host cannot be reached, the earlier record stays and the picture step below fails
  // quietly as well.
  Try([&] { record_ = Host().CurrentCommand(); });
  Try([&] {
    if (record_.Command == kCommandRgb) {
      Host().RenderHistoryPicture(*pbxButton_, 0, 0, kCommandRgb);
    } else {
      Host().RenderHistoryPicture(*pbxButton_, start, end, record_.Command);
    }
  });
  Try([&] { set_Shortcut(lblShortcut_->Caption()); });
}

std::string Button::Setting() const {
  // Built from the captions, so it returns what is displayed: "100 50" for a fade, but "100 " with
  // an empty second half when only one value is shown.
  return ReplaceAll(lblStartIntensity_->Caption(), "%") + " " +
         ReplaceAll(lblEndIntensity_->Caption(), "%");
}

void Button::set_Color(int32_t colour) {
  cmdButton_->set_BackColor(colour);
  lblShortcut_->set_BackColor(colour);
  pbxShortcut_->set_BackColor(colour);
  frmButton_->set_BackColor(colour);
  lblStartIntensity_->set_BackColor(colour);
  lblEndIntensity_->set_BackColor(colour);
  // The shortcut is drawn text, so it is drawn again on the new background. The picture box
  // pbxButton_ keeps its colour.
  set_Shortcut(lblShortcut_->Caption());
}

int32_t Button::Color() const { return cmdButton_->BackColor(); }

void Button::set_Picture(gdi::PicturePtr picture) { pbxButton_->set_Picture(std::move(picture)); }

// Hands over the command as Pick does, but without raising Picked.
void Button::GetCommand() { Host().CurrentCommand() = record_; }

void Button::SetCommand() {
  record_ = Host().CurrentCommand();
  // Intensities become percentages with at most one decimal, giving a text such as "100 50.2" for
  // set_Setting to split at the blank.
  set_Setting(FormatNumber(RoundTenth(modMath::IntensityToPercent(record_.StartIntensity))) + " " +
              FormatNumber(RoundTenth(modMath::IntensityToPercent(record_.EndIntensity))));
}

void Button::AlignPicture(int32_t, int32_t, int32_t, int32_t) {}

}  // namespace vavoviruv
