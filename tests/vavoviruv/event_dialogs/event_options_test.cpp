/*
 * Checks the event options dialog at two levels: the free functions that turn intensities into
 * readouts and choose a shape, and the loaded form itself. The form tests put a record into
 * CurrentCommand, load the form, move its controls and close it. They then look at what reached
 * CommandDefaults, the edit counter and the host's counters. The record has to be set before Load,
 * since the captions and the shape are taken from it.
 */
#include <QTest>
#include <gtest/gtest.h>

#include "platform/forms/scripted_dialog_service.h"
#include "tests/vavoviruv/event_dialogs/event_fakes.h"
#include "vavoviruv/event_dialogs/event_options.h"
#include "vavoviruv/event_dialogs/frm_event_options.h"

namespace vavoviruv::events {
namespace {

using testing::FakeHost;
using testing::FakeTools;

// Must outlive the form made from Context(), because the form writes its results into this state.
// The tools are bound to host and state, so those two come first.
struct Dialog {
  FakeHost host;
  EditorState state;
  FakeTools tools{host, state};
  velkin::forms::ScriptedDialogService dialogs;
  EventDialogContext Context() { return {state, host, tools, dialogs, nullptr}; }
};

// The scale runs backwards, from 1 for full on to 240 for off. The expected values fit (240 -
// intensity) / 239: 120 gives 120 / 239, which is 50.2% or 128 of 255.
TEST(EventOptionsTest, Readouts) {
  struct Case {
    int32_t intensity;
    const char* percent;
    int32_t dmx;
  };
  const Case cases[] = {{1, "100%", 255}, {120, "50.2%", 128}, {240, "0%", 0}, {2, "99.6%", 254}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.intensity);
    EXPECT_EQ(PercentReadout(c.intensity), c.percent);
    EXPECT_EQ(DmxReadout(c.intensity), c.dmx);
  }
}

TEST(EventOptionsTest, ShapeByDeviceTypeAndCommand) {
  struct Case {
    int32_t device_type, command;
    EventOptionsShape shape;
  };
  // Device types 0, 11, 12 and 13 are unshaped whichever command they are paired with here; for
  // the other types the command decides.
  const Case cases[] = {
      {-1, 33, EventOptionsShape::kSingle},    {1, 34, EventOptionsShape::kTwo},
      {10, 36, EventOptionsShape::kTwoRandom}, {5, 37, EventOptionsShape::kTwoRandom},
      {0, 33, EventOptionsShape::kUnshaped},   {11, 33, EventOptionsShape::kUnshaped},
      {12, 36, EventOptionsShape::kUnshaped},  {13, 34, EventOptionsShape::kUnshaped},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.device_type << "/" << c.command);
    EXPECT_EQ(ShapeFor(c.device_type, c.command), c.shape);
  }
  // The message needs both a device type without support and a random-capable command: type 2 gets
  // it for 36 but not for 34.
  EXPECT_EQ(EventOptionsMessage(2, 36), kUnsupportedOptionsMessage);
  EXPECT_EQ(EventOptionsMessage(6, 36), "");
  EXPECT_EQ(EventOptionsMessage(2, 34), "");
}

TEST(EventOptionsTest, SetIntensityClosesWithEndEqualToStart) {
  Dialog d;
  // The record arrives with unequal intensities, 120 and 200, so an equal pair at the end shows
  // that the end was overwritten.
  d.state.CurrentCommand = {0, 0, 0, 0, 33, 120, 200, 0, 0, 0};
  frmEventOptions form(d.Context());
  form.Load();
  EXPECT_EQ(form.lblStartIntensityLabel.Caption(), "Intensity:");
  EXPECT_EQ(form.lblStartIntensity.Caption(), "50.2%");
  EXPECT_EQ(form.lblLORStartIntensity.Caption(), "120");
  EXPECT_EQ(form.lblDMXStartIntensity.Caption(), "128");
  EXPECT_FALSE(form.sldEndIntensity->Enabled());
  EXPECT_FALSE(d.state.InputEnabled);
  QTest::qWait(120);  // the start slider's own first Change
  // The user drags the start to full on: the end follows.
  form.sldStartIntensity->set_Value(240);
  form.Unload();  // the close box
  // The slider runs opposite to the stored intensity, as 241 - value: 240 on the slider is stored
  // as 1.
  EXPECT_EQ(d.state.CommandDefaults[33].StartIntensity, 1);
  EXPECT_EQ(d.state.CommandDefaults[33].EndIntensity, 1);
  // Closing this way stores the defaults but counts no edit and asks for no redraw, unlike
  // Continue.
  EXPECT_EQ(d.state.EditCounter, 0);
  EXPECT_EQ(d.host.armed_redraw, 0);
  EXPECT_TRUE(d.state.InputEnabled);
  EXPECT_EQ(d.state.ToolMode, 0);
  EXPECT_EQ(d.host.armed_refresh, 1);
}

