/*
 * Follows adapter choices from the network dialog into the assignment file and on to the output
 * servers. A fake backend supplies the attached adapters, and a process recorder notes stops and
 * starts as text in place of real programs, so their order can be compared. The fixture opens the
 * dialog on a file in a new folder, while the later tests call the functions beneath it directly.
 * Assignments are counted from 0 and networks from 1, so index 31 is network 32, the one served by
 * the DMX program. The ramp rate box and the port check are tested on their own at the end.
 */
#include "vavoviruv/transport_forms/adapter_networks.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>

#include "platform/app/app_paths.h"
#include "tests/support/temp_home.h"
#include "tests/vavoviruv/shell_forms/shell_forms_test_support.h"
#include "vavoviruv/transport_forms/frm_d2xx_ramp.h"
#include "vavoviruv/transport_forms/frm_ftdi_nets.h"

namespace vavoviruv {
namespace {

namespace fs = std::filesystem;
using velkin::ftdi::AdapterInfo;
using velkin::ftdi::Status;
using velkin::transport::AdapterAssignment;

// Hands out the list and status that a test has set. The list is filled even when the status is a
// failure, so a dialog that ignored the status would show adapters and fail the test. Open finds
// no device, as the dialog has only to list them.
class FakeBackend : public velkin::ftdi::AdapterBackend {
 public:
  Status List(std::vector<AdapterInfo>* out) override {
    *out = attached;
    return status;
  }
  Status Open(const std::string&, std::unique_ptr<velkin::ftdi::Adapter>*) override {
    return Status::kDeviceNotFound;
  }
  std::vector<AdapterInfo> attached;
  Status status = Status::kOk;
};

// Records what the dialog stops and starts, in order.
class RecordingProcesses : public NetworkProcesses {
 public:
  void StopServersQuickly() override { log.push_back("stop quickly"); }
  void StopServers() override { log.push_back("stop and wait"); }
  // The attempt is logged before its outcome is known, so a failing program appears in the log
  // too. The brackets around each argument keep one with a blank in it from looking like two.
  bool Start(const ProgramStart& s) override {
    std::string line = "start " + s.program;
    for (const std::string& a : s.args) line += " [" + a + "]";
    log.push_back(line);
    return missing != s.program;
  }
  std::vector<std::string> log;
  std::string missing;
};

// Unsigned bytes, so that 0xFF compares as 255 and not as -1. A file that cannot be opened gives
// an empty vector, which the size checks then catch.
std::vector<uint8_t> Bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The range must lie within b, as nothing here checks it; callers assert the file size first.
std::string Text(const std::vector<uint8_t>& b, size_t from, size_t size) {
  return std::string(b.begin() + static_cast<long>(from),
                     b.begin() + static_cast<long>(from + size));
}

// Reads four bytes, lowest first: 00 E1 00 00 gives 0xE1 << 8 = 57600. The top byte is made
// unsigned before the shift, since 0x80 or more shifted by 24 does not fit a signed int.
int32_t I32(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 |
                              static_cast<uint32_t>(b[at + 3]) << 24);
}

std::vector<std::string> Entries(const velkin::forms::ComboBox& c) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < c.ListCount(); ++i) out.push_back(c.List(i));
  return out;
}

// Searches from the end, because a stored value stands at the top and may come again in the list
// proper: for 57600 in {57600, 115200, 57600, ...} the answer is 2, not 0. Returns -1 if the text
// is absent.
int32_t IndexOf(const velkin::forms::ComboBox& c, const std::string& text) {
  for (int32_t i = c.ListCount() - 1; i >= 0; --i) {
    if (c.List(i) == text) return i;
  }
  return -1;
}

// Of the four adapters two are unusable: one serial has a blank in it, and the other has 11
// characters where the file gives a serial 10 bytes.
class AdapterDialog : public ::testing::Test {
 protected:
  AdapterDialog() : dir_(velkin::test::FreshDir("ftdinets")), file_(dir_ / "ftdinets.dat") {
    backend_.attached = {{"FTA1B2C3", "USB-RS485"},
                         {"bad serial", "blank inside"},
                         {"ELEVENCHARS", "too long for the file"},
                         {"DMX00001", "DMX"}};
  }
  // Must stay ahead of file_, which is built from it; members are initialised in the order of
  // their declaration.
  fs::path dir_;
  fs::path file_;
  FakeBackend backend_;
  RecordingProcesses processes_;
};

