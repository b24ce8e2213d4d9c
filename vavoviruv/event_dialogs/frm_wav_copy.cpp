/*
 * Lets the user edit the stored settings for copying a waveform to events, with sliders for the
 * numbers and a list for the render style. Loading copies the settings into the controls and shows
 * a short form, which grows to the long one when an advanced value differs from its default.
 * Moving a slider or restoring the defaults changes only the controls; Done alone writes them back
 * to params_ and calls the save function. The sliders hold whole numbers, so gamma is kept in
 * tenths on the form and converted on the way in and out.
 */
#include "vavoviruv/event_dialogs/frm_wav_copy.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace vavoviruv::events {

using namespace velkin::forms;

// Drops a trailing ".0": 10 tenths read "1", while 15 read "1.5". The size test keeps the
// comparison from starting before the text.
std::string GammaReadout(int32_t tenths) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", tenths / 10.0);
  std::string s = text;
  if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
  return s;
}

namespace {

constexpr int32_t kFrameWidth = 5400;
// A block's scale labels end 765 + 255 = 1020 below its top, which leaves 120 before the next
// block.
constexpr int32_t kBlockHeight = 1140;
constexpr int32_t kButtonTopShort = 2100;
// Must clear the advanced frame, which starts at 2100 and is 300 + 3 * 1140 + 120 = 3840 high, so
// it ends at 5940. A further slider block would need this value and the long form's height raised
// too.
constexpr int32_t kButtonTopLong = 6000;

// One captioned slider with its readout and three scale labels, from `top` inside its frame.
void PlaceSliderBlock(int32_t top, Label& caption, Label& readout, Slider& slider, Label& min,
                      Label& mid, Label& max) {
  caption.Move(120, top, 3600, 255);
  readout.Move(kFrameWidth - 1440, top, 1320, 255);
  readout.set_Alignment(vbRightJustify);
  slider.Move(120, top + 270, kFrameWidth - 240, 480);
  min.Move(120, top + 765, 1200, 255);
  // Half the label's width of 1200 is taken off, so its centre falls on the middle of the frame,
  // 2700.
  mid.Move(kFrameWidth / 2 - 600, top + 765, 1200, 255);
  mid.set_Alignment(vbCenter);
  max.Move(kFrameWidth - 1320, top + 765, 1200, 255);
  max.set_Alignment(vbRightJustify);
}

}  // namespace

frmWAVCopy::frmWAVCopy(EventDialogContext context, AppParameters& params,
                       std::function<void()> save)
    : fraBasic(widget(), "Basic Properties"),
      lblFPSCaption(fraBasic.widget(), "Frames Per Second"),
      lblFPS(fraBasic.widget()),
      lblFPSMin(fraBasic.widget(), "5 FPS"),
      lblFPSMid(fraBasic.widget(), "30 FPS"),
      lblFPSMax(fraBasic.widget(), "60 FPS"),
      lblRenderStyle(fraBasic.widget(), "Render Style:"),
      cboRenderStyle(fraBasic.widget()),
      frmAdvanced(widget(), "Advanced Properties"),
      lblGateCaption(frmAdvanced.widget(), "Noise Gate / 1:6 Expander"),
      lblGate(frmAdvanced.widget()),
      lblGateMin(frmAdvanced.widget(), "-96dB"),
      lblGateMid(frmAdvanced.widget(), "-48dB"),
      lblGateMax(frmAdvanced.widget(), "0 dB"),
      lblGainCaption(frmAdvanced.widget(), "Gain"),
      lblGain(frmAdvanced.widget()),
      lblGainMin(frmAdvanced.widget(), "-20 dB"),
      lblGainMid(frmAdvanced.widget(), "0 dB"),
      lblGainMax(frmAdvanced.widget(), "+20 dB"),
      lblGammaCaption(frmAdvanced.widget(), "Gamma Correction (Compander)"),
      lblGamma(frmAdvanced.widget()),
      lblGammaMin(frmAdvanced.widget(), "Compress"),
      lblGammaMid(frmAdvanced.widget(), "Unity"),
      lblGammaMax(frmAdvanced.widget(), "Expand"),
      cmdShowAdvanced(widget(), "Advanced"),
      cmdRestore(widget(), "Restore Defaults"),
      cboDone(widget(), "Done"),
      x_(context),
      params_(params),
      save_(std::move(save)) {
  set_Caption("Waveform To Event Copy Properties");
  set_BorderStyle(vbFixedDialog);
  set_ShowInTaskbar(false);
  Move(0, 0, kFrameWidth + 240, kShortHeight);
  set_StartUpPosition(vbStartUpOwner);

  sldFPS = std::make_unique<Slider>(fraBasic.widget(), kFrameWidth - 240, 480);
  sldFPS->ReadProperties(5, 60, 30, 5, true);
  sldGate = std::make_unique<Slider>(frmAdvanced.widget(), kFrameWidth - 240, 480);
  sldGate->ReadProperties(-96, 0, -96, 6, true);
  sldGain = std::make_unique<Slider>(frmAdvanced.widget(), kFrameWidth - 240, 480);
  sldGain->ReadProperties(-20, 20, 0, 2, true);
  sldGamma = std::make_unique<Slider>(frmAdvanced.widget(), kFrameWidth - 240, 480);
  // In tenths: 1 to 19 stand for gamma 0.1 to 1.9, with unity at 10 in the middle of the scale.
  sldGamma->ReadProperties(1, 19, 10, 1, true);

  fraBasic.Move(120, 60, kFrameWidth, 1920);
  PlaceSliderBlock(300, lblFPSCaption, lblFPS, *sldFPS, lblFPSMin, lblFPSMid, lblFPSMax);
  lblRenderStyle.Move(120, 1500, 1560, 255);
  cboRenderStyle.Move(1680, 1440, 2400, 315);
  frmAdvanced.Move(120, 2100, kFrameWidth, 300 + 3 * kBlockHeight + 120);
  PlaceSliderBlock(300, lblGateCaption, lblGate, *sldGate, lblGateMin, lblGateMid, lblGateMax);
  PlaceSliderBlock(300 + kBlockHeight, lblGainCaption, lblGain, *sldGain, lblGainMin, lblGainMid,
                   lblGainMax);
  PlaceSliderBlock(300 + 2 * kBlockHeight, lblGammaCaption, lblGamma, *sldGamma, lblGammaMin,
                   lblGammaMid, lblGammaMax);
  cmdShowAdvanced.Move(120, kButtonTopShort, 1800, 420);
  cmdRestore.Move(120, kButtonTopLong, 1800, 420);
  cboDone.Move(kFrameWidth - 1320, kButtonTopShort, 1440, 420);

  // The four readouts get their text only from these handlers, so they must be connected before
  // loading sets the slider values.
  sldFPS->Change.Connect([this] { lblFPS.set_Caption(std::to_string(sldFPS->Value()) + " FPS"); });
  sldGate->Change.Connect(
      [this] { lblGate.set_Caption(std::to_string(sldGate->Value()) + " dB"); });
  sldGain->Change.Connect(
      [this] { lblGain.set_Caption(std::to_string(sldGain->Value()) + " dB"); });
  sldGamma->Change.Connect([this] { lblGamma.set_Caption(GammaReadout(sldGamma->Value())); });
  cmdShowAdvanced.Click.Connect([this] { cmdShowAdvanced_Click(); });
  cmdRestore.Click.Connect([this] { cmdRestore_Click(); });
  cboDone.Click.Connect([this] { cboDone_Click(); });
  set_EscapeCloses(true);  // as the close box: the settings stay as they were
}

