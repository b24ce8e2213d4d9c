// VelkinDMXHack <serial number>: sends the latest DMX frame received on UDP port 15005 to the DMX
// adapter with that serial number every 30 ms, until a 28-byte stop datagram arrives.

#include <QCoreApplication>
#include <chrono>
#include <iostream>
#include <string>

#include "platform/ftdi/adapter_backend.h"
#include "platform/process/stop_signal.h"
#include "platform/timing/monotonic_clock.h"
#include "servers/dmx_server/frm_main.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::string command_line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) command_line += ' ';
    command_line += argv[i];
  }

  auto backend = velkin::ftdi::MakeAdapterBackend();
  // Break, mark-after-break and the last stretch before a frame are spun, not slept.
  velkin::timing::SteadyClock clock(std::chrono::milliseconds(2));
  velkin::dmx_server::frmMain form(command_line, *backend, clock, std::cerr);
  form.Ended.Connect([](int code) { QCoreApplication::exit(code); });

  // A termination signal shuts down like the window's button did, so the adapter is closed,
  // but with the universe dark.
  velkin::process::StopSignal stop([&form] { form.ShutDownDark(); });

  form.Show();
  return app.exec();
}
