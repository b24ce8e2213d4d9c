/*
 * Edits a two-colour effect with a live preview. Component boxes, hex box, swatches and eyedropper
 * all lead to the red, green and blue boxes; their Change runs ComponentChange, which aligns the
 * hue, saturation and value boxes and redraws. RedrawPreview gathers the colours into pbxStartFill
 * and pbxEndFill and may switch the effect to match them. Done writes those fills and the effect
 * bits to CurrentCommand and to the defaults of command 38; Cancel leaves both as they were. The
 * flags converting_, hex_writing_ and hex_typing_ keep the boxes from overwriting each other.
 */
#include "vavoviruv/event_dialogs/frm_rgb_options.h"

#include <string>

#include "vavoviruv/event_dialogs/rgb_options.h"
#include "vavoviruv/graphics/mod_graphics.h"

namespace vavoviruv::events {

using namespace velkin::forms;
namespace gdi = velkin::gdi;

namespace {

constexpr int32_t kSwatches[10] = {
    RgbColour(255, 0, 0),   RgbColour(255, 128, 0), RgbColour(255, 255, 0),
    RgbColour(0, 255, 0),   RgbColour(0, 255, 255), RgbColour(0, 0, 255),
    RgbColour(128, 0, 255), RgbColour(255, 0, 255), RgbColour(0, 0, 0),
    RgbColour(255, 255, 255),
};
constexpr int32_t kButtonColour = static_cast<int32_t>(0x8000000F);
constexpr int32_t kArmedColour = 0x0000FF;
constexpr const char* kEffectCaptions[6] = {
    "Set Color", "Color Transition", "Shimmer ", "Twinkle", "Pulsate (FG/BG Shimmer)",
    "Sparkle (FG/BG Twinkle)",
};
constexpr int32_t kPreviewWidth = 233;  // pixels
constexpr int32_t kPreviewHeight = 25;
constexpr int32_t kChartPixels = 200;

// A box of a fixed pixel size inside a 2-pixel border, in twips.
int32_t Bordered(int32_t pixels) { return (pixels + 2 * PictureBox::kBorderPixels) * 15; }

}  // namespace

frmRGBOptions::ColourFrame::ColourFrame(QWidget* parent, const std::string& caption)
    : frame(parent, caption),
      lblR(frame.widget(), "R:"),
      lblG(frame.widget(), "G:"),
      lblB(frame.widget(), "B:"),
      lblH(frame.widget(), "H:"),
      lblS(frame.widget(), "S:"),
      lblV(frame.widget(), "V:"),
      lblHex(frame.widget(), "Hex:"),
      txtR(frame.widget()),
      txtG(frame.widget()),
      txtB(frame.widget()),
      txtH(frame.widget()),
      txtS(frame.widget()),
      txtV(frame.widget()),
      txtHex(frame.widget()),
      pbxColor(frame.widget()),
      cmdEyedropper(frame.widget(), "Pick") {
  Label* labels[] = {&lblR, &lblG, &lblB, &lblH, &lblS, &lblV};
  TextBox* boxes[] = {&txtR, &txtG, &txtB, &txtH, &txtS, &txtV};
  // Fills two columns of three: i = 4 (S) gives column 1, row 1, so its label goes to 1260, 720
  // and its box to 1620, 690.
  for (int32_t i = 0; i < 6; ++i) {
    const int32_t col = i / 3, row = i % 3;
    labels[i]->Move(120 + col * 1140, 330 + row * 390, 360, 285);
    boxes[i]->Move(480 + col * 1140, 300 + row * 390, 600, 315);
    boxes[i]->set_MaxLength(3);
  }
  lblHex.Move(120, 1500, 480, 285);
  txtHex.Move(600, 1470, 1080, 315);
  txtHex.set_MaxLength(7);
  pbxColor.Move(2400, 300, 1260, 1080);
  cmdEyedropper.Move(1800, 1470, 600, 315);
  cmdEyedropper.set_ToolTipText("Eyedropper: pick a colour from the chart");
  for (int32_t i = 0; i < 10; ++i) {
    cmdColorOption[static_cast<size_t>(i)] = std::make_unique<CommandButton>(frame.widget());
    auto& b = *cmdColorOption[static_cast<size_t>(i)];
    b.Move(120 + i * 390, 1920, 330, 300);
    b.set_BackColor(kSwatches[i]);
  }
  frame.Move(0, 0, 4140, 2400);
}

frmRGBOptions::frmRGBOptions(EventDialogContext context)
    : frmStartColor(widget(), "Start Color"),
      frmEndColor(widget(), "End Color"),
      cmdSameAsStart(frmEndColor.frame.widget(), "Use Start Color"),
      fraEffect(widget(), "Effect Type"),
      optEffect([this] { return std::make_unique<OptionButton>(fraEffect.widget()); }),
      chkRandom(fraEffect.widget()),
      lblRandom(fraEffect.widget(), "Random"),
      fraPreview(widget(), "Preview"),
      pbxPreview(fraPreview.widget()),
      pbxForward(kPreviewWidth, kPreviewHeight),
      pbxReverse(kPreviewWidth, kPreviewHeight),
      pbxColorPicker(widget()),
      cmdCancel(widget(), "Cancel"),
      cmdDone(widget(), "Done"),
      x_(context) {
  set_Caption("Event Options");
  set_BorderStyle(vbFixedDialog);
  set_ShowInTaskbar(false);
  Move(0, 0, 11880, 5100);
  set_StartUpPosition(vbStartUpOwner);

  frmStartColor.frame.Move(120, 120, 4140, 2400);
  frmEndColor.frame.Move(4380, 120, 4140, 2400);
  cmdSameAsStart.Move(2460, 1470, 1560, 315);
  // The end frame's pick button shares the row with "Use Start Color".
  frmEndColor.cmdEyedropper.Move(1800, 1470, 600, 315);

  fraEffect.Move(120, 2640, 4140, 2340);
  for (int32_t i = 0; i < 6; ++i) {
    auto& o = optEffect.AddDesignElement(i);
    o.set_Caption(kEffectCaptions[i]);
    // The foreground/background effects lie outside the frame: only a record selects them.
    if (i < 4) {
      o.Move(240, 300 + i * 360, 3600, 300);
    } else {
      o.Move(4400, 300 + (i - 4) * 360, 3600, 300);
    }
    optEffect(i).Click.Connect([this, i] { optEffect_Click(i); });
  }
  chkRandom.Move(240, 1800, 255, 255);
  lblRandom.Move(540, 1800, 1500, 255);

  fraPreview.Move(4380, 2640, 4140, 900);
  // With the 2-pixel border on both sides, 233 by 25 pixels become 237 * 15 by 29 * 15, or 3555 by
  // 435 twips.
  pbxPreview.Move(240, 330, Bordered(kPreviewWidth), Bordered(kPreviewHeight));
  for (gdi::Surface* s : {&pbxForward, &pbxReverse}) s->set_scale_mode(gdi::ScaleMode::kPixels);

  pbxColorPicker.Move(8640, 180, Bordered(kChartPixels), Bordered(kChartPixels));
  pbxColorPicker.set_ToolTipText("Arm an eyedropper, then move over the chart");
  cmdCancel.Move(8640, 4500, 1440, 420);
  cmdDone.Move(10200, 4500, 1440, 420);

  for (bool start : {true, false}) {
    ColourFrame& f = FrameOf(start);
    for (int32_t which = 0; which < 6; ++which) {
      TextBox& box = Box(start, which);
      // KeyPress filters what is typed, but pasted text does not come key by key, so the Change
      // handler checks the whole text again.
      box.KeyPress.Connect([](int16_t& k) { k = ComponentKey(k); });
      box.Change.Connect([this, start, which] { ComponentChange(start, which); });
    }
    f.txtHex.KeyPress.Connect([](int16_t& k) { k = HexKey(k); });
    f.txtHex.Change.Connect([this, start] { HexChange(start); });
    // While hex digits are typed the box is not rewritten, so leaving it puts the full form of the
    // colour back.
    f.txtHex.LostFocus.Connect([this] { RedrawPreview(true); });
    for (int32_t i = 0; i < 10; ++i) {
      f.cmdColorOption[static_cast<size_t>(i)]->Click.Connect(
          [this, start, i] { Swatch_Click(start, i); });
    }
    f.cmdEyedropper.Click.Connect([this, start] { Eyedropper_Click(start); });
  }
  cmdSameAsStart.Click.Connect([this] { cmdSameAsStart_Click(); });
  chkRandom.Click.Connect([this] { chkRandom_Click(); });
  pbxColorPicker.MouseMove.Connect(
      [this](int16_t, int16_t, float x, float y) { pbxColorPicker_MouseMove(x, y); });
  pbxColorPicker.MouseDown.Connect(
      [this](int16_t, int16_t, float, float) { pbxColorPicker_MouseDown(); });
  cmdCancel.Click.Connect([this] { cmdCancel_Click(); });
  cmdCancel.set_Cancel(true);
  cmdDone.Click.Connect([this] { cmdDone_Click(); });
  // Turns itself off before drawing, so it fires once per load.
  tmrRedrawPreview.Tick.Connect([this] {
    tmrRedrawPreview.set_Enabled(false);
    RedrawPreview(true);
  });
}

// The index runs from 0 to 2 for red, green and blue and from 3 to 5 for hue, saturation and
// value; callers must stay within that range.
TextBox& frmRGBOptions::Box(bool start, int32_t which) {
  ColourFrame& f = FrameOf(start);
  TextBox* boxes[] = {&f.txtR, &f.txtG, &f.txtB, &f.txtH, &f.txtS, &f.txtV};
  return *boxes[which];
}

void frmRGBOptions::Form_Load() {
  TakeMainIcon(*this, x_.main_window);
  DrawColourChart(pbxColorPicker.surface());
  chkRandom.set_Enabled(false);
  lblRandom.set_Enabled(false);
  const auto& cmd = x_.state.CurrentCommand;
  const int32_t setting = cmd.Setting;
  // The colours go in before the effect is chosen. With Set Color already on, each change to a
  // start box would copy the start colour to the end boxes, and a redraw could switch the effect.
  WriteRgb(true, cmd.StartIntensity);
  WriteRgb(false, cmd.EndIntensity);
  SelectEffect(EffectForRecord(setting, cmd.StartIntensity & 0xFFFFFF,
                               cmd.EndIntensity & 0xFFFFFF));
  // Ticked from the record even where the chosen effect has the box disabled.
  if (setting & 1) chkRandom.set_Value(1);
  tmrRedrawPreview.set_Enabled(true);
}

// An index outside 0 to 5 leaves no effect chosen, and SelectedEffect then answers kEffectNone.
void frmRGBOptions::SelectEffect(int32_t index) {
  if (index >= 0 && index < 6) {
    optEffect(index).set_Value(true);
  } else {
    for (int32_t i = 0; i < 6; ++i) optEffect(i).set_Value(false);
  }
}

int32_t frmRGBOptions::SelectedEffect() const {
  for (int32_t i = 0; i < 6; ++i) {
    if (const_cast<frmRGBOptions*>(this)->optEffect(i).Value()) return i;
  }
  return kEffectNone;
}

int32_t frmRGBOptions::ColourFromBoxes(bool start) {
  auto value = [&](int32_t which) { return ClampComponent(Box(start, which).Text(), 0, 255).value; };
  return RgbColour(value(0), value(1), value(2));
}

// Each of the three writes raises Change by itself, so the frame can pass through mixed colours:
// going from red to green it holds (0, 0, 0) after the first write and (0, 255, 0) after the
// second.
void frmRGBOptions::WriteRgb(bool start, int32_t colour) {
  Box(start, 0).set_Text(std::to_string(RedOf(colour)));
  Box(start, 1).set_Text(std::to_string(GreenOf(colour)));
  Box(start, 2).set_Text(std::to_string(BlueOf(colour)));
}

void frmRGBOptions::CopyStartToEnd() {
  for (int32_t which = 0; which < 3; ++which) Box(false, which).set_Text(Box(true, which).Text());
}

// Works in passes: text that is not a plain number in range is corrected and set again, and the
// Change from that set does the rest. So 300 in the red box becomes 255 before anything is
// converted. Hue ends at 359, the others at 255.
void frmRGBOptions::ComponentChange(bool start, int32_t which) {
  TextBox& box = Box(start, which);
  const int32_t max = which == 3 ? 359 : 255;
  const ClampedText clamped = ClampComponent(box.Text(), 0, max);
  if (!clamped.number) {
    box.set_Text("0");
    // Selected, so the next digit typed replaces the 0 instead of joining it.
    box.SelectAll();
    return;  // the Change of that set did the rest
  }
  if (std::to_string(clamped.value) != box.Text()) {
    box.set_Text(std::to_string(clamped.value));
    return;
  }
  // Setting the three derived boxes raises their own Change. The flag stops those nested calls
  // from converting back, which could shift the number being typed through rounding; they still
  // run the copy and redraw below.
  if (!converting_) {
    converting_ = true;
    auto value = [&](int32_t w) { return ClampComponent(Box(start, w).Text(), 0, w == 3 ? 359 : 255).value; };
    if (which < 3) {
      const auto hsv = modGraphics::RgbToHsv(value(0), value(1), value(2));
      Box(start, 3).set_Text(std::to_string(hsv.hue));
      Box(start, 4).set_Text(std::to_string(hsv.saturation));
      Box(start, 5).set_Text(std::to_string(hsv.value));
    } else {
      const auto rgb = modGraphics::HsvToRgb(value(3), value(4), value(5));
      Box(start, 0).set_Text(std::to_string(rgb.red));
      Box(start, 1).set_Text(std::to_string(rgb.green));
      Box(start, 2).set_Text(std::to_string(rgb.blue));
    }
    converting_ = false;
  }
  // Under Set Color both colours must match. The copy comes before the redraw, since RedrawPreview
  // answers unequal colours by switching to Transition.
  if (start && optEffect(kEffectSetColor).Value()) CopyStartToEnd();
  RedrawPreview(true);
}

void frmRGBOptions::HexChange(bool start) {
  if (hex_writing_) return;
  TextBox& box = FrameOf(start).txtHex;
  // A paste can bring anything: only the hexadecimal digits are kept.
  std::string text = HexDigitsOnly(box.Text());
  if (text.size() > 6) text.resize(6);
  if (text != box.Text()) {
    box.set_Text(text);
    return;
  }
  // While this is set RedrawPreview leaves both hex boxes alone; otherwise the text would be
  // rewritten after each digit typed.
  hex_typing_ = true;
  WriteRgb(start, HexToColor(text));
  hex_typing_ = false;
}

void frmRGBOptions::Swatch_Click(bool start, int32_t index) { WriteRgb(start, kSwatches[index]); }

void frmRGBOptions::cmdSameAsStart_Click() { CopyStartToEnd(); }

// armed_ is 0 for none, 1 for start and 2 for end. Clicking the armed side disarms it and clicking
// the other moves over: from 1, End gives 2 and End again gives 0.
void frmRGBOptions::Eyedropper_Click(bool start) {
  const int32_t side = start ? 1 : 2;
  armed_ = armed_ == side ? 0 : side;
  frmStartColor.cmdEyedropper.set_BackColor(armed_ == 1 ? kArmedColour : kButtonColour);
  frmEndColor.cmdEyedropper.set_BackColor(armed_ == 2 ? kArmedColour : kButtonColour);
}

// The chart's own pixels are what the screen shows there.
void frmRGBOptions::pbxColorPicker_MouseMove(float x, float y) {
  if (armed_ == 0) return;
  const int32_t colour = pbxColorPicker.surface().Point(x, y);
  if (colour < 0) return;
  WriteRgb(armed_ == 1, colour);
}

void frmRGBOptions::pbxColorPicker_MouseDown() {
  // Set to the start side first so that the toggle lands on 0 and resets both buttons, whichever
  // side was armed.
  armed_ = 1;
  Eyedropper_Click(true);  // disarms both
}

void frmRGBOptions::optEffect_Click(int32_t Index) {
  switch (Index) {
    case kEffectSetColor:
      // Cleared before it is disabled, as the user could not untick it afterwards.
      chkRandom.set_Value(0);
      chkRandom.set_Enabled(false);
      lblRandom.set_Enabled(false);
      CopyStartToEnd();
      break;
    case kEffectTransition:
      chkRandom.set_Value(0);
      chkRandom.set_Enabled(false);
      lblRandom.set_Enabled(false);
      break;
    default:
      chkRandom.set_Enabled(true);
      lblRandom.set_Enabled(true);
      break;
  }
  const bool fg_bg = Index == kEffectPulsate || Index == kEffectSparkle;
  frmStartColor.frame.set_Caption(fg_bg ? "Foreground Color" : "Start Color");
  frmEndColor.frame.set_Caption(fg_bg ? "Background Color" : "End Color");
  // No automatic switching here: picking Transition while both colours are equal would at once
  // jump back to Set Color.
  RedrawPreview(false);
}

void frmRGBOptions::chkRandom_Click() { RedrawPreview(false); }

void frmRGBOptions::RedrawPreview(bool auto_switch) {
  // Done stores these two fills and does not read the boxes, so a colour change has to pass
  // through here to be saved.
  pbxStartFill = ColourFromBoxes(true);
  pbxEndFill = ColourFromBoxes(false);
  frmStartColor.pbxColor.set_BackColor(pbxStartFill);
  frmEndColor.pbxColor.set_BackColor(pbxEndFill);
  frmStartColor.pbxColor.Refresh();
  frmEndColor.pbxColor.Refresh();
  // With Set Color on, giving the end a different colour moves to Transition; with Transition on,
  // equal colours move to Set Color. Other effects are left alone. The preview below reads the
  // effect only after this switch.
  if (auto_switch) {
    if (pbxStartFill == pbxEndFill && optEffect(kEffectTransition).Value()) {
      optEffect(kEffectSetColor).set_Value(true);
    } else if (pbxStartFill != pbxEndFill && optEffect(kEffectSetColor).Value()) {
      optEffect(kEffectTransition).set_Value(true);
    }
  }
  ComposePreview(pbxPreview.surface(), pbxForward, pbxReverse, SelectedEffect(),
                 chkRandom.Value() == 1, pbxStartFill, pbxEndFill);
  pbxPreview.Refresh();
  if (!hex_typing_) {
    hex_writing_ = true;
    frmStartColor.txtHex.set_Text(ColorToHex(pbxStartFill));
    frmEndColor.txtHex.set_Text(ColorToHex(pbxEndFill));
    hex_writing_ = false;
  }
}

void frmRGBOptions::cmdDone_Click() {
  const int32_t effect = SelectedEffect();
  const int32_t bits = EffectBits(effect, chkRandom.Value() == 1);
  auto& s = x_.state;
  auto& defaults = s.CommandDefaults[38];
  defaults.StartIntensity = pbxStartFill;
  defaults.EndIntensity = pbxEndFill;
  defaults.Setting = bits;
  s.CurrentCommand.Command = 38;
  s.CurrentCommand.StartIntensity = pbxStartFill;
  s.CurrentCommand.EndIntensity = pbxEndFill;
  s.CurrentCommand.Setting = bits;
  ++s.EditCounter;
  x_.host.ArmRedraw();
  Unload();
}

void frmRGBOptions::cmdCancel_Click() { Unload(); }

// Reached from both Done and Cancel. The timer is stopped first so that it cannot fire into a
// closing form; the refresh waits until the keys are up and keeps the view start.
void frmRGBOptions::Form_Unload(int16_t&) {
  tmrRedrawPreview.set_Enabled(false);
  x_.state.InputEnabled = true;
  x_.state.ToolMode = 0;
  x_.host.WaitKeysReleased(true);
  x_.host.RefreshGrid(-1, false);
  x_.host.ArmRefreshGrid();
}

}  // namespace vavoviruv::events
