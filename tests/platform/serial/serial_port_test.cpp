/*
 * Runs a serial port against a pseudo-terminal, so written bytes and pending input can be checked
 * without hardware, and then checks how COM numbers become device paths. The test holds one end
 * through the Pty object while the port opens the other by its path. The path tests pass registry
 * text in directly, or write a mapping under a fresh config folder for the lookup that takes only
 * a port number.
 */
#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include "platform/registry/registry_file.h"
#include "platform/serial/com_device.h"
#include "platform/serial/serial_port.h"
#include "tests/support/pty.h"
#include "tests/support/temp_home.h"

namespace {

using velkin::serial::ComDevicePath;
using velkin::serial::DeviceExists;
using velkin::serial::SerialPort;
using velkin::test::Pty;

TEST(SerialPort, OpensRawAtAnyRateAndWritesExactBytes) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  SerialPort port;
  // 56000 has no classic Bxxx constant: only termios2 can set it.
  ASSERT_TRUE(port.Open(pty.path(), 56000));
  EXPECT_EQ(port.DeviceRate(), 56000);
  // Raw: a 0x0A is not turned into CR LF, a 0xFF and NULs pass.
  const std::vector<uint8_t> bytes = {0x00, 0xFF, 0x81, 0x0A, 0x56, 0x00};
  ASSERT_TRUE(port.Write(bytes));
  EXPECT_EQ(pty.Read(), bytes);
}

TEST(SerialPort, DiscardsUnreadInputBeforeEachWrite) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  SerialPort port;
  ASSERT_TRUE(port.Open(pty.path(), 19200));
  pty.Type("noise from the controllers");
  // Gives the typed bytes time to reach the port's input queue; the first count must be above
  // zero, or the zero after the write would prove nothing.
  usleep(20000);
  int pending = -1;
  ASSERT_EQ(ioctl(port.fd(), FIONREAD, &pending), 0);
  EXPECT_GT(pending, 0);
  const std::vector<uint8_t> ping = {0x00};
  ASSERT_TRUE(port.Write(ping));
  ASSERT_EQ(ioctl(port.fd(), FIONREAD, &pending), 0);
  EXPECT_EQ(pending, 0);
}

TEST(SerialPort, IsExclusiveAndFailsCleanly) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  SerialPort first;
  ASSERT_TRUE(first.Open(pty.path(), 56000));
  SerialPort second;
  EXPECT_FALSE(second.Open(pty.path(), 56000));
  EXPECT_FALSE(second.IsOpen());
  // Held by another program, the port still exists.
  EXPECT_TRUE(DeviceExists(pty.path()));
  first.Close();
  // The object whose Open failed can be used again, and Close by the first holder is enough to
  // free the device.
  EXPECT_TRUE(second.Open(pty.path(), 56000));

  SerialPort none;
  EXPECT_FALSE(none.Open("/dev/velkin-no-such-port", 56000));
  EXPECT_FALSE(none.Open("/dev/null", 56000));  // not a terminal
  EXPECT_FALSE(none.Open(pty.path(), 0));
  // No Open has succeeded on this object, so Write has to report failure.
  EXPECT_FALSE(none.Write(std::vector<uint8_t>{1, 2}));
}

TEST(DeviceExists, OnlyTerminalDevices) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  EXPECT_TRUE(DeviceExists(pty.path()));
  EXPECT_FALSE(DeviceExists("/dev/null"));
  EXPECT_FALSE(DeviceExists("/dev/velkin-no-such-port"));
  EXPECT_FALSE(DeviceExists(""));
}

TEST(ComDevicePath, RegistryValuePerPortElseTheNumberedSerialDevice) {
  const auto registry = velkin::registry::RegistryFile::FromText(
      "[HKEY_CURRENT_USER\\Software\\Velkin\\SerialPorts]\n"
      "\"COM3\"=\"/dev/ttyUSB0\"\n"
      "\"com4\"=\"ttyUSB1\"\n");
  EXPECT_EQ(ComDevicePath(3, registry), "/dev/ttyUSB0");
  // Without an entry the number drops by one, as Linux counts these devices from zero: COM1 is
  // ttyS0.
  EXPECT_EQ(ComDevicePath(1, registry), "/dev/ttyS0");
  // Relative names are not taken: they would depend on the current folder.
  EXPECT_EQ(ComDevicePath(4, registry), "/dev/ttyS3");
  // Port numbers start at 1; zero and below give an empty path, which DeviceExists refuses.
  EXPECT_EQ(ComDevicePath(0, registry), "");
  EXPECT_EQ(ComDevicePath(-2, registry), "");
}

TEST(ComDevicePath, ReadsTheUsersRegistryFile) {
  const auto config = velkin::test::FreshDir("config");
  velkin::test::MapComPorts(config, {{7, "/dev/pts/99"}});
  EXPECT_EQ(ComDevicePath(7), "/dev/pts/99");
  EXPECT_EQ(ComDevicePath(8), "/dev/ttyS7");
}

}  // namespace
