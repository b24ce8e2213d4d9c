/*
 * Tests the dialog that binds networks to COM ports, and the Return and Esc keys of the ramp rate
 * box. The fixture opens the dialog with network 1 on port 2 and network 3 on port 4. Choices in
 * its combo boxes act on ports_ at once, where the tests read them back, while the settings file
 * is written only by Done. The heartbeat timer is paused while the dialog is open and set going
 * again on closing if it ran before.
 */
#include "vavoviruv/transport_forms/frm_network_configuration.h"

#include <gtest/gtest.h>

#include <QTest>

#include "tests/support/typed_key.h"
#include "tests/vavoviruv/shell_forms/shell_forms_test_support.h"
#include "vavoviruv/transport_forms/frm_d2xx_ramp.h"

namespace vavoviruv {
namespace {

using shell_forms_test::DialogTest;

std::vector<std::string> Lines(const frmNetworkConfiguration& f) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < f.lstNetworkDevices.ListCount(); ++i) {
    out.push_back(f.lstNetworkDevices.List(i));
  }
  return out;
}

// The form uses ports_ and heartbeat_, and ports_ uses controls_. Members are destroyed in reverse
// order, so form_ must stay last and controls_ ahead of ports_.
class ComDialog : public ::testing::Test {
 protected:
  ComDialog() : t_("com_nets"), ports_(&controls_), heartbeat_(500, true) {
    // Ties the store to these ports, so that saving the parameters writes the networks as well.
    t_.store.hooks().ports = &ports_;
    // Network 3 is assigned before network 1 so that the list has to sort them.
    ports_.AssignNetworkPort(3, 4, 115200);
    ports_.AssignNetworkPort(1, 2, 56000);
    form_ = std::make_unique<frmNetworkConfiguration>(ports_, t_.Host(), &heartbeat_);
    form_->Show();
  }
  // Calls the timer's handler directly, so the tests need not wait for a real tick.
  void Tick() { form_->tmrManageFields_Timer(); }

  DialogTest t_;
  velkin::transport::MMCommArray controls_;
  modCOMPorts::ComPorts ports_;
  velkin::forms::Timer heartbeat_;
  std::unique_ptr<frmNetworkConfiguration> form_;
};

TEST_F(ComDialog, ListsTheNetworksInOrderWithTheFirstSelected) {
  EXPECT_EQ(Lines(*form_), (std::vector<std::string>{"Network 1; COM Port: 2; Data Rate: 56000",
                                                     "Network 3; COM Port: 4; Data Rate: 115200"}));
  EXPECT_EQ(form_->lstNetworkDevices.ListIndex(), 0);
  EXPECT_EQ(form_->cboCOMOutput.Text(), "COM 2");
  EXPECT_EQ(form_->cboDataRate.Text(), "56000");
  EXPECT_EQ(form_->cboCOMOutput.ListCount(), 64);
  EXPECT_EQ(form_->cboDataRate.ListCount(), 5);
  EXPECT_TRUE(form_->cboCOMOutput.Visible());
  EXPECT_FALSE(heartbeat_.Enabled()) << "the heartbeat pauses while the dialog is open";
}

TEST_F(ComDialog, ChangingARateRebindsAndTheNextTickSelectsTheFirstLine) {
  form_->lstNetworkDevices.set_ListIndex(1);
  EXPECT_EQ(form_->cboCOMOutput.Text(), "COM 4");
  EXPECT_EQ(form_->cboDataRate.Text(), "115200");
  form_->cboDataRate.set_Text("57600");
  EXPECT_EQ(ports_.CommPortSpeed(4), 57600);
  EXPECT_EQ(Lines(*form_)[1], "Network 3; COM Port: 4; Data Rate: 57600");
  // The change rebuilds the lines and drops the selection; it comes back, on the first line, with
  // the next tick.
  EXPECT_EQ(form_->lstNetworkDevices.ListIndex(), -1);
  Tick();
  EXPECT_EQ(form_->lstNetworkDevices.ListIndex(), 0);
  EXPECT_EQ(form_->cboCOMOutput.Text(), "COM 2");

  // Moving network 1 to port 4 puts both on one port: they show its one rate.
  form_->cboCOMOutput.set_Text("COM 4");
  Tick();
  EXPECT_EQ(Lines(*form_), (std::vector<std::string>{"Network 1; COM Port: 4; Data Rate: 56000",
                                                     "Network 3; COM Port: 4; Data Rate: 56000"}));
}

TEST_F(ComDialog, AddingOnAUsedPortSetsItsRateForBoth) {
  form_->cmdAddNew.set_Value(true);
  ASSERT_TRUE(form_->fraAddNew.Visible());
  // The 32 networks less the two in use; the lowest free one is 2.
  EXPECT_EQ(form_->cboAddNetworkNumber.ListCount(), 30);
  EXPECT_EQ(form_->cboAddNetworkNumber.List(0), "NET 2");
  form_->cboAddNetworkNumber.set_Text("NET 5");
  form_->cboAddCOMPort.set_Text("COM 4");
  form_->cmdAddNetworkNow.set_Value(true);
  EXPECT_FALSE(form_->fraAddNew.Visible());
  // No rate was picked in the add step, which came up with 56000. A rate belongs to the port, so
  // network 3 drops from 115200 too.
  EXPECT_EQ(Lines(*form_), (std::vector<std::string>{"Network 1; COM Port: 2; Data Rate: 56000",
                                                     "Network 3; COM Port: 4; Data Rate: 56000",
                                                     "Network 5; COM Port: 4; Data Rate: 56000"}));
}

