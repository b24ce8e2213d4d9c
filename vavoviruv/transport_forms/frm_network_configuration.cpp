/*
 * Edits which COM port and rate each network uses, writing each change straight into the caller's
 * port tables. Selecting a line loads its port and rate into two lists; a choice in either runs
 * UpdatePort, which binds the network again and rebuilds the lines. Updating and Selecting keep
 * selections made in code from being handled as the user's. A second frame, laid over the first,
 * adds networks, and a timer sees to it that a line is selected. Done saves through the host;
 * closing any other way leaves the changes in the tables, unsaved.
 */
#include "vavoviruv/transport_forms/frm_network_configuration.h"

#include <QWidget>

#include "platform/forms/window_helpers.h"

namespace vavoviruv {

using namespace velkin::forms;

namespace {
// Port p sits at index p - 1 but also travels as item data, so the handlers read the number
// without counting positions.
void FillPorts(ComboBox& list) {
  list.Clear();
  for (int32_t p = 1; p <= kLastComPort; ++p) {
    list.AddItem("COM " + std::to_string(p));
    list.set_ItemData(list.NewIndex(), p);
  }
}

// Returns -1 when nothing matches, which clears the selection when passed on to set_ListIndex.
// With kComRates, 56000 gives index 2.
int32_t IndexOfData(const ComboBox& list, int32_t value) {
  for (int32_t i = 0; i < list.ListCount(); ++i) {
    if (list.ItemData(i) == value) return i;
  }
  return -1;
}

// Sets a flag for the length of a scope and puts back what it was.
class FlagScope {
 public:
  // Putting back the former value, not false, lets scopes nest: when UpdatePort calls
  // RebuildLists, the inner scope ends with Updating still true.
  explicit FlagScope(bool& flag) : flag_(flag), was_(flag) { flag_ = true; }
  ~FlagScope() { flag_ = was_; }
  // A copy would put the old value back a second time, at the wrong moment.
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

