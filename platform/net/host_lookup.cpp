/*
 * Runs a blocking name lookup on a detached thread and brings the result back through an eventfd.
 * The thread stores the result in the shared state, then writes the eventfd; the watcher wakes
 * Finished, which copies the result and calls the callback.
 */
#include "platform/net/host_lookup.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <mutex>
#include <thread>

#include "platform/net/ipv4.h"
#include "platform/net/socket_watcher.h"

namespace velkin::net {

// Shared with the lookup thread; the last owner closes the eventfd.
struct HostLookup::State {
  std::mutex mutex;
  uint32_t addr = 0;
  int32_t error = 0;
  int efd = -1;
  ~State() {
    if (efd >= 0) ::close(efd);
  }
};

HostLookup::HostLookup() = default;

HostLookup::~HostLookup() { Cancel(); }

bool HostLookup::Start(const std::string& name, Done done) {
  Cancel();
  auto state = std::make_shared<State>();
  state->efd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (state->efd < 0) return false;
  try {
    std::thread([state, name] {
      int32_t error = 0;
      const auto addr = FirstIPv4OfName(name, &error);
      {
        // The result is stored before the eventfd is written, so Finished never wakes to an
        // unfilled state.
        std::lock_guard lock(state->mutex);
        state->addr = addr.value_or(0);
        state->error = addr ? 0 : (error ? error : 11001);
      }
      const uint64_t one = 1;
      [[maybe_unused]] const ssize_t n = ::write(state->efd, &one, sizeof one);
    }).detach();
  } catch (const std::system_error&) {
    return false;
  }
  state_ = state;
  done_ = std::move(done);
  watcher_ = std::make_unique<SocketWatcher>(
      state->efd, [this] { Finished(); }, nullptr);
  return true;
}

void HostLookup::Cancel() {
  // The watcher goes first, because dropping the state may close the eventfd it watches.
  watcher_.reset();
  state_.reset();
  done_ = nullptr;
}

void HostLookup::Finished() {
  if (!state_) return;
  uint32_t addr = 0;
  int32_t error = 0;
  {
    std::lock_guard lock(state_->mutex);
    addr = state_->addr;
    error = state_->error;
  }
  // Cancel clears done_, so the callback is moved out beforehand; calling it last lets it start
  // another lookup.
  Done done = std::move(done_);
  Cancel();
  if (done) done(addr, error);
}

}  // namespace velkin::net