void frmWAVCopy::Form_Load() {
  TakeMainIcon(*this, x_.main_window);
  // Back to the short form on each load, before the values are looked at; the test at the end may
  // then open the long one.
  frmAdvanced.set_Visible(false);
  cmdRestore.set_Visible(false);
  cboDone.set_Top(cmdShowAdvanced.Top());
  cmdShowAdvanced.set_Visible(true);
  Move(Left(), Top(), Width(), kShortHeight);
  long_form_ = false;

  sldFPS->set_Value(params_.WavCopyFPS);
  cboRenderStyle.Clear();
  cboRenderStyle.AddItem("Peak Intensity");
  cboRenderStyle.set_ItemData(cboRenderStyle.NewIndex(), 0);
  cboRenderStyle.AddItem("Average Intensity");
  cboRenderStyle.set_ItemData(cboRenderStyle.NewIndex(), 1);
  for (int32_t i = 0; i < cboRenderStyle.ListCount(); ++i) {
    if (cboRenderStyle.ItemData(i) == params_.WavCopyRenderStyle) cboRenderStyle.set_ListIndex(i);
  }
  sldGate->set_Value(params_.WavCopyGate);
  sldGain->set_Value(params_.WavCopyGain);
  // Rounds down to whole tenths, so 1.25 gives 12. The small addend keeps a product just under a
  // whole number, such as 12.9999999999, from losing a tenth: it gives 13.
  sldGamma->set_Value(static_cast<int32_t>(std::floor(params_.WavCopyGamma * 10 + 1e-9)));
  // Opens the long form so that advanced values in effect are not hidden. The sliders are
  // compared, not the stored numbers, so a gamma of 1.05 shows as 10 and counts as the default.
  if (sldGate->Value() != -96 || sldGain->Value() != 0 || sldGamma->Value() != 10) {
    cmdShowAdvanced_Click();
  }
}

// Goes one way only: the Advanced button hides itself, and the short form returns with the next
// load. Done moves down level with Restore, below the frame that appears.
void frmWAVCopy::cmdShowAdvanced_Click() {
  cmdShowAdvanced.set_Visible(false);
  cmdRestore.set_Visible(true);
  cboDone.set_Top(cmdRestore.Top());
  frmAdvanced.set_Visible(true);
  Move(Left(), Top(), Width(), kLongHeight);
  long_form_ = true;
}

// The last three values must match those tested at the end of loading, or restored defaults would
// open the long form next time. The render style is left as chosen.
void frmWAVCopy::cmdRestore_Click() {
  sldFPS->set_Value(30);
  sldGate->set_Value(-96);
  sldGain->set_Value(0);
  sldGamma->set_Value(10);
}

void frmWAVCopy::cboDone_Click() {
  params_.WavCopyFPS = sldFPS->Value();
  // No entry selected (a stored style no entry stands for): the stored style stays.
  if (cboRenderStyle.ListIndex() >= 0) {
    params_.WavCopyRenderStyle = cboRenderStyle.ItemData(cboRenderStyle.ListIndex());
  }
  params_.WavCopyGate = sldGate->Value();
  params_.WavCopyGain = sldGain->Value();
  // Divided by 10.0 to keep the fraction: 15 becomes 1.5, where whole-number division would give
  // 1.
  params_.WavCopyGamma = sldGamma->Value() / 10.0;
  // The save function may be empty, and calling an empty std::function throws; the settings are
  // then changed in params_ only.
  if (save_) save_();
  x_.host.ArmRefreshGrid();
  Unload();
}

// Arms the grid refresh when the form closes without Done as well.
void frmWAVCopy::Form_Unload(int16_t&) { x_.host.ArmRefreshGrid(); }

}  // namespace vavoviruv::events
