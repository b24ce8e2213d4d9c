#include <QCoreApplication>
#include <string>
#include <vector>

#include "platform/app/app_paths.h"
#include "platform/ftdi/adapter_backend.h"
#include "platform/process/stop_signal.h"
#include "platform/timing/monotonic_clock.h"
#include "servers/lor_server/protocol.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const std::vector<std::string> args(argv + 1, argv + argc);
  auto backend = velkin::ftdi::MakeAdapterBackend();
  velkin::timing::SteadyClock clock;
  velkin::lor_server::Protocol::Environment env;
  env.backend = backend.get();
  env.clock = &clock;
  env.folder = velkin::app::ProgramFolder();
  env.pump = [] { QCoreApplication::processEvents(); };
  velkin::lor_server::Protocol server(env);
  // Ctrl+C or a system stop ends the server the way a stop record does, so the adapter is
  // closed and its database row says stopped, but sets the circuits it drove off first: a
  // service manager signals the player and its servers at once, and the player's offs would
  // find no server. The loop's pump delivers it.
  velkin::process::StopSignal stop([&server] { server.RequestDarkStop(); });
  return server.Main(args);
}
