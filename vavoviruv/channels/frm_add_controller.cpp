/*
 * Lets the user pick a type, a network and a free device, then hands the three to CreateController
 * and closes. A click on the network or type list refills the device list through ListFreeDevices,
 * which also decides whether Create is enabled. Form_Load fills types and networks first, because
 * the device list depends on the selected network.
 */
#include "vavoviruv/channels/frm_add_controller.h"

#include "data_model/file.h"
#include "vavoviruv/channels/channel_text.h"
#include "vavoviruv/channels/frm_channel_options.h"

namespace vavoviruv::channels {

using namespace velkin::forms;

frmAddController::frmAddController(EditorState& state, ChannelConfigHost& host)
    : fraController(widget(), "New Controller Information"),
      lblDeviceType(fraController.widget(), "Device Type:"),
      cboDeviceType(fraController.widget()),
      lblNetwork(fraController.widget(), "Network:"),
      cboNetwork(fraController.widget()),
      lblDevice(fraController.widget(), "Device:"),
      cboDevice(fraController.widget()),
      cmdCreate(widget(), "Create"),
      s_(state),
      host_(host) {
  set_Caption("Add Controller");
  set_BorderStyle(vbFixedDialog);
  set_ShowInTaskbar(false);
  Move(0, 0, 5220, 2580);
  fraController.Move(120, 60, 4980, 1800);
  lblDeviceType.Move(180, 360, 1200, 255);
  cboDeviceType.Move(1440, 300, 3360, 315);
  lblNetwork.Move(180, 810, 1200, 255);
  cboNetwork.Move(1440, 750, 1200, 315);
  lblDevice.Move(180, 1260, 1200, 255);
  cboDevice.Move(1440, 1200, 1200, 315);
  cmdCreate.Move(3720, 1980, 1380, 420);
  cboNetwork.Click.Connect([this] { ListFreeDevices(); });
  cboDeviceType.Click.Connect([this] { ListFreeDevices(); });
  cmdCreate.Click.Connect([this] { cmdCreate_Click(); });
}

void frmAddController::Form_Load() {
  CentreOnScreen();
  cboDeviceType.Clear();
  for (const auto& t : kControllerTypes) AddListItem(cboDeviceType, t.text, t.type, false);
  FillNetworks(cboNetwork, 1);  // its Click lists the devices
  cboDeviceType.set_ListIndex(0);
  ListFreeDevices();
}

void frmAddController::ListFreeDevices() {
  cboDevice.Clear();
  // With no network selected the list stays empty, which also disables Create.
  const int32_t network = SelectedValue(cboNetwork);
  if (network != kNone) {
    for (const int32_t d : FreeDevices(*host_.CurrentFile().Channels(), network)) {
      AddListItem(cboDevice, HexDevice(d), d, false);
    }
  }
  // The items are added unselected, so the first free device is picked here; an empty list has no
  // row 0 to select.
  if (cboDevice.ListIndex() < 0 && cboDevice.ListCount() > 0) cboDevice.set_ListIndex(0);
  cmdCreate.set_Enabled(cboDevice.ListCount() > 0);
}

void frmAddController::cmdCreate_Click() {
  const int32_t network = SelectedValue(cboNetwork), device = SelectedValue(cboDevice),
                type = SelectedValue(cboDeviceType);
  // Without this check, kNone from one of the lists would go into CreateController as a number.
  if (network == kNone || device == kNone || type == kNone) return;
  CreateController(s_, host_, network, device, type);
  Unload();
}

// The next options dialog then starts from the pointer's row.
void frmAddController::Form_Unload(int16_t&) { s_.ChannelOptionsIndex = 0; }

}  // namespace vavoviruv::channels
