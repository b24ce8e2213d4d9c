#pragma once

// Looks a host name up off the event-loop thread and reports the first IPv4 address back on it,
// so a connect by name never freezes the program.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace velkin::net {

class SocketWatcher;

class HostLookup {
 public:
  // addr is valid when wsa_error is 0.
  using Done = std::function<void(uint32_t addr, int32_t wsa_error)>;

  HostLookup();
  ~HostLookup();
  HostLookup(const HostLookup&) = delete;
  HostLookup& operator=(const HostLookup&) = delete;

  // Starts a lookup (cancelling a running one); false when it could not be started.
  bool Start(const std::string& name, Done done);
  void Cancel();
  bool running() const { return state_ != nullptr; }

 private:
  struct State;
  void Finished();

  std::shared_ptr<State> state_;
  std::unique_ptr<SocketWatcher> watcher_;
  Done done_;
};

}  // namespace velkin::net
