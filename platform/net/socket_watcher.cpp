#include "platform/net/socket_watcher.h"

#include <QSocketNotifier>

namespace velkin::net {
namespace {

QSocketNotifier* MakeNotifier(int fd, QSocketNotifier::Type type, std::function<void()> fn) {
  auto* n = new QSocketNotifier(fd, type);
  // The callback is owned by the connection, which Qt keeps alive while it runs, so the watcher
  // may be destroyed from inside it.
  auto shared = std::make_shared<std::function<void()>>(std::move(fn));
  QObject::connect(n, &QSocketNotifier::activated, n, [shared] { (*shared)(); });
  return n;
}

void Retire(QSocketNotifier* n) {
  if (!n) return;
  n->setEnabled(false);
  QObject::disconnect(n, nullptr, nullptr, nullptr);
  // Deferred: we may be inside this notifier's own activation.
  n->deleteLater();
}

}  // namespace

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
