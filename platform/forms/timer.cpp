/*
 * Runs a handler on a QTimer's timeouts: the constructor and the setters start it through Arm, and
 * Fire drops a timeout that arrives while the handler is running or the timer is disabled.
 */
#include "platform/forms/timer.h"

#include "platform/forms/error_sink.h"

namespace velkin::forms {

Timer::Timer(int32_t interval_ms, bool enabled)
    : timer_(new QTimer), interval_(interval_ms), enabled_(enabled) {
  timer_->setTimerType(Qt::PreciseTimer);
  QObject::connect(timer_, &QTimer::timeout, [this] { Fire(); });
  Arm();
}

Timer::~Timer() {
  *alive_ = false;
  timer_->stop();
  timer_->disconnect();
  // Inside its own handler the QTimer is still emitting timeout further up the stack, so its
  // deletion waits for the event loop.
  if (running_) {
    timer_->deleteLater();
  } else {
    delete timer_;
  }
}

void Timer::set_Interval(int32_t ms) {
  interval_ = ms;
  timer_->stop();
  Arm();
}

void Timer::set_Enabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  if (enabled) {
    Arm();
  } else {
    timer_->stop();
  }
}

void Timer::Arm() {
  if (enabled_ && interval_ > 0 && !timer_->isActive()) timer_->start(interval_);
}

void Timer::Fire() {
  if (running_ || !enabled_) return;
  running_ = true;
  // The handler may delete this timer (unloading its form); only touch members while alive.
  const auto alive = alive_;
  Guarded([this] { Tick.Raise(); });
  if (*alive) running_ = false;
}

}  // namespace velkin::forms
