/*
 * Lets the user pick an adapter and a rate for each network and hands the picks over to be stored
 * and started. Loading stops the servers, lists the adapters, then fills one row per network from
 * the stored assignment. Done reads the rows back in network order and closes the form only if
 * saving succeeded. Element 0 of each control array is a hidden pattern that gives the other rows
 * their place and size, so network n is element n.
 */
#include "vavoviruv/transport_forms/frm_ftdi_nets.h"

#include <QWidget>

#include "platform/base/velkin_error.h"
#include "platform/forms/dialog_service.h"
#include "vavoviruv/common/mod_error_handler.h"

namespace vavoviruv {

using namespace velkin::forms;
using velkin::transport::AdapterAssignmentFile;
using velkin::transport::kNetworkCount;

namespace {
constexpr int32_t kRowHeight = 315;  // one list height
constexpr int32_t kFirstRowTop = 300;
constexpr int32_t kColumnStep = 4000;
// The 32 networks fill two columns; the last row starts at 300 + 15 * 315 = 5025 and ends at 5340,
// above the DMX note at 5520.
constexpr int32_t kRowsPerColumn = 16;

// Selecting the first entry shows the stored value, so a row the user does not touch keeps it.
void Fill(ComboBox& list, const std::vector<std::string>& entries) {
  list.Clear();
  for (const std::string& e : entries) list.AddItem(e);
  if (list.ListCount() > 0) list.set_ListIndex(0);
}
}  // namespace

// The DMX label takes the frame's widget during construction, so fraAdapters must stay declared
// before it.
frmFTDINets::frmFTDINets(velkin::ftdi::AdapterBackend& backend, NetworkProcesses& processes,
                         std::filesystem::path file, Form* main_window)
    : fraAdapters(widget(), "Attached Adapters"),
      lblNetwork([this] { return std::make_unique<Label>(fraAdapters.widget()); }),
      cboAdapter([this] { return std::make_unique<ComboBox>(fraAdapters.widget()); }),
      cboBaudRate([this] { return std::make_unique<ComboBox>(fraAdapters.widget()); }),
      lblDmx(fraAdapters.widget(), "Net 32: DMX Universe"),
      cmdDone(widget(), "Done"),
      backend_(backend),
      processes_(processes),
      file_(std::move(file)),
      main_window_(main_window) {
  set_Caption("Serial Network Configuration");
  set_BorderStyle(vbFixedDialog);
  set_ShowInTaskbar(false);
  Move(0, 0, 8400, 6720);
  set_StartUpPosition(vbStartUpOwner);
  fraAdapters.Move(120, 120, 8160, 5880);
  lblNetwork.AddDesignElement(0).Move(180, kFirstRowTop + 45, 780, 255);
  cboAdapter.AddDesignElement(0).Move(960, kFirstRowTop, 1620, 315);
  cboBaudRate.AddDesignElement(0).Move(2640, kFirstRowTop, 1260, 315);
  lblNetwork(0).set_Visible(false);
  cboAdapter(0).set_Visible(false);
  cboBaudRate(0).set_Visible(false);
  lblDmx.Move(5880, 5520, 2160, 255);
  cmdDone.Move(6960, 6150, 1320, 420);
  cmdDone.Click.Connect([this] { cmdDone_Click(); });
  set_EscapeCloses(true);  // as the close box: nothing written, no server started
}

void frmFTDINets::Form_Load() {
  if (main_window_) widget()->setWindowIcon(main_window_->widget()->windowIcon());
  processes_.StopServersQuickly();

  std::vector<velkin::ftdi::AdapterInfo> attached;
  // A failed listing counts as no adapters attached; the rows then still offer their stored serial
  // and the empty entry.
  if (backend_.List(&attached) != velkin::ftdi::Status::kOk) attached.clear();
  const std::vector<std::string> offered = OfferedAdapters(attached);

  // A missing file stays missing until Done: it means the USB engine, an empty one would not.
  std::vector<uint8_t> bytes;
  // A file that cannot be loaded is logged and leaves the bytes empty, so the dialog still opens.
  try {
    bytes = AdapterAssignmentFile::Load(file_).value_or(std::vector<uint8_t>{});
  } catch (const velkin::VelkinError& e) {
    modErrorHandler::AppendLog("\r\n" + e.description() + "\r\n");
  }

  for (int32_t n = 1; n <= kNetworkCount; ++n) {
    // Rows that exist from an earlier load are used again, and are only placed and filled anew.
    if (!lblNetwork.Exists(n)) {
      lblNetwork.Load(n);
      cboAdapter.Load(n);
      cboBaudRate.Load(n);
    }
    // Network 18 gives column 1 and row 1, so its label moves by 4000 and 315 from the pattern, to
    // 4180, 660.
    const int32_t column = (n - 1) / kRowsPerColumn;
    const int32_t row = (n - 1) % kRowsPerColumn;
    const int32_t dx = column * kColumnStep, dy = row * kRowHeight;
    lblNetwork(n).Move(lblNetwork(0).Left() + dx, lblNetwork(0).Top() + dy, lblNetwork(0).Width(),
                       lblNetwork(0).Height());
    cboAdapter(n).Move(cboAdapter(0).Left() + dx, cboAdapter(0).Top() + dy, cboAdapter(0).Width(),
                       cboAdapter(0).Height());
    cboBaudRate(n).Move(cboBaudRate(0).Left() + dx, cboBaudRate(0).Top() + dy,
                        cboBaudRate(0).Width(), cboBaudRate(0).Height());
    lblNetwork(n).set_Caption("Net " + std::to_string(n) + ": ");
    const AdapterRowLists lists = RowLists(AdapterAssignmentFile::Network(bytes, n), offered);
    Fill(cboAdapter(n), lists.adapters);
    Fill(cboBaudRate(n), lists.rates);
    lblNetwork(n).set_Visible(true);
    cboAdapter(n).set_Visible(true);
    cboBaudRate(n).set_Visible(true);
  }
}

void frmFTDINets::cmdDone_Click() {
  std::array<AdapterChoice, 32> choices;
  for (int32_t n = 1; n <= kNetworkCount; ++n) {
    // Network n goes to index n - 1, so network 32 takes the last of the 32 places.
    choices[static_cast<size_t>(n - 1)] = {cboAdapter(n).Text(), cboBaudRate(n).Text()};
  }
  try {
    ApplyAdapterChoices(file_, AssignmentsFromChoices(choices), processes_);
  } catch (const velkin::VelkinError& e) {
    MsgBox("The network assignments could not be saved: " + e.description(), vbExclamation,
           "Serial Network Configuration");
    // Staying open keeps the choices on screen, so Done can be pressed again.
    return;
  }
  Unload();
}

}  // namespace vavoviruv
