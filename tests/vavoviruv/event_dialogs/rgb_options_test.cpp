/*
 * Checks the RGB options dialog, from its text and effect-bit conversions up to the loaded form
 * with its colour boxes, preview and colour chart. Each form test builds a Dialog, which puts a
 * command 38 record into the editor state, loads the form and waits for the preview. The test then
 * types into boxes or raises clicks and reads the result from the form, the state or the drawn
 * pixels. Done writes to the defaults and the current command, while Cancel and Esc must leave
 * both as they were.
 */
#include <QTest>
#include <gtest/gtest.h>

#include "platform/forms/scripted_dialog_service.h"
#include "tests/support/typed_key.h"
#include "tests/vavoviruv/event_dialogs/event_fakes.h"
#include "vavoviruv/event_dialogs/frm_rgb_options.h"
#include "vavoviruv/event_dialogs/rgb_options.h"

namespace vavoviruv::events {
namespace {

using testing::FakeHost;
using testing::FakeTools;

// Colours keep red in the lowest byte and blue in the highest, the reverse of the RRGGBB order
// used in the hex box.
constexpr int32_t kRed = 0x0000FF;
constexpr int32_t kGreen = 0x00FF00;
constexpr int32_t kBlue = 0xFF0000;

// The form is declared last so that it is destroyed first, while the state, host, tools and
// dialogs it was given still exist. CurrentCommand has to be filled before Load.
struct Dialog {
  FakeHost host;
  EditorState state;
  FakeTools tools{host, state};
  velkin::forms::ScriptedDialogService dialogs;
  std::unique_ptr<frmRGBOptions> form;

