#include "platform/net/socket_watcher.h"

#include <QPointer>
#include <QSocketNotifier>

#include <algorithm>
#include <vector>

namespace velkin::net {
namespace {

// The notifiers whose activation is running on this thread (nested through message pumping),
// and those retired from inside their own activation, to be deleted at the next safe point.
// Deleting any other notifier at once is safe. A deferred delete is no choice here: the run
// loops pump from inside a handler, where Qt never reaches deferred deletes, so every retired
// notifier would stay, and each pump would walk the growing queue of their deletes.
thread_local std::vector<QSocketNotifier*> active;
thread_local std::vector<QPointer<QSocketNotifier>> retired;
thread_local int live = 0;

class Notifier : public QSocketNotifier {
 public:
  Notifier(int fd, Type type) : QSocketNotifier(fd, type) { ++live; }
  ~Notifier() override { --live; }
};

bool Active(const QSocketNotifier* n) {
  return std::find(active.begin(), active.end(), n) != active.end();
}

// Deletes the retired notifiers whose activation has returned, except `running`, whose own
// activation is still on the way out.
void Sweep(const QSocketNotifier* running = nullptr) {
  std::erase_if(retired, [running](const QPointer<QSocketNotifier>& n) {
    if (!n) return true;
    if (n.data() == running || Active(n.data())) return false;
    delete n.data();
    return true;
  });
}

QSocketNotifier* MakeNotifier(int fd, QSocketNotifier::Type type, std::function<void()> fn) {
  Sweep();
  auto* n = new Notifier(fd, type);
  // The callback is owned by the connection, which Qt keeps alive while it runs, so the watcher
  // may be destroyed from inside it.
  auto shared = std::make_shared<std::function<void()>>(std::move(fn));
  QObject::connect(n, &QSocketNotifier::activated, n, [n, shared] {
    active.push_back(n);
    try {
      (*shared)();
    } catch (...) {
      active.pop_back();
      throw;
    }
    active.pop_back();
    Sweep(n);
  });
  return n;
}

void Retire(QSocketNotifier* n) {
  if (!n) return;
  n->setEnabled(false);
  QObject::disconnect(n, nullptr, nullptr, nullptr);
  if (!Active(n)) {
    delete n;
    Sweep();
    return;
  }
  // Inside its own activation: deleted at the next safe point, or by the event loop when the
  // program gets back to it (the pointer then clears itself).
  n->deleteLater();
  retired.emplace_back(n);
}

}  // namespace

int SocketWatcher::LiveNotifiers() { return live; }

SocketWatcher::SocketWatcher(int fd, std::function<void()> on_read,
                             std::function<void()> on_write) {
  if (on_read) read_ = MakeNotifier(fd, QSocketNotifier::Read, std::move(on_read));
  if (on_write) {
    write_ = MakeNotifier(fd, QSocketNotifier::Write, std::move(on_write));
    write_->setEnabled(false);
  }
}

SocketWatcher::~SocketWatcher() {
  Retire(read_);
  Retire(write_);
}

void SocketWatcher::SetReadEnabled(bool on) {
  if (read_) read_->setEnabled(on);
}

void SocketWatcher::SetWriteEnabled(bool on) {
  if (write_) write_->setEnabled(on);
}

}  // namespace velkin::net
