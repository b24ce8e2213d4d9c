/*
 * Checks how networks are tied to serial ports through a shared control array. An assignment gives
 * a network a control index, which it keeps from then on, and stores the rate under the port
 * number instead of the network. The ports object works on a control array it doesn't own, so the
 * tests that open a port or reload the array act on the same controls directly. Tests that need a
 * real device map a COM number to a pseudo-terminal first.
 */
#include <gtest/gtest.h>

#include "platform/base/velkin_error.h"
#include "tests/support/pty.h"
#include "tests/support/temp_home.h"
#include "vavoviruv/playback/com_ports.h"

namespace {

using modCOMPorts::ComPorts;
using velkin::VelkinError;
using velkin::transport::MMCommArray;

TEST(AssignNetworkPort, BindsNetworksToControlsAndRatesToPortNumbers) {
  MMCommArray controls;
  ComPorts ports(&controls);
  ports.AssignNetworkPort(3, 4, 19200);
  ports.AssignNetworkPort(5, 4, 57600);
  // Controls go by network, not by port: network 5 gets its own control 2 although port 4 is
  // already on control 1.
  EXPECT_EQ(ports.NetworkPortIndex(3), 1);
  EXPECT_EQ(ports.NetworkPortIndex(5), 2);
  // Networks on one port share its rate: the last assignment holds for both.
  EXPECT_EQ(ports.CommPortSpeed(4), 57600);
  EXPECT_EQ(ports.CommPort(1), 4);
  EXPECT_EQ(ports.CommPort(2), 4);

  ports.AssignNetworkPort(3, 7, 9600);  // reuses its control
  EXPECT_EQ(ports.NetworkPortIndex(3), 1);
  EXPECT_EQ(controls.UBound(), 2);
  EXPECT_EQ(ports.CommPort(1), 7);
  EXPECT_EQ(ports.CommPortSpeed(7), 9600);
  // Index 0 means the network has no control yet.
  EXPECT_EQ(ports.NetworkPortIndex(4), 0);
  EXPECT_TRUE(ports.PortControlExists(2));
  EXPECT_FALSE(ports.PortControlExists(3));
}

TEST(AssignNetworkPort, RefusesOutOfRangeValuesBeforeChangingAnything) {
  MMCommArray controls;
  ComPorts ports(&controls);
  ports.AssignNetworkPort(1, 3, 56000);
  struct Case {
    int32_t network, port;
  };
  // The last case names a network already bound, so a port stored before the range check would
  // show as control 1 moving from 3 to 99.
  for (const Case c : {Case{33, 3}, Case{-1, 3}, Case{2, 65}, Case{2, -1}, Case{1, 99}}) {
    try {
      ports.AssignNetworkPort(c.network, c.port, 1200);
      ADD_FAILURE() << c.network << " " << c.port;
    } catch (const VelkinError& e) {
      EXPECT_EQ(e.number(), 9);
    }
  }
  EXPECT_EQ(controls.UBound(), 1);  // no control loaded for network 2
  EXPECT_EQ(ports.NetworkPortIndex(2), 0);
  EXPECT_EQ(ports.CommPort(1), 3);  // network 1 kept its port
  EXPECT_EQ(ports.CommPortSpeed(3), 56000);
}

TEST(AssignNetworkPort, ReloadedWindowGetsTheControlBackUnderItsOldIndex) {
  auto controls = std::make_unique<MMCommArray>();
  ComPorts ports(controls.get());
  ports.AssignNetworkPort(1, 3, 56000);
  ports.AssignNetworkPort(3, 5, 56000);
  ASSERT_EQ(ports.NetworkPortIndex(3), 2);

  controls = std::make_unique<MMCommArray>();  // the window was loaded again: only element 0
  // The old array is already destroyed here, so the new pointer must be set before any other call
  // on ports.
  ports.SetControls(controls.get());
  EXPECT_FALSE(ports.PortControlExists(2));
  // Network 3 still remembers index 2, so that element is loaded again, though network 1 has not
  // been reassigned.
  ports.AssignNetworkPort(3, 6, 19200);
  EXPECT_TRUE(controls->Exists(2));
  EXPECT_EQ(ports.CommPort(2), 6);
}

TEST(AssignNetworkPort, ClosesAnOpenPort) {
  velkin::test::Pty pty;
  ASSERT_TRUE(pty.ok());
  velkin::test::MapComPorts(velkin::test::FreshDir("config"), {{3, pty.path()}});
  MMCommArray controls;
  ComPorts ports(&controls);
  ports.AssignNetworkPort(1, 3, 56000);
  controls(1).SetPortOpen(true);
  ASSERT_TRUE(controls(1).PortOpen());
  // Same port, only the rate differs, and the port still closes; whoever reassigns must open it
  // again.
  ports.AssignNetworkPort(1, 3, 19200);
  EXPECT_FALSE(controls(1).PortOpen());
}

TEST(IsComPortPresent, FollowsTheMappedDevice) {
  velkin::test::Pty pty;
  ASSERT_TRUE(pty.ok());
  velkin::test::MapComPorts(velkin::test::FreshDir("config"),
                            {{1, pty.path()}, {2, "/dev/velkin-no-such-port"}});
  EXPECT_TRUE(modSerEnum::IsComPortPresent(1));
  EXPECT_NE(modSerEnum::ComPortExists(1), 0);
  EXPECT_FALSE(modSerEnum::IsComPortPresent(2));
  EXPECT_EQ(modSerEnum::ComPortExists(2), 0);
  // Port 0 has no mapping and counts as absent.
  EXPECT_FALSE(modSerEnum::IsComPortPresent(0));
}

}  // namespace
