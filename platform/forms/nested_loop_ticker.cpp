#include "platform/forms/nested_loop_ticker.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

namespace velkin::forms {

NestedLoopTicker::NestedLoopTicker(std::function<void()> pass, int interval_ms)
    : pass_(std::move(pass)) {
  if (!QCoreApplication::instance()) return;
  base_level_ = QThread::currentThread()->loopLevel();
  timer_ = std::make_unique<QTimer>();
  timer_->setInterval(interval_ms);
  QObject::connect(timer_.get(), &QTimer::timeout, [this] { Tick(); });
  timer_->start();
}

NestedLoopTicker::~NestedLoopTicker() = default;

void NestedLoopTicker::Tick() {
  // At the long loop's own level its pump runs the work itself.
  if (busy_ || QThread::currentThread()->loopLevel() <= base_level_) return;
  busy_ = true;
  try {
    pass_();
  } catch (...) {
    // The pass guards its own steps; nothing may leave through the window's loop.
  }
  busy_ = false;
}

}  // namespace velkin::forms