 private:
  bool& flag_;
  bool was_;
};
}  // namespace

// The tables are held by reference and must outlive the form. Each frame is declared before its
// controls, which take its widget during construction.
frmNetworkConfiguration::frmNetworkConfiguration(modCOMPorts::ComPorts& ports, ShellDialogHost host,
                                                 Timer* heartbeat)
    : fraNetworkDevices(widget(), "Network Devices"),
      lstNetworkDevices(fraNetworkDevices.widget()),
      lblCOMOutput(fraNetworkDevices.widget(), "Selected Network Uses COM Port:"),
      cboCOMOutput(fraNetworkDevices.widget()),
      lblDataRate(fraNetworkDevices.widget(), "Data Rate:"),
      cboDataRate(fraNetworkDevices.widget()),
      cmdAddNew(fraNetworkDevices.widget(), "Add New Network"),
      cmdDelete(fraNetworkDevices.widget(), "Delete Network"),
      cmdUpdateCOMPort(fraNetworkDevices.widget(), "Update"),
      fraAddNew(widget(), "Add New Network"),
      lblAddNetworkNumber(fraAddNew.widget(), "Network Number:"),
      cboAddNetworkNumber(fraAddNew.widget()),
      lblAddCOMPort(fraAddNew.widget(), "Uses COM Port:"),
      cboAddCOMPort(fraAddNew.widget()),
      cmdAddNetworkNow(fraAddNew.widget(), "Add Network"),
      cmdDone(widget(), "Done"),
      tmrManageFields(50, false),
      ports_(ports),
      host_(std::move(host)),
      heartbeat_(heartbeat) {
  set_Caption("Serial Network Configuration");
  set_BorderStyle(vbFixedDialog);
  set_ShowInTaskbar(false);
  Move(0, 0, 6480, 5040);
  set_StartUpPosition(vbStartUpOwner);
  fraNetworkDevices.Move(120, 120, 6240, 4200);
  lstNetworkDevices.Move(180, 300, 5880, 1860);
  lblCOMOutput.Move(180, 2340, 3300, 255);
  cboCOMOutput.Move(3540, 2280, 1320, 315);
  lblDataRate.Move(180, 2760, 3300, 255);
  cboDataRate.Move(3540, 2700, 1320, 315);
  cmdUpdateCOMPort.Move(4980, 2280, 1080, 375);
  cmdUpdateCOMPort.set_Visible(false);
  cmdAddNew.Move(180, 3600, 2160, 420);
  cmdDelete.Move(3900, 3600, 2160, 420);
  lblAddNetworkNumber.Move(240, 480, 1800, 255);
  cboAddNetworkNumber.Move(2100, 420, 1320, 315);
  lblAddCOMPort.Move(240, 960, 1800, 255);
  cboAddCOMPort.Move(2100, 900, 1320, 315);
  cmdAddNetworkNow.Move(2100, 1500, 1800, 420);
  fraAddNew.set_Visible(false);
  // It lies over the other frame, which must not show through.
  fraAddNew.set_BackColor(static_cast<int32_t>(0x8000000F));
  cmdDone.Move(5040, 4470, 1320, 420);

  lstNetworkDevices.Click.Connect([this] { lstNetworkDevices_Click(); });
  // Both lists and the hidden Update button share one handler, which reads both lists afresh and
  // need not know which one changed.
  cboCOMOutput.Click.Connect([this] { UpdatePort(); });
  cboDataRate.Click.Connect([this] { UpdatePort(); });
  cmdUpdateCOMPort.Click.Connect([this] { UpdatePort(); });
  tmrManageFields.Tick.Connect([this] { tmrManageFields_Timer(); });
  cmdAddNew.Click.Connect([this] { cmdAddNew_Click(); });
  cmdAddNetworkNow.Click.Connect([this] { cmdAddNetworkNow_Click(); });
  cmdDelete.Click.Connect([this] { cmdDelete_Click(); });
  cmdDone.Click.Connect([this] { cmdDone_Click(); });
  set_EscapeCloses(true);  // as the close box: nothing more is stored
}

void frmNetworkConfiguration::Form_Load() {
  if (heartbeat_) {
    // The earlier state is kept so that closing does not turn on a timer that was off.
    heartbeat_was_on_ = heartbeat_->Enabled();
    heartbeat_->set_Enabled(false);
  }
  if (host_.main_window) widget()->setWindowIcon(host_.main_window->widget()->windowIcon());
  fraAddNew.Move(fraNetworkDevices.Left(), fraNetworkDevices.Top(), fraNetworkDevices.Width(),
                 fraNetworkDevices.Height());
  fraAddNew.set_Visible(false);
  // Must be cleared before RebuildLists, which selects a first line only while Updating is false.
  Updating = false;
  Selecting = false;
  RebuildLists();
  // Started last, because its handler works on the lists filled above.
  tmrManageFields.set_Enabled(true);
}

void frmNetworkConfiguration::RebuildLists() {
  lstNetworkDevices.Clear();
  for (const NetworkLine& line : NetworkLines(ports_)) {
    lstNetworkDevices.AddItem(line.text);
    lstNetworkDevices.set_ItemData(lstNetworkDevices.NewIndex(), line.network);
  }
  {
    // Filling the lists must not pass for a choice by the user, which would write to the tables.
    FlagScope quiet(Updating);
    FillPorts(cboCOMOutput);
    cboDataRate.Clear();
    for (const int32_t rate : kComRates) {
      cboDataRate.AddItem(std::to_string(rate));
      cboDataRate.set_ItemData(cboDataRate.NewIndex(), rate);
    }
  }
  // Every network bound: there is nothing left to add.
  cmdAddNew.set_Enabled(!NetworksWithoutPort(ports_).empty());
  // Selecting the first line also loads its port and rate. Under UpdatePort the flag is still set
  // here, so the selection is left to the timer.
  if (!Updating && lstNetworkDevices.ListCount() > 0) lstNetworkDevices.set_ListIndex(0);
}

// No selection gives -1 rather than 0, since 0 is a network the list can hold; callers test for
// below 0.
int32_t frmNetworkConfiguration::SelectedNetwork() const {
  const int32_t i = lstNetworkDevices.ListIndex();
  return i < 0 ? -1 : lstNetworkDevices.ItemData(i);
}

void frmNetworkConfiguration::ShowPortFields(bool on) {
  for (Control* c :
       std::initializer_list<Control*>{&lblCOMOutput, &cboCOMOutput, &lblDataRate, &cboDataRate}) {
    c->set_Enabled(on);
    c->set_Visible(on);
  }
  // Only enabled, not shown: the constructor hides this button and it stays hidden.
  cmdUpdateCOMPort.set_Enabled(on);
  cmdDelete.set_Enabled(on);
}

void frmNetworkConfiguration::lstNetworkDevices_Click() {
  if (Updating) return;
  // An UpdatePort run caused by this selection may assign, but must not rebuild the list, which
  // would drop the line being selected.
  FlagScope selecting(Selecting);
  const int32_t network = SelectedNetwork();
  if (network < 0) {
    ShowPortFields(false);
    return;
  }
  ShowPortFields(true);
  {
    // The rate is set quietly before the port. When the port's selection then runs UpdatePort,
    // both lists already belong to this network and its own values are written back. Network 3 on
    // COM 5 at 57600 selects rate index 3, then port index 4.
    FlagScope quiet(Updating);
    // A rate none of the entries stands for leaves the list without a selection.
    cboDataRate.set_ListIndex(IndexOfData(cboDataRate, NetworkRate(ports_, network)));
  }
  cboCOMOutput.set_ListIndex(IndexOfData(cboCOMOutput, NetworkPort(ports_, network)));
}

void frmNetworkConfiguration::UpdatePort() {
  if (Updating) return;
  const int32_t network = SelectedNetwork();
  const int32_t port_index = cboCOMOutput.ListIndex();
  // Nothing is written without both a selected line and a chosen port.
  if (network < 0 || port_index < 0) return;
  const int32_t port = cboCOMOutput.ItemData(port_index);
  // Without a chosen rate the network keeps the rate it has.
  const int32_t rate_index = cboDataRate.ListIndex();
  const int32_t rate =
      rate_index >= 0 ? cboDataRate.ItemData(rate_index) : NetworkRate(ports_, network);
  ports_.AssignNetworkPort(network, port, rate);
  // After a choice by the user the lines are rebuilt to show the new port and rate, with Updating
  // held so that no handler writes meanwhile.
  if (!Selecting) {
    FlagScope quiet(Updating);
    RebuildLists();
  }
}

// Picks the first line whenever none is selected, as after a rebuild from UpdatePort. With an
// empty list the port fields stay hidden and Delete stays disabled.
void frmNetworkConfiguration::tmrManageFields_Timer() {
  if (lstNetworkDevices.ListIndex() < 0) {
    ShowPortFields(false);
    if (!Updating && lstNetworkDevices.ListCount() > 0) lstNetworkDevices.set_ListIndex(0);
  } else {
    ShowPortFields(true);
  }
}

void frmNetworkConfiguration::cmdAddNew_Click() {
  const std::vector<int32_t> free = NetworksWithoutPort(ports_);
  // With no free network the list would be empty and have no entry 0 to select below.
  if (free.empty()) return;
  cboAddNetworkNumber.Clear();
  for (const int32_t n : free) {
    cboAddNetworkNumber.AddItem("NET " + std::to_string(n));
    cboAddNetworkNumber.set_ItemData(cboAddNetworkNumber.NewIndex(), n);
  }
  FillPorts(cboAddCOMPort);
  cboAddNetworkNumber.set_ListIndex(0);
  cboAddCOMPort.set_ListIndex(0);
  fraAddNew.set_Visible(true);
  // Both frames cover the same area, so this one has to be brought to the front.
  fraAddNew.ZOrder(0);
}

void frmNetworkConfiguration::cmdAddNetworkNow_Click() {
  const int32_t n = cboAddNetworkNumber.ListIndex();
  const int32_t p = cboAddCOMPort.ListIndex();
  if (n < 0 || p < 0) return;
  // The numbers come from the item data: with networks 1 and 2 bound, entry 0 stands for network
  // 3. The new network starts at 56000 and its rate can be changed from its line.
  ports_.AssignNetworkPort(cboAddNetworkNumber.ItemData(n), cboAddCOMPort.ItemData(p),
                           kAddedNetworkRate);
  fraAddNew.set_Visible(false);
  RebuildLists();
}

void frmNetworkConfiguration::cmdDelete_Click() {
  const int32_t network = SelectedNetwork();
  if (network < 0) return;
  // The tables change at once; the rebuild then drops the line and makes the network available for
  // adding again.
  DeleteNetwork(ports_, network);
  RebuildLists();
}

void frmNetworkConfiguration::cmdDone_Click() {
  // While the adding frame is up, Done only puts it away and adds nothing; the next press saves
  // and closes.
  if (fraAddNew.Visible()) {
    fraAddNew.set_Visible(false);
    return;
  }
  host_.Save();
  Unload();
}

// Neither this step nor Form_Unload sets cancel, so neither holds the form open.
void frmNetworkConfiguration::Form_QueryUnload(int16_t& cancel, int16_t unload_mode) {
  (void)cancel;
  (void)unload_mode;
  WaitKeysReleased(true);
}

void frmNetworkConfiguration::Form_Unload(int16_t& cancel) {
  (void)cancel;
  // Stopped first, so that no further tick works on the lists of a closing form.
  tmrManageFields.set_Enabled(false);
  // The lights that are on keep their heartbeat once the dialog is gone.
  if (heartbeat_ && heartbeat_was_on_) heartbeat_->set_Enabled(true);
}

}  // namespace vavoviruv
