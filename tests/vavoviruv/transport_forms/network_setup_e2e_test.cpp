// The adapter set-up with the real stopper and servers on virtual adapters: Done starts servers
// that run at the chosen rate, opening again stops them, and a second Done starts them again
// without the stoppers' late records ending them.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <chrono>
#include <thread>

#include "platform/app/app_paths.h"
#include "platform/ftdi/adapter_record.h"
#include "platform/ftdi/virtual_backend.h"
#include "tests/servers/lor_server/lor_test_support.h"
#include "tests/support/service_ports.h"
#include "tests/support/temp_home.h"
#include "vavoviruv/transport_forms/frm_ftdi_nets.h"

namespace vavoviruv {
namespace {

namespace fs = std::filesystem;
using velkin::ftdi::ReadAdapterRecord;
using velkin::ftdi::RecordEntry;

const std::vector<uint8_t> kBeatBody = {0xFF, 0x81, 0x56};

bool Eventually(const std::function<bool()>& done, int bound_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(bound_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

std::vector<RecordEntry> Record(const fs::path& declaration) {
  return ReadAdapterRecord(fs::path(declaration).replace_extension(".record"));
}

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Writes after `from`, and whether any carries the heartbeat.
bool WritesSince(const std::vector<RecordEntry>& r, int64_t from, bool heartbeat) {
  for (const RecordEntry& e : r) {
    if (e.call != "Write" || e.monotonic_ns < from) continue;
    if (!heartbeat) return true;
    const auto& b = e.bytes;
    if (std::search(b.begin(), b.end(), kBeatBody.begin(), kBeatBody.end()) != b.end()) return true;
  }
  return false;
}

bool Closed(const fs::path& declaration) {
  const auto r = Record(declaration);
  return !r.empty() && r.back().call == "Close";
}

int32_t IndexOf(const velkin::forms::ComboBox& c, const std::string& text) {
  for (int32_t i = c.ListCount() - 1; i >= 0; --i) {
    if (c.List(i) == text) return i;
  }
  return -1;
}

TEST(NetworkSetupEndToEnd, DoneStartsServersThatKeepRunningAndOpeningStopsThem) {
  // The form runs the stopper, which ends every server of the machine.
  velkin::test::OwnedServers servers;
  if (!servers.Free()) GTEST_SKIP() << servers.Why();
  const fs::path home = velkin::app::ProgramFolder();
  const fs::path adapters = velkin::test::FreshDir("setup_adapters");
  setenv("VELKIN_VIRTUAL_ADAPTERS", adapters.c_str(), 1);
  using velkin::ftdi::VirtualBackend;
  const fs::path lor = VirtualBackend::Declare(adapters, "lor1", "VKLOR001", "Kestro USB-485");
  const fs::path dmx = VirtualBackend::Declare(adapters, "dmx", "VKDMX001", "DMX USB PRO");
  lor_test::MakeAdapterDatabase(home / "adapters.dat", {"VKLOR001"});
  const fs::path file = velkin::transport::AdapterAssignmentFile::DefaultPath();
  const auto backend = velkin::ftdi::MakeAdapterBackend();
  InstalledNetworkProcesses processes([] { QCoreApplication::processEvents(); });

  {
    frmFTDINets form(*backend, processes, file);
    form.Show();
    form.cboAdapter(1).set_ListIndex(IndexOf(form.cboAdapter(1), "VKLOR001"));
    form.cboBaudRate(1).set_ListIndex(IndexOf(form.cboBaudRate(1), "57600"));
    form.cboAdapter(32).set_ListIndex(IndexOf(form.cboAdapter(32), "VKDMX001"));
    form.cmdDone.set_Value(true);
  }
  const int64_t first_done = NowNs();
  EXPECT_TRUE(Eventually([&] { return WritesSince(Record(lor), first_done, true); }, 10000))
      << "the serial-network server sends heartbeats";
  EXPECT_TRUE(Eventually([&] { return WritesSince(Record(dmx), first_done, false); }, 10000))
      << "the DMX server sends frames";
  const auto lor_record = Record(lor);
  EXPECT_TRUE(std::any_of(lor_record.begin(), lor_record.end(), [](const RecordEntry& e) {
    return e.call == "SetBaudRate" && e.args == "57600";
  })) << "the server runs at the chosen rate";

  // Opening again stops both servers; a second Done starts both again.
  frmFTDINets form(*backend, processes, file);
  form.Show();
  EXPECT_TRUE(Eventually([&] { return Closed(lor) && Closed(dmx); }, 10000));
  EXPECT_EQ(form.cboAdapter(1).Text(), "VKLOR001");
  EXPECT_EQ(form.cboBaudRate(1).Text(), "57600");
  form.cmdDone.set_Value(true);

  // Well after every stopper's records have gone out, both still run and write.
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  const int64_t later = NowNs();
  EXPECT_FALSE(Closed(lor));
  EXPECT_FALSE(Closed(dmx));
  EXPECT_TRUE(Eventually([&] { return WritesSince(Record(lor), later, true); }, 5000));
  EXPECT_TRUE(Eventually([&] { return WritesSince(Record(dmx), later, false); }, 5000));

  // Leave nothing running.
  processes.StopServers();
  EXPECT_TRUE(Eventually([&] { return Closed(lor) && Closed(dmx); }, 10000));
  unsetenv("VELKIN_VIRTUAL_ADAPTERS");
}

}  // namespace
}  // namespace vavoviruv
