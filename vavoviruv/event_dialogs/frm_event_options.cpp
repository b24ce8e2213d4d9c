/*
 * Lets the user set an event's start and end intensity and its random bit, then stores the result
 * as the command's defaults. Loading copies the intensities from CurrentCommand into start_ and
 * end_ and sets two hidden sliders linked to the visible double slider; their Change handlers keep
 * the fields and captions in step. The random box writes to CurrentCommand at once, whereas the
 * intensities are written back at unload. Continue and closing by Esc share that unload; Continue
 * also counts an edit and arms a redraw.
 */
#include "vavoviruv/event_dialogs/frm_event_options.h"

#include "data_model/file.h"
#include "platform/forms/window_helpers.h"
#include "vavoviruv/event_dialogs/event_options.h"

namespace vavoviruv::events {

using namespace velkin::forms;

frmEventOptions::frmEventOptions(EventDialogContext context)
    : lblMessage(widget()),
      Label1(widget(), "%"),
      lblLOR(widget(), "L"),
      lblDMX(widget(), "D"),
      lblStartIntensityLabel(widget(), "Start Intensity:"),
      lblStartIntensity(widget()),
      lblLORStartIntensity(widget()),
      lblDMXStartIntensity(widget()),
      lblEndIntensityLabel(widget(), "End Intensity:"),
      lblEndIntensity(widget()),
      chkRandom(widget()),
      lblRandom(widget(), "Random"),
      lblLockDrag(widget(),
                  "To move sliders together, click and drag the area between the sliders."),
      cmdContinue(widget(), "Continue"),
      x_(context) {
  set_Caption("Event Options");
  set_BorderStyle(vbFixedDialog);
  set_ShowInTaskbar(false);
  Move(0, 0, 6240, 3120);

  lblMessage.set_ForeColor(0x000080);
  lblMessage.set_Visible(false);
  for (Label* l : {&Label1, &lblLOR, &lblDMX, &lblStartIntensity, &lblLORStartIntensity,
                   &lblDMXStartIntensity, &lblEndIntensity}) {
    l->set_Alignment(vbRightJustify);
  }

  sldStartIntensity = std::make_unique<Slider>(widget(), 3000, 450);
  sldEndIntensity = std::make_unique<Slider>(widget(), 3000, 450);
  for (Slider* s : {sldStartIntensity.get(), sldEndIntensity.get()}) {
    // Both run from 1 to 240 like the intensity, but reversed: slider value 240 is intensity 1
    // (full on) and 1 is intensity 240 (off).
    s->ReadProperties(1, 240, 1, 10, true);
    s->set_Visible(false);
  }
  oIntensities = std::make_unique<ctlDoubleSlider>(widget(), 6000, 960);
  chkRandom.set_Visible(false);
  lblRandom.set_Visible(false);
  Arrange(false);

  sldStartIntensity->Change.Connect([this] { sldStartIntensity_Change(); });
  sldEndIntensity->Change.Connect([this] { sldEndIntensity_Change(); });
  chkRandom.Click.Connect([this] { chkRandom_Click(); });
  cmdContinue.Click.Connect([this] { cmdContinue_Click(); });
  set_EscapeCloses(true);  // as the close box
  tmrLoadScroll.Tick.Connect([this] { tmrLoadScroll_Timer(); });
}

// The rows, moved down below the message band when there is a message.
void frmEventOptions::Arrange(bool with_message) {
  // 780 is the band's top of 120 plus its height of 660, so with a message each row drops by 780
  // and the form grows from 3120 to 3900.
  const int32_t top = with_message ? 780 : 0;
  lblMessage.Move(120, 120, 6000, 660);
  Label1.Move(3000, top + 120, 900, 255);
  lblLOR.Move(4020, top + 120, 720, 255);
  lblDMX.Move(4860, top + 120, 720, 255);
  lblStartIntensityLabel.Move(240, top + 420, 2640, 255);
  lblStartIntensity.Move(3000, top + 420, 900, 255);
  lblLORStartIntensity.Move(4020, top + 420, 720, 255);
  lblDMXStartIntensity.Move(4860, top + 420, 720, 255);
  lblEndIntensityLabel.Move(240, top + 720, 2640, 255);
  lblEndIntensity.Move(3000, top + 720, 900, 255);
  oIntensities->Move(120, top + 1080, 6000, 960);
  chkRandom.Move(240, top + 2160, 255, 255);
  lblRandom.Move(540, top + 2160, 3000, 255);
  lblLockDrag.Move(240, top + 2520, 4200, 480);
  cmdContinue.Move(4680, top + 2520, 1440, 420);
  Move(Left(), Top(), 6240, top + 3120);
}

frmEventOptions::~frmEventOptions() {
  // The two-thumb slider draws the sliders it links; it goes first.
  oIntensities.reset();
}

void frmEventOptions::Form_Load() {
  TakeMainIcon(*this, x_.main_window);
  // Input stays off while the dialog is up; Form_Unload turns it back on.
  x_.state.InputEnabled = false;
  oIntensities->set_LinkedSlider1(sldStartIntensity.get());
  oIntensities->set_LinkedSlider2(sldEndIntensity.get());

  auto& cmd = x_.state.CurrentCommand;
  start_ = cmd.StartIntensity;
  end_ = cmd.EndIntensity;
  const int32_t device_type =
      EventOptionsDeviceType(*x_.host.CurrentFile().Channels(), cmd);
  const EventOptionsShape shape = ShapeFor(device_type, cmd.Command);
  // The end slider's state decides whether the end follows the start.
  sldEndIntensity->set_Enabled(shape != EventOptionsShape::kSingle);
  // From here the Change handlers act, so setting the sliders below also fills the LOR and DMX
  // captions. The end slider's enabled state must already be set, because the start handler reads
  // it.
  loading_ = false;
  sldStartIntensity->set_Value(241 - start_);
  sldEndIntensity->set_Value(241 - end_);
  if (shape == EventOptionsShape::kSingle) sldEndIntensity->set_Value(241 - start_);
  lblStartIntensity.set_Caption(PercentReadout(start_));
  lblEndIntensity.set_Caption(PercentReadout(end_));
  {
    // Ticking the box from the record is not a click.
    const int32_t setting = cmd.Setting;
    chkRandom.set_Value((setting & 1) ? 1 : 0);
    cmd.Setting = setting;
  }

  // Only the single layout shows the LOR and DMX readouts, so they are hidden first and its case
  // brings them back.
  for (Label* l : {&lblLORStartIntensity, &lblDMXStartIntensity, &lblLOR, &lblDMX}) {
    l->set_Visible(false);
  }
  switch (shape) {
    case EventOptionsShape::kSingle:
      sldStartIntensity->set_Enabled(true);
      lblStartIntensityLabel.set_Caption("Intensity:");
      lblEndIntensity.set_Enabled(false);
      lblEndIntensityLabel.set_Enabled(false);
      for (Label* l : {&lblLORStartIntensity, &lblDMXStartIntensity, &lblLOR, &lblDMX}) {
        l->set_Visible(true);
      }
      lblLockDrag.set_Visible(false);
      break;
    case EventOptionsShape::kTwo:
    case EventOptionsShape::kTwoRandom:
      sldStartIntensity->set_Enabled(true);
      lblStartIntensityLabel.set_Caption("Start Intensity:");
      lblEndIntensity.set_Enabled(true);
      lblEndIntensityLabel.set_Enabled(true);
      lblLockDrag.set_Visible(true);
      if (shape == EventOptionsShape::kTwoRandom) {
        chkRandom.set_Visible(true);
        lblRandom.set_Visible(true);
        // Commands 33 and 34 do not reach this shape; anything other than 36 gets the shimmer
        // wording.
        lblRandom.set_Caption(cmd.Command == 36 ? "Random Twinkle Rate" : "Random Shimmer Rate");
      }
      break;
    case EventOptionsShape::kUnshaped:
      break;
  }
  const std::string message = cmd.Network == 0 && cmd.Device == 0 && cmd.Channel == 0
                                  ? std::string()
                                  : EventOptionsMessage(device_type, cmd.Command);
  lblMessage.set_Caption(message);
  lblMessage.set_Visible(!message.empty());
  // The message decides the form's height, so the rows are arranged before the form is placed:
  // keeping it above the main window's bottom depends on the final size.
  Arrange(!message.empty());
  PlaceFormAtCursor(*this, true, x_.main_window);
  tmrLoadScroll.set_Enabled(true);
}

void frmEventOptions::tmrLoadScroll_Timer() {
  // Switching itself off first makes the timer fire once per load.
  tmrLoadScroll.set_Enabled(false);
  oIntensities->Refresh();
}

void frmEventOptions::sldStartIntensity_Change() {
  if (loading_) return;
  // The reverse of the load's 241 - start_: slider value 191 gives intensity 50, with a DMX
  // readout of floor(190 * 1.07) = 203.
  start_ = 241 - sldStartIntensity->Value();
  lblLORStartIntensity.set_Caption(std::to_string(start_));
  lblDMXStartIntensity.set_Caption(std::to_string(DmxReadout(start_)));
  lblStartIntensity.set_Caption(PercentReadout(start_));
  // One intensity: the end follows the start.
  if (!sldEndIntensity->Enabled()) sldEndIntensity->set_Value(sldStartIntensity->Value());
}

void frmEventOptions::sldEndIntensity_Change() {
  if (loading_) return;
  end_ = 241 - sldEndIntensity->Value();
  lblEndIntensity.set_Caption(PercentReadout(end_));
}

// Writes straight into CurrentCommand. The other bits of Setting are kept, so 6 becomes 7 when
// ticked and 6 again when cleared.
void frmEventOptions::chkRandom_Click() {
  auto& setting = x_.state.CurrentCommand.Setting;
  setting = WithRandomBit(setting, chkRandom.Value() == 1);
}

void frmEventOptions::cmdContinue_Click() {
  ++x_.state.EditCounter;
  x_.host.ArmRedraw();
  Unload();
}

// Runs for Esc as well as Continue, so Esc keeps the chosen intensities too. They must be in
// CurrentCommand before it is copied into CommandDefaults, or the defaults would hold the old
// values.
void frmEventOptions::Form_Unload(int16_t&) {
  tmrLoadScroll.set_Enabled(false);
  auto& s = x_.state;
  s.InputEnabled = true;
  s.CurrentCommand.StartIntensity = start_;
  s.CurrentCommand.EndIntensity = end_;
  // A command no tool has cannot hold defaults; the rest of the closing still runs.
  const int32_t command = s.CurrentCommand.Command;
  if (command >= 0 && command < static_cast<int32_t>(s.CommandDefaults.size())) {
    s.CommandDefaults[static_cast<size_t>(command)] = s.CurrentCommand;
  }
  s.ToolMode = 0;
  // Waits for the key or button that closed the dialog to come up, Shift included, before the grid
  // is refreshed; -1 keeps the view where it was.
  x_.host.WaitKeysReleased(true);
  x_.host.RefreshGrid(-1, false);
  x_.host.ArmRefreshGrid();
}

}  // namespace vavoviruv::events