// Adapters on networks 1 and 32 only: the whole file, byte by byte, and the servers started
// after the old ones have gone.
TEST_F(AdapterDialog, DoneWritesTheFileAndStartsServersAfterTheStopperHasEnded) {
  frmFTDINets form(backend_, processes_, file_);
  form.Show();
  EXPECT_FALSE(fs::exists(file_)) << "opening creates nothing";
  // The first blank is the stored assignment, here none, and the second is the choice of no
  // adapter.
  EXPECT_EQ(Entries(form.cboAdapter(1)), (std::vector<std::string>{"", "", "FTA1B2C3", "DMX00001"}))
      << "adapters whose serial cannot be stored or passed on are not offered";
  EXPECT_EQ(Entries(form.cboBaudRate(1)),
            (std::vector<std::string>{"115200", "57600", "56000", "19200"}));
  EXPECT_EQ(form.lblNetwork(17).Caption(), "Net 17: ");

  form.cboAdapter(1).set_ListIndex(IndexOf(form.cboAdapter(1), "FTA1B2C3"));
  form.cboBaudRate(1).set_ListIndex(IndexOf(form.cboBaudRate(1), "57600"));
  form.cboAdapter(32).set_ListIndex(IndexOf(form.cboAdapter(32), "DMX00001"));
  form.cmdDone.set_Value(true);
  EXPECT_FALSE(form.Loaded());

  const auto b = Bytes(file_);
  // The serial of network n starts at byte 10 * n - 1 and takes 10 bytes, padded with blanks: 9
  // for network 1, 319 for network 32. Its rate starts at 10 * n + 999, so the last one takes
  // bytes 1319 to 1322 and the file ends at 1323.
  ASSERT_EQ(b.size(), 1323u);
  EXPECT_EQ(b[0], 0xFF);
  EXPECT_EQ(b[1], 0xFF) << "a new file holds the USB engine, as a missing one means";
  EXPECT_EQ(Text(b, 9, 10), "FTA1B2C3  ");
  EXPECT_EQ(Text(b, 19, 300), std::string(300, ' '));
  EXPECT_EQ(Text(b, 319, 10), "DMX00001  ");
  for (int n = 1; n <= 32; ++n) EXPECT_EQ(I32(b, 10 * n + 999), n == 1 ? 57600 : 115200) << n;

  // The quick stop comes from opening the dialog, the waiting one from Done. Servers may start
  // only after the second, when the old ones have let go of their adapters. Network 32 gets the
  // serial alone, without network or rate.
  EXPECT_EQ(processes_.log,
            (std::vector<std::string>{
                "stop quickly", "stop and wait",
                "start VelkinSvrKestroLOR [-adapter] [FTA1B2C3] [-network] [1] [-baud] [57600]",
                "start VelkinDMXHack [DMX00001]"}));
}

TEST_F(AdapterDialog, OpeningAndClosingLeavesAMissingFileMissing) {
  frmFTDINets form(backend_, processes_, file_);
  form.Show();
  form.Unload();
  EXPECT_FALSE(fs::exists(file_));
  // The quick stop on opening is all that happens; leaving without Done starts no server.
  EXPECT_EQ(processes_.log, std::vector<std::string>{"stop quickly"});
}

TEST_F(AdapterDialog, AShortFileKeepsItsFirstBytes) {
  // The length is given because a plain literal would end at its first zero byte and write
  // nothing.
  std::ofstream(file_, std::ios::binary) << std::string("\0\0", 2);  // the COM engine
  frmFTDINets form(backend_, processes_, file_);
  form.Show();
  // The first and last network of both columns; fields beyond the end of the file read as no
  // adapter and 115200.
  for (int32_t n : {1, 16, 17, 32}) {
    EXPECT_EQ(form.cboAdapter(n).Text(), "") << n;
    EXPECT_EQ(form.cboBaudRate(n).Text(), "115200") << n;
  }
  form.cmdDone.set_Value(true);
  const auto b = Bytes(file_);
  ASSERT_EQ(b.size(), 1323u);
  EXPECT_EQ(b[0], 0);
  EXPECT_EQ(b[1], 0);
  // The two entries are the stops, on opening and on Done.
  EXPECT_EQ(processes_.log.size(), 2u) << "no adapter, no server";
}

