#include <QCoreApplication>
#include <csignal>
#include <string>
#include <vector>

#include "platform/app/app_paths.h"
#include "platform/ftdi/adapter_backend.h"
#include "servers/lor_server/clock.h"
#include "servers/lor_server/protocol.h"

namespace {

volatile std::sig_atomic_t g_stop_signal = 0;

void OnStopSignal(int) { g_stop_signal = 1; }

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // Ctrl+C or a system stop ends the server the way a stop record does, so the adapter is
  // closed and its database row says stopped.
  std::signal(SIGINT, OnStopSignal);
  std::signal(SIGTERM, OnStopSignal);

  const std::vector<std::string> args(argv + 1, argv + argc);
  auto backend = velkin::ftdi::MakeAdapterBackend();
  velkin::lor_server::SteadyClock clock;
  velkin::lor_server::Protocol* running = nullptr;
  velkin::lor_server::Protocol::Environment env;
  env.backend = backend.get();
  env.clock = &clock;
  env.folder = velkin::app::ProgramFolder();
  env.pump = [&running] {
    QCoreApplication::processEvents();
    if (g_stop_signal && running) running->RequestStop();
  };
  velkin::lor_server::Protocol server(env);
  running = &server;
  return server.Main(args);
}