  Dialog(int32_t start, int32_t end, int32_t setting) {
    state.CurrentCommand = {0, 0, 0, 0, 38, start, end, 0, 0, setting};
    form = std::make_unique<frmRGBOptions>(EventDialogContext{state, host, tools, dialogs, nullptr});
    form->Load();
    QTest::qWait(150);  // the first preview redraw
  }
};

TEST(RgbOptionsTest, HexTexts) {
  struct Case {
    const char* text;
    int32_t colour;
  };
  // Characters that are not hex digits are dropped, then pairs are read as red, green and blue,
  // and a lone last digit counts as a low digit. "12345" is 12, 34, 5 and so 0x053412; "1x2y3z"
  // becomes "123", which is 12 and 3, so 0x0312.
  const Case cases[] = {{"FF8000", 0x0080FF}, {"ff8000", 0x0080FF}, {"FF", 0xFF},
                        {"F", 15},           {"", 0},             {"12345", 0x053412},
                        {"GZ", 0},           {"1x2y3z", 0x0312}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(HexToColor(c.text), c.colour);
  }
  EXPECT_EQ(ColorToHex(0x0080FF), "FF8000");
  EXPECT_EQ(ColorToHex(0x050403), "030405");
  // A key filter returns the character to accept, or 0 to swallow the key. Lower-case hex digits
  // come back in upper case, and control code 22 passes through.
  EXPECT_EQ(HexKey('a'), 'A');
  EXPECT_EQ(HexKey('g'), 0);
  EXPECT_EQ(ComponentKey('-'), 0);
  EXPECT_EQ(ComponentKey(22), 22);
}

TEST(RgbOptionsTest, EffectBitsOfRecordsAndDone) {
  struct Case {
    int32_t setting, start, end;
    int32_t effect;
    bool random;
    int32_t stored;
  };
  // Bit 1 is the random flag and the remaining bits choose the effect: 11 is 10 for pulsate plus
  // 1. With no such bits, equal colours mean Set Color and different ones a transition. Remainders
  // that match no effect, such as 6, 8 and 14, give kEffectNone, which stores 0 even when random
  // is set.
  const Case cases[] = {
      {0, kRed, kRed, kEffectSetColor, false, 0},
      {0, kRed, kBlue, kEffectTransition, false, 0},
      {1, kRed, kBlue, kEffectTransition, true, 1},
      {3, kRed, kBlue, kEffectShimmer, true, 3},
      {4, kRed, kBlue, kEffectTwinkle, false, 4},
      {11, kRed, kBlue, kEffectPulsate, true, 11},
      {12, kRed, kBlue, kEffectSparkle, false, 12},
      {6, kRed, kBlue, kEffectNone, false, 0},
      {9, kRed, kBlue, kEffectNone, true, 0},
      {15, kRed, kBlue, kEffectNone, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    EXPECT_EQ(EffectForRecord(c.setting, c.start, c.end), c.effect);
    EXPECT_EQ(EffectBits(c.effect, c.random), c.stored);
  }
}

TEST(RgbOptionsTest, TypedHexFillsEveryBox) {
  Dialog d(kRed, kBlue, 0);
  auto& f = d.form->frmStartColor;
  f.txtHex.set_Text("ff8000");
  EXPECT_EQ(f.txtHex.Text(), "FF8000");
  EXPECT_EQ(f.txtR.Text(), "255");
  EXPECT_EQ(f.txtG.Text(), "128");
  EXPECT_EQ(f.txtB.Text(), "0");
  // Red 255 and green 128 without blue give a hue of 60 * 128 / 255, about 30 degrees; saturation
  // and value use a scale up to 255.
  EXPECT_EQ(f.txtH.Text(), "30");
  EXPECT_EQ(f.txtS.Text(), "255");
  EXPECT_EQ(f.txtV.Text(), "255");
  EXPECT_EQ(d.form->StartColour(), 0x0080FF);
  // A short text fills from the red end, so "FF" is pure red and the green left from before is
  // cleared.
  f.txtHex.set_Text("FF");
  EXPECT_EQ(f.txtR.Text(), "255");
  EXPECT_EQ(f.txtG.Text(), "0");
  f.txtHex.set_Text("F");
  EXPECT_EQ(f.txtR.Text(), "15");
}

TEST(RgbOptionsTest, ComponentBoxesPullToTheirRange) {
  Dialog d(kRed, kBlue, 0);
  auto& f = d.form->frmStartColor;
  f.txtG.set_Text("300");
  EXPECT_EQ(f.txtG.Text(), "255");
  f.txtH.set_Text("");
  EXPECT_EQ(f.txtH.Text(), "0");
  // The 0 put into an emptied box is selected, so the next digit typed replaces it.
  EXPECT_EQ(f.txtH.SelLength(), 1);
}

TEST(RgbOptionsTest, AutomaticSwitchingBetweenSetColorAndTransition) {
  Dialog d(kRed, kRed, 0);
  auto& form = *d.form;
  ASSERT_EQ(form.SelectedEffect(), kEffectSetColor);
  // With Set Color the end follows the start.
  form.frmStartColor.txtG.set_Text("100");
  EXPECT_EQ(form.frmEndColor.txtG.Text(), "100");
  EXPECT_EQ(form.SelectedEffect(), kEffectSetColor);
  // A different end colour switches to a transition.
  form.frmEndColor.txtB.set_Text("200");
  EXPECT_EQ(form.SelectedEffect(), kEffectTransition);
  // "Use Start Color" makes them equal again.
  form.cmdSameAsStart.Click.Raise();
  EXPECT_EQ(form.SelectedEffect(), kEffectSetColor);
  // Choosing Set Color copies the start into the end.
  form.frmEndColor.txtR.set_Text("7");
  ASSERT_EQ(form.SelectedEffect(), kEffectTransition);
  form.optEffect(kEffectSetColor).set_Value(true);
  EXPECT_EQ(form.frmEndColor.txtR.Text(), form.frmStartColor.txtR.Text());
  EXPECT_EQ(form.StartColour(), form.EndColour());
}

TEST(RgbOptionsTest, DoneStoresAndCancelStoresNothing) {
  {
    Dialog d(kRed, kBlue, 1);  // a transition carrying the random bit
    EXPECT_EQ(d.form->chkRandom.Value(), 1);
    // The random box is disabled for a transition, yet its tick still counts: Done stores the bit
    // that came with the record.
    EXPECT_FALSE(d.form->chkRandom.Enabled());
    d.form->cmdDone.Click.Raise();
    EXPECT_EQ(d.state.CommandDefaults[38].Setting, 1);
    EXPECT_EQ(d.state.CommandDefaults[38].StartIntensity, kRed);
    EXPECT_EQ(d.state.CommandDefaults[38].EndIntensity, kBlue);
    EXPECT_EQ(d.state.CurrentCommand.Setting, 1);
    EXPECT_EQ(d.state.EditCounter, 1);
  }
  {
    // 14 matches no effect, so Done stores 0 rather than passing the unknown bits on.
    Dialog d(kRed, kBlue, 14);
    EXPECT_EQ(d.form->SelectedEffect(), kEffectNone);
    d.form->cmdDone.Click.Raise();
    EXPECT_EQ(d.state.CommandDefaults[38].Setting, 0);
  }
  {
    Dialog d(kRed, kBlue, 2);
    const auto current = d.state.CurrentCommand;
    d.form->frmStartColor.txtR.set_Text("10");
    d.form->cmdCancel.Click.Raise();
    EXPECT_EQ(d.state.CurrentCommand, current);
    // Still the blank record, so Cancel wrote no defaults.
    EXPECT_EQ(d.state.CommandDefaults[38], VelkinData3::EventRecord{});
    EXPECT_EQ(d.host.refreshes, 1);
    EXPECT_EQ(d.state.EditCounter, 0);
  }
  {
    // Esc is Cancel, also in a colour box that reads its own keys.
    Dialog d(kRed, kBlue, 2);
    const auto current = d.state.CurrentCommand;
    d.form->Show();
    d.form->frmStartColor.txtR.set_Text("10");
    velkin::test::TypeKey(d.form->frmStartColor.txtR.widget(), Qt::Key_Escape);
    EXPECT_FALSE(d.form->Loaded());
    EXPECT_EQ(d.state.CurrentCommand, current);
    EXPECT_EQ(d.state.EditCounter, 0);
  }
}

TEST(RgbOptionsTest, PreviewPixels) {
  {
    // A transition from red to blue on the solid pattern: red at the left, blue at the right.
    Dialog d(kRed, kBlue, 0);
    const auto& p = d.form->pbxPreview.surface();
    ASSERT_EQ(p.PixelWidth(), 233);
    EXPECT_EQ(p.Point(0, 0), kRed);
    // Surface coordinates are 15 units to a pixel, so this is the last column. The limits below
    // leave room for a gradient that stops just short of blue: 232 / 233 of 255 is about 253.9.
    const int32_t right = p.Point(p.ScaleWidth() - 15, 0);
    EXPECT_LE(RedOf(right), 2);
    EXPECT_GE(BlueOf(right), 253);
  }
  {
    // Pulsate: the shimmer lines (x = 0, 4, ... down to y = 20) in the foreground colour, the
    // rest in the background colour.
    Dialog d(kRed, kGreen, 10);
    ASSERT_EQ(d.form->SelectedEffect(), kEffectPulsate);
    EXPECT_EQ(d.form->frmStartColor.frame.Caption(), "Foreground Color");
    const auto& p = d.form->pbxPreview.surface();
    // In pixels the four points are (0, 5) on a line, (1, 5) between lines, (0, 23) below the end
    // of a line, and (4, 5) on the next line.
    EXPECT_EQ(p.Point(0, 5 * 15), kRed);
    EXPECT_EQ(p.Point(1 * 15, 5 * 15), kGreen);
    EXPECT_EQ(p.Point(0, 23 * 15), kGreen);
    EXPECT_EQ(p.Point(4 * 15, 5 * 15), kRed);
  }
}

TEST(RgbOptionsTest, EyedropperReadsTheChart) {
  Dialog d(kRed, kBlue, 0);
  auto& form = *d.form;
  form.pbxColorPicker_MouseMove(30, 30);  // nothing armed
  EXPECT_EQ(form.EndColour(), kBlue);
  form.frmEndColor.cmdEyedropper.Click.Raise();
  // 2 stands for the end colour's eyedropper and 0 for none.
  EXPECT_EQ(form.ArmedEyedropper(), 2);
  const auto& chart = form.pbxColorPicker.surface();
  const float x = 100 * 15, y = 100 * 15;
  form.pbxColorPicker_MouseMove(x, y);
  // Compared with the chart's own pixel, so the test does not depend on how the chart is painted.
  EXPECT_EQ(form.EndColour(), chart.Point(x, y));
  // The click ends the picking.
  form.pbxColorPicker_MouseDown();
  EXPECT_EQ(form.ArmedEyedropper(), 0);
}

}  // namespace
}  // namespace vavoviruv::events
