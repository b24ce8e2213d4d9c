/*
 * Ties a slider to the sequence's ImageBrightness. Form_Load shows the stored value, and each
 * release writes the new one and calls the caller's redraw. Done just closes: there is no way back
 * to the earlier value except moving the slider again. The file is held by reference and must
 * outlive the form.
 */
#include "vavoviruv/shell_forms/frm_image_brightness.h"

#include "platform/forms/message_pump.h"
#include "platform/forms/window_helpers.h"

namespace vavoviruv {

using namespace velkin::forms;

frmImageBrightness::frmImageBrightness(VelkinData3::File& file, std::function<void()> redraw,
                                       const Form* main_window)
    : fraBrightness(widget(), "Brightness"),
      sldImageBrightness(fraBrightness.widget(), 4215, 495),
      lblLow(fraBrightness.widget(), "0"),
      lblMiddle(fraBrightness.widget(), "50"),
      lblHigh(fraBrightness.widget(), "100"),
      cmdDone(widget(), "Done"),
      file_(file),
      redraw_(std::move(redraw)),
      main_window_(main_window) {
  set_Caption("Adjust Image Brightness");
  set_BorderStyle(vbFixedDialog);
  set_ShowInTaskbar(false);
  Move(0, 0, 4830, 1980);
  fraBrightness.Move(120, 60, 4575, 1215);
  sldImageBrightness.Move(180, 255, 4215, 495);
  sldImageBrightness.ReadProperties(0, 100, 100, 5, true);
  lblLow.Move(180, 795, 375, 255);
  lblMiddle.Move(2100, 795, 375, 255);
  lblMiddle.set_Alignment(2);
  lblHigh.Move(3900, 795, 495, 255);
  lblHigh.set_Alignment(1);
  cmdDone.Move(3495, 1380, 1200, 375);
  sldImageBrightness.Release.Connect([this] { sldImageBrightness_Release(); });
  cmdDone.Click.Connect([this] { cmdDone_Click(); });
}

void frmImageBrightness::Form_Load() {
  PlaceFormAtCursor(*this, false, main_window_);
  sldImageBrightness.set_Value(file_.ImageBrightness);
}

void frmImageBrightness::sldImageBrightness_Release() {
  // A release that arrives while the slider is not visible leaves the sequence alone.
  if (!sldImageBrightness.Visible()) return;
  // Stored before the redraw, so that the callback finds the new value in the file; an empty
  // callback is skipped.
  file_.ImageBrightness = sldImageBrightness.Value();
  if (redraw_) redraw_();
  Sleep(10);
}

void frmImageBrightness::cmdDone_Click() { Unload(); }

}  // namespace vavoviruv
