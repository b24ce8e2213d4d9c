#pragma once

// The one way a console program is asked to stop: SIGTERM, SIGINT and SIGHUP are written by the
// signal handler into a pipe, whose read end the Qt event loop watches, so the stop action runs
// on the loop's thread like any other event and may close adapters and write databases. Loops
// that pump events themselves (processEvents) get it at their next pump.

#include <csignal>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace velkin::process {

class StopSignal {
 public:
  // Installs the handlers. `on_stop` runs once, for the first signal; later ones are taken as
  // the same request. Needs a QCoreApplication. Throws std::logic_error when another StopSignal
  // is installed (the handlers are process-wide), std::system_error when no pipe can be made.
  explicit StopSignal(std::function<void()> on_stop);
  // Puts back the handlers that were there before.
  ~StopSignal();
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;

  // The first signal seen by the event loop, 0 while none has arrived.
  int received() const { return received_; }
  // Whether a stop signal has reached the process while a handler is installed: true from the
  // moment it arrives, before the event loop gets to `on_stop`, so a program busy elsewhere can
  // leave undone what a stopping program must not begin.
  static bool Arrived();
  // "SIGTERM", "SIGHUP" or "SIGINT", as the log names what stopped a program.
  static const char* Name(int signal_number);

 private:
  void Drain();

  std::function<void()> on_stop_;
  std::unique_ptr<QSocketNotifier> notifier_;
  struct sigaction previous_[3];
  int received_ = 0;
};

}  // namespace velkin::process