TEST(EventOptionsTest, ContinueStoresAndCountsTheEdit) {
  Dialog d;
  d.state.CurrentCommand = {0, 0, 0, 0, 34, 1, 240, 0, 0, 0};
  frmEventOptions form(d.Context());
  form.Load();
  EXPECT_EQ(form.lblStartIntensityLabel.Caption(), "Start Intensity:");
  EXPECT_EQ(form.lblEndIntensity.Caption(), "0%");
  // Slider value 121 is stored as intensity 120.
  form.sldEndIntensity->set_Value(241 - 120);
  form.cmdContinue.Click.Raise();
  EXPECT_EQ(d.state.CommandDefaults[34].StartIntensity, 1);
  EXPECT_EQ(d.state.CommandDefaults[34].EndIntensity, 120);
  EXPECT_EQ(d.state.EditCounter, 1);
  EXPECT_EQ(d.host.armed_redraw, 1);
}

TEST(EventOptionsTest, RandomBoxTogglesOnlyBitOne) {
  Dialog d;
  // Setting starts at 8 so that a bit other than the random one is there to be lost. The box must
  // give 9 and then 8 again, and it writes to CurrentCommand at once, before the form closes.
  d.state.CurrentCommand = {0, 0, 0, 0, 36, 1, 240, 0, 0, 8};
  frmEventOptions form(d.Context());
  form.Load();
  EXPECT_TRUE(form.chkRandom.Visible());
  EXPECT_EQ(form.lblRandom.Caption(), "Random Twinkle Rate");
  form.chkRandom.set_Value(1);
  EXPECT_EQ(d.state.CurrentCommand.Setting, 9);
  form.chkRandom.set_Value(0);
  EXPECT_EQ(d.state.CurrentCommand.Setting, 8);
  form.Unload();
}

TEST(EventOptionsTest, PickedEventShapedByItsChannel) {
  struct Case {
    int32_t device_type;
    bool random_shown;
    bool message_shown;
  };
  const Case cases[] = {{11, false, false}, {2, true, true}, {6, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.device_type);
    Dialog d;
    // The channel has the same address, 1/2/3, as the record below, which is how the form can find
    // the device type.
    const int32_t row = d.host.file->Channels()->Add(1, 2, 3, "A", 1);
    d.host.file->Channels()->SetDeviceType(row, c.device_type);
    d.state.CurrentCommand = {500, 1, 2, 3, 37, 1, 240, 0, 0, 0};
    frmEventOptions form(d.Context());
    form.Load();
    EXPECT_EQ(form.chkRandom.Visible(), c.random_shown);
    EXPECT_EQ(form.lblMessage.Visible(), c.message_shown);
    form.Unload();
    // The picked event's record, address included, becomes the tool's defaults.
    EXPECT_EQ(d.state.CommandDefaults[37].Device, 2);
  }
}

TEST(EventOptionsTest, CommandWithoutDefaultsStoresNothing) {
  Dialog d;
  d.state.CurrentCommand = {0, 0, 0, 0, 300, 5, 6, 0, 0, 0};
  // A copy of the whole table, so that a write to any entry would show up.
  const auto defaults = d.state.CommandDefaults;
  {
    frmEventOptions form(d.Context());
    form.Load();
    form.Unload();
  }
  EXPECT_EQ(d.state.CommandDefaults, defaults);
  EXPECT_EQ(d.state.ToolMode, 0);
  EXPECT_TRUE(d.state.InputEnabled);
  EXPECT_EQ(d.host.refreshes, 1);
}

}  // namespace
}  // namespace vavoviruv::events
