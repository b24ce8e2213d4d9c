// VelkinDMXHack <serial number>: sends the latest DMX frame received on UDP port 15005 to the DMX
// adapter with that serial number every 30 ms, until a 28-byte stop datagram arrives.

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <iostream>
#include <string>

#include "platform/ftdi/adapter_backend.h"
#include "servers/dmx_server/frm_main.h"
#include "servers/dmx_server/monotonic_clock.h"

namespace {

int g_signal_pipe[2] = {-1, -1};

void OnSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(g_signal_pipe[1], &byte, 1);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::string command_line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) command_line += ' ';
    command_line += argv[i];
  }

  auto backend = velkin::ftdi::MakeAdapterBackend();
  velkin::dmx_server::MonotonicClock clock;
  velkin::dmx_server::frmMain form(command_line, *backend, clock, std::cerr);
  form.Ended.Connect([](int code) { QCoreApplication::exit(code); });

  // A termination signal shuts down like the window's button did, so the adapter is closed.
  std::unique_ptr<QSocketNotifier> signal_notifier;
  if (::pipe2(g_signal_pipe, O_CLOEXEC | O_NONBLOCK) == 0) {
    signal_notifier = std::make_unique<QSocketNotifier>(g_signal_pipe[0], QSocketNotifier::Read);
    QObject::connect(signal_notifier.get(), &QSocketNotifier::activated, [&form] {
      char buf[16];
      while (::read(g_signal_pipe[0], buf, sizeof buf) > 0) {
      }
      form.cmdShutdown_Click();
    });
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
  }

  form.Show();
  return app.exec();
}
