/*
 * Runs the AdapterLister tool as a separate process against a folder of virtual adapters and
 * compares its exit code and exact output, first with the folder empty, then with three adapters
 * declared in it.
 */
#include <gtest/gtest.h>

#include "platform/ftdi/virtual_backend.h"
#include "tests/servers/tool_run.h"
#include "tests/support/temp_home.h"

namespace {

using velkin::test::RunTool;
using velkin::test::ToolRun;

TEST(AdapterLister, ListsVirtualAdaptersInOrderOrSaysNoneAreThere) {
  const auto dir = velkin::test::FreshDir("adapters");
  auto env = QProcessEnvironment::systemEnvironment();
  env.insert("VELKIN_VIRTUAL_ADAPTERS", QString::fromStdString(dir.string()));

  const ToolRun none = RunTool("AdapterLister", {}, env);
  EXPECT_EQ(none.exit_code, 1);
  EXPECT_EQ(none.out, "No Kestro USB-485 Adapters are connected.  Cannot start COM server.\n");

  // Declared out of order on purpose: the listing must follow the ids 1, 2, 3. The escape byte in
  // the third name must be printed as a question mark.
  velkin::ftdi::VirtualBackend::Declare(dir, "2", "EN0001", "DMX USB PRO");
  velkin::ftdi::VirtualBackend::Declare(dir, "1", "A6008XYZ", "Kestro USB-485");
  velkin::ftdi::VirtualBackend::Declare(dir, "3", "Z9", "Odd\x1b[31m name");
  const ToolRun two = RunTool("AdapterLister", {}, env);
  EXPECT_EQ(two.exit_code, 0);
  EXPECT_EQ(two.out,
            "Attached FTDI Adapters\n"
            "Kestro USB-485 (A6008XYZ)\n"
            "DMX USB PRO (EN0001)\n"
            "Odd?[31m name (Z9)\n");
}

}  // namespace
