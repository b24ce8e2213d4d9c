/*
 * Tests the serial port class and its indexed array against a pseudo-terminal in place of a real
 * device. The settings and array tests need no device. The port tests share a fixture that maps
 * port numbers to paths, then open a port, write to it and read the bytes back at the other end.
 * Failure to open shows in PortOpen and CommID, whereas bad settings and bad indexes throw
 * VelkinError.
 */
#include <gtest/gtest.h>

#include "platform/base/velkin_error.h"
#include "tests/support/pty.h"
#include "tests/support/temp_home.h"
#include "transport/mm_comm.h"
#include "transport/mm_comm_array.h"

namespace {

using velkin::VelkinError;
using velkin::transport::MMComm;
using velkin::transport::MMCommArray;
using velkin::test::Pty;

TEST(MMComm, SettingsTakeTheRateAndAlwaysRead8N1) {
  struct Case {
    const char* written;
    int32_t rate;  // 0: refused, the rate stays
  };
  // Just the rate is taken from the text: parity, data bits and stop bits may be given or left
  // out, and they read back as N,8,1. "9600,E,7,2" becomes "9600,N,8,1".
  const Case cases[] = {
      {"115200,N,8,1", 115200}, {"9600,E,7,2", 9600}, {"19200", 19200}, {" 56000 ,N,8,1", 56000},
      {"", 0},                  {"fast,N,8,1", 0},    {"-9600,N,8,1", 0}, {"96x0,N,8,1", 0},
  };
  for (const Case& c : cases) {
    MMComm comm;
    // A rate other than the default 56000, so a refused setting that fell back to the default
    // would be noticed.
    comm.SetSettings("38400,N,8,1");
    if (c.rate == 0) {
      EXPECT_THROW(comm.SetSettings(c.written), VelkinError) << c.written;
      EXPECT_EQ(comm.Settings(), "38400,N,8,1") << c.written;
    } else {
      comm.SetSettings(c.written);
      EXPECT_EQ(comm.DataRate(), c.rate) << c.written;
      EXPECT_EQ(comm.Settings(), std::to_string(c.rate) + ",N,8,1") << c.written;
    }
  }
  EXPECT_EQ(MMComm().Settings(), "56000,N,8,1");
}

// Port 3 leads to the pseudo-terminal and port 9 to a device that does not exist. A failed ASSERT
// in SetUp keeps the test body from running.
class MMCommOnPty : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.ok());
    velkin::test::MapComPorts(velkin::test::FreshDir("config"),
                              {{3, pty.path()}, {9, "/dev/velkin-no-such-port"}});
  }
  Pty pty;
};

TEST_F(MMCommOnPty, OpensTheMappedPortAndWritesOutputExactly) {
  MMComm comm;
  comm.SetCommPort(3);
  comm.SetSettings("19200,N,8,1");
  comm.SetPortOpen(true);
  ASSERT_TRUE(comm.PortOpen());
  EXPECT_GT(comm.CommID(), 0);
  // The length is passed because the data starts with a NUL, which would otherwise end the string
  // at once.
  comm.SetOutput(std::string("\x00\xFF\x81\x56\x00", 5));
  EXPECT_EQ(pty.Read(), (std::vector<uint8_t>{0x00, 0xFF, 0x81, 0x56, 0x00}));

  // Closed, Output writes nothing and raises nothing; CommID keeps its value.
  const int32_t id = comm.CommID();
  comm.SetPortOpen(false);
  comm.SetOutput(std::string("\x01\x02", 2));
  EXPECT_TRUE(pty.Read().empty());
  EXPECT_EQ(comm.CommID(), id);
}

TEST_F(MMCommOnPty, PortsThatCannotOpenStayClosed) {
  MMComm no_port;
  no_port.SetPortOpen(true);  // CommPort 0
  EXPECT_FALSE(no_port.PortOpen());
  // CommID tells the two failures apart: 0 when no port was chosen, -1 when the device could not
  // be opened.
  EXPECT_EQ(no_port.CommID(), 0);

  MMComm missing;
  missing.SetCommPort(9);
  missing.SetPortOpen(true);
  EXPECT_FALSE(missing.PortOpen());
  EXPECT_EQ(missing.CommID(), -1);
}

TEST_F(MMCommOnPty, ChangingCommPortClosesAnOpenPort) {
  MMComm comm;
  comm.SetCommPort(3);
  comm.SetPortOpen(true);
  ASSERT_TRUE(comm.PortOpen());
  // The new number is stored but not opened; the caller has to set PortOpen again.
  comm.SetCommPort(4);
  EXPECT_FALSE(comm.PortOpen());
  EXPECT_EQ(comm.CommPort(), 4);
  // The device is free again for another opener.
  MMComm other;
  other.SetCommPort(3);
  other.SetPortOpen(true);
  EXPECT_TRUE(other.PortOpen());
}

TEST(MMCommArray, LoadsAndUnloadsByIndexWithTheArrayErrors) {
  MMCommArray array;
  EXPECT_TRUE(array.Exists(0));
  EXPECT_EQ(array.UBound(), 0);
  array.Load(2);
  EXPECT_EQ(array.UBound(), 2);
  EXPECT_FALSE(array.Exists(1));
  struct Bad {
    std::function<void()> call;
    int32_t number;
  };
  // 360 is loading an index twice, 340 using or unloading one that is not loaded, 362 unloading
  // element 0, which exists from the start, and 9 an index out of range.
  const Bad bad[] = {
      {[&] { array.Load(2); }, 360},  {[&] { array(1); }, 340},   {[&] { array.Unload(1); }, 340},
      {[&] { array.Unload(0); }, 362}, {[&] { array.Load(33); }, 9}, {[&] { array.Load(-1); }, 9},
  };
  for (const Bad& b : bad) {
    try {
      b.call();
      // Records the failure without throwing, so the remaining cases still run.
      ADD_FAILURE() << "no error " << b.number;
    } catch (const VelkinError& e) {
      EXPECT_EQ(e.number(), b.number);
    }
  }
  array.Unload(2);
  EXPECT_FALSE(array.Exists(2));
}

}  // namespace