TEST_F(AdapterDialog, StoredSerialAndRateComeFirst) {
  AdapterAssignments stored;
  // Networks 5 and 6. The first has an adapter that is not attached and must still be offered, or
  // Done would lose it; the second has a rate of 0, which is shown as 115200.
  stored[4] = {"OLD12345", 57600};
  stored[5] = {"FTA1B2C3", 0};
  velkin::transport::AdapterAssignmentFile::WriteAssignments(file_, stored);

  // The table copies backend_.attached before the loop overwrites it, so the third case still has
  // its four adapters after the second has emptied the list.
  struct Case {
    const char* what;
    std::vector<AdapterInfo> attached;
    Status status;
    std::vector<std::string> network5, network6;
  } cases[] = {
      {"adapters attached",
       backend_.attached,
       Status::kOk,
       {"OLD12345", "", "FTA1B2C3", "DMX00001"},
       {"FTA1B2C3", "", "FTA1B2C3", "DMX00001"}},
      {"none attached", {}, Status::kOk, {"OLD12345", ""}, {"FTA1B2C3", ""}},
      {"the listing fails",
       backend_.attached,
       Status::kIoError,
       {"OLD12345", ""},
       {"FTA1B2C3", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    backend_.attached = c.attached;
    backend_.status = c.status;
    frmFTDINets form(backend_, processes_, file_);
    form.Show();
    EXPECT_EQ(Entries(form.cboAdapter(5)), c.network5);
    EXPECT_EQ(Entries(form.cboAdapter(6)), c.network6);
    EXPECT_EQ(form.cboAdapter(5).ListIndex(), 0);
    EXPECT_EQ(Entries(form.cboBaudRate(5)),
              (std::vector<std::string>{"57600", "115200", "57600", "56000", "19200"}));
    EXPECT_EQ(form.cboBaudRate(5).Text(), "57600");
    EXPECT_EQ(form.cboBaudRate(6).Text(), "115200");
    form.Unload();
  }
}

TEST_F(AdapterDialog, RowsStandInTwoColumnsOfSixteen) {
  frmFTDINets form(backend_, processes_, file_);
  form.Show();
  EXPECT_FALSE(form.cboAdapter(0).Visible()) << "the template stays hidden";
  for (int32_t n = 1; n <= 16; ++n) {
    SCOPED_TRACE(n);
    EXPECT_TRUE(form.cboAdapter(n).Visible());
    // Rows are 315 twips apart, which is 21 whole pixels, so the tops can be compared exactly. The
    // column distance of 4000 twips is 266.67 pixels and needs the tolerance of one pixel.
    EXPECT_EQ(form.cboAdapter(n).Top(), form.cboAdapter(1).Top() + (n - 1) * 315);
    EXPECT_EQ(form.cboAdapter(n + 16).Top(), form.cboAdapter(n).Top());
    // 4000 twips to the right, to the nearest pixel.
    EXPECT_NEAR(form.cboAdapter(n + 16).Left(), form.cboAdapter(n).Left() + 4000, 15);
    EXPECT_NEAR(form.cboBaudRate(n + 16).Left(), form.cboBaudRate(n).Left() + 4000, 15);
    EXPECT_EQ(form.lblNetwork(n).Top() - form.cboAdapter(n).Top(),
              form.lblNetwork(1).Top() - form.cboAdapter(1).Top());
  }
  // Opened again, the rows are reused.
  form.Unload();
  form.Show();
  // Two blanks and the two usable adapters; adding to the old entries would give more.
  EXPECT_EQ(form.cboAdapter(32).ListCount(), 4) << "filled afresh, not added to";
  form.Unload();
}

TEST(ServerStarts, OneServerPerAssignedNetworkAtItsRate) {
  // Indexes 0, 30 and 31 are networks 1, 31 and 32. A rate of 0 becomes 115200, and the 57600 of
  // network 32 is not passed on.
  AdapterAssignments a;
  a[0] = {"AAAA0001", 0};
  a[30] = {"AAAA0031", 19200};
  a[31] = {"DMX00001", 57600};
  EXPECT_EQ(
      ServerStarts(a),
      (std::vector<ProgramStart>{
          {"VelkinSvrKestroLOR", {"-adapter", "AAAA0001", "-network", "1", "-baud", "115200"}},
          {"VelkinSvrKestroLOR", {"-adapter", "AAAA0031", "-network", "31", "-baud", "19200"}},
          {"VelkinDMXHack", {"DMX00001"}}}));
  EXPECT_TRUE(ServerStarts(AdapterAssignments{}).empty());
}

TEST(ServerStarts, AProgramThatCannotStartIsLoggedAndTheRestStillStart) {
  const fs::path file = velkin::test::FreshDir("apply") / "ftdinets.dat";
  AdapterAssignments a;
  a[1] = {"AAAA0002", 56000};
  a[31] = {"DMX00001", 0};
  RecordingProcesses processes;
  processes.missing = "VelkinSvrKestroLOR";
  // The returned list holds the starts that failed. The failing program comes first, so the DMX
  // start at the end of the log shows that the loop went on.
  const auto failed = ApplyAdapterChoices(file, a, processes);
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].program, "VelkinSvrKestroLOR");
  EXPECT_EQ(processes.log.back(), "start VelkinDMXHack [DMX00001]");
  EXPECT_TRUE(fs::exists(file));
  const std::string log = shell_forms_test::ReadAll(velkin::app::ProgramFolder() / "velkin.log");
  EXPECT_NE(log.find("The output server VelkinSvrKestroLOR could not be started."),
            std::string::npos);
}

