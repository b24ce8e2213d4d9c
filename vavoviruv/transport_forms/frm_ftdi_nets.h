#pragma once

// "Serial Network Configuration" for the USB engine: an attached adapter and a data rate for each
// network 1..32 (32 is the DMX universe). Opening stops the output servers; Done stores the
// choices in "ftdinets.dat" and starts the servers again.

#include <filesystem>

#include "platform/forms/combo_box.h"
#include "platform/forms/command_button.h"
#include "platform/forms/control_array.h"
#include "platform/forms/form.h"
#include "platform/forms/frame.h"
#include "platform/forms/label.h"
#include "vavoviruv/transport_forms/adapter_networks.h"

namespace vavoviruv {

class frmFTDINets : public velkin::forms::Form {
 public:
  frmFTDINets(velkin::ftdi::AdapterBackend& backend, NetworkProcesses& processes,
              std::filesystem::path file, velkin::forms::Form* main_window = nullptr);

  velkin::forms::Frame fraAdapters;
  velkin::forms::ControlArray<velkin::forms::Label> lblNetwork;
  velkin::forms::ControlArray<velkin::forms::ComboBox> cboAdapter;
  velkin::forms::ControlArray<velkin::forms::ComboBox> cboBaudRate;
  velkin::forms::Label lblDmx;
  velkin::forms::CommandButton cmdDone;

  void cmdDone_Click();

 protected:
  void Form_Load() override;

 private:
  velkin::ftdi::AdapterBackend& backend_;
  NetworkProcesses& processes_;
  std::filesystem::path file_;
  velkin::forms::Form* main_window_;
};

}  // namespace vavoviruv
