#pragma once

// Delivers a socket's readiness on the thread's Qt event loop (level-triggered: a readable
// socket keeps notifying until drained). Safe to destroy from inside one of its own callbacks.
// Its notifiers are deleted with it or, when it is destroyed inside one of its callbacks, at the
// thread's next socket callback, watcher or destruction: never left for an event loop that a
// program playing inside a handler does not get back to.

#include <functional>
#include <memory>

class QSocketNotifier;

namespace velkin::net {

class SocketWatcher {
 public:
  SocketWatcher(int fd, std::function<void()> on_read, std::function<void()> on_write);
  ~SocketWatcher();
  SocketWatcher(const SocketWatcher&) = delete;
  SocketWatcher& operator=(const SocketWatcher&) = delete;

  // The notifiers of this thread not yet deleted.
  static int LiveNotifiers();

  void SetReadEnabled(bool on);
  void SetWriteEnabled(bool on);

 private:
  QSocketNotifier* read_ = nullptr;
  QSocketNotifier* write_ = nullptr;
};

}  // namespace velkin::net