TEST(AssignmentsFromChoices, TrimsSerialsAndReadsRates) {
  std::array<AdapterChoice, 32> choices;
  choices[0] = {" AB12 ", "57600"};
  // The explicit length keeps the zero byte in the string; it has to be trimmed like a blank.
  choices[1] = {std::string("CD\0", 3), "115200"};
  const auto a = AssignmentsFromChoices(choices);
  EXPECT_EQ(a[0].serial, "AB12");
  EXPECT_EQ(a[0].rate, 57600);
  EXPECT_EQ(a[1].serial, "CD");
  EXPECT_EQ(a[2].serial, "");
}

// Text that is no number, or one too large for 32 bits such as 99999999999, leaves the 88200 in
// place. Otherwise blanks around it are ignored, 12.5 is stored as 12, 1e3 is read as 1000, and a
// negative number is taken as it is.
TEST(RampRate, DoneStoresANumberAndKeepsTheOldValueForOtherText) {
  struct Case {
    const char* text;
    int32_t after;
  } cases[] = {{"44100", 44100}, {" 1000 ", 1000}, {"12.5", 12},           {"-5", -5},
               {"abc", 88200},   {"", 88200},      {"99999999999", 88200}, {"1e3", 1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    int32_t rate = kDefaultD2XXRampRate;
    frmD2XXRamp form(rate);
    form.Show();
    EXPECT_EQ(form.txtD2XXRampRate.Text(), "88200");
    form.txtD2XXRampRate.set_Text(c.text);
    form.cmdDone.set_Value(true);
    EXPECT_FALSE(form.Loaded());
    EXPECT_EQ(rate, c.after);
  }
}

TEST(PortsFree, ABoundPortIsNotFree) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = 0;  // any free port
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // Binding to port 0 lets the system pick one; getsockname then tells which, in network byte
  // order.
  socklen_t size = sizeof addr;
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size), 0);
  const int32_t port = ntohs(addr.sin_port);
  EXPECT_FALSE(PortsFree({port}));
  ::close(fd);
  // The same port must count as free once its socket is closed, which shows that the refusal came
  // from the binding.
  EXPECT_TRUE(PortsFree({port}));
}

}  // namespace
}  // namespace vavoviruv