TEST_F(ComDialog, DeletingANetworkOffersItAgainAndKeepsThePortRate) {
  form_->lstNetworkDevices.set_ListIndex(1);
  // Taken before the delete, after which the network has no index to ask for.
  const int32_t index = ports_.NetworkPortIndex(3);
  form_->cmdDelete.set_Value(true);
  EXPECT_EQ(Lines(*form_), std::vector<std::string>{"Network 1; COM Port: 2; Data Rate: 56000"});
  EXPECT_EQ(ports_.NetworkPortIndex(3), -1);
  EXPECT_FALSE(controls_.Exists(index)) << "its port control is unloaded";
  EXPECT_EQ(ports_.CommPortSpeed(4), 115200);
  form_->cmdAddNew.set_Value(true);
  EXPECT_EQ(form_->cboAddNetworkNumber.List(1), "NET 3");
}

TEST_F(ComDialog, DoneFirstLeavesTheAddStepThenSavesWhatALaterLoadBindsAgain) {
  form_->cmdAddNew.set_Value(true);
  form_->cmdDone.set_Value(true);
  EXPECT_FALSE(form_->fraAddNew.Visible());
  EXPECT_TRUE(form_->Loaded());
  EXPECT_EQ(t_.saves, 0);

  form_->cmdDone.set_Value(true);
  EXPECT_FALSE(form_->Loaded());
  EXPECT_EQ(t_.saves, 1);
  EXPECT_TRUE(heartbeat_.Enabled()) << "the heartbeat runs again after closing";

  // A second set of ports, filled from the saved file alone; equal lines show that the networks,
  // ports and rates all survived.
  velkin::transport::MMCommArray fresh_controls;
  modCOMPorts::ComPorts fresh(&fresh_controls);
  modParameters::SettingsStore reader(t_.store.file(), t_.dir, {});
  reader.hooks().ports = &fresh;
  AppParameters read;
  reader.Load(read);
  EXPECT_EQ(NetworkLines(fresh), NetworkLines(ports_));
}

TEST_F(ComDialog, TheCloseBoxKeepsTheChangesUnsavedAndRestartsTheHeartbeat) {
  form_->lstNetworkDevices.set_ListIndex(1);
  form_->cboDataRate.set_Text("19200");
  shell_forms_test::CloseFromWindowSystem(*form_);
  EXPECT_FALSE(form_->Loaded());
  EXPECT_EQ(t_.saves, 0);
  EXPECT_EQ(ports_.CommPortSpeed(4), 19200);
  EXPECT_TRUE(heartbeat_.Enabled());
}

TEST_F(ComDialog, ARateOfNoEntryShowsNoneAndAPortChangeKeepsIt) {
  form_->Unload();
  // The list has no entry for 9600, so the rate box shows no selection. A port change must carry
  // the rate over from the old port and not from the empty box.
  ports_.SetComPortSpeed(4, 9600);
  velkin::forms::Timer off(500, false);
  frmNetworkConfiguration form(ports_, t_.Host(), &off);
  form.Show();
  form.lstNetworkDevices.set_ListIndex(1);
  EXPECT_EQ(form.cboDataRate.ListIndex(), -1);
  form.cboCOMOutput.set_Text("COM 7");
  EXPECT_EQ(ports_.CommPortSpeed(7), 9600);
  form.cmdDone.set_Value(true);
  EXPECT_FALSE(off.Enabled()) << "a heartbeat that was off stays off";
}

TEST_F(ComDialog, AddIsOffWhenEveryNetworkHasAPort) {
  form_->Unload();
  // Spreads the 32 networks over ports 1 to 4, as 1 + n % 4 gives 4 for n = 3 and 1 for n = 4. The
  // dialog is also opened without a heartbeat here.
  for (int32_t n = 1; n <= 32; ++n) ports_.AssignNetworkPort(n, 1 + n % 4, 56000);
  frmNetworkConfiguration form(ports_, t_.Host(), nullptr);
  form.Show();
  EXPECT_FALSE(form.cmdAddNew.Enabled());
  EXPECT_EQ(form.lstNetworkDevices.ListCount(), 32);
  form.Unload();
}

// D2XX Ramp Rate: Return in the rate box is Done and takes the rate; Esc leaves the rate as the
// close box does.
TEST(D2XXRampDialog, ReturnTakesTheRateAndEscLeavesIt) {
  // Both cases type 44100, so the key alone decides whether it is stored or the default stays.
  struct Case {
    Qt::Key key;
    int32_t rate_after;
  } cases[] = {{Qt::Key_Return, 44100}, {Qt::Key_Escape, kDefaultD2XXRampRate}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    int32_t rate = kDefaultD2XXRampRate;
    frmD2XXRamp form(rate);
    form.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.widget()));
    form.txtD2XXRampRate.set_Text("44100");
    velkin::test::TypeKey(form.txtD2XXRampRate.widget(), c.key);
    EXPECT_FALSE(form.Loaded());
    EXPECT_EQ(rate, c.rate_after);
  }
}

}  // namespace
}  // namespace vavoviruv
