/*
 * Carries a stop signal from the signal handler to the Qt event loop. The handler sets a flag and
 * writes the signal number into a pipe; a socket notifier then calls Drain, which empties the pipe
 * and runs the stop action. Pipe and flags are globals because a handler gets no object pointer,
 * so one instance at a time owns them.
 */
#include "platform/process/stop_signal.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace velkin::process {

namespace {

constexpr int kSignals[3] = {SIGTERM, SIGINT, SIGHUP};

int g_pipe[2] = {-1, -1};
std::atomic<bool> g_installed{false};
std::atomic<bool> g_arrived{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set in the signal handler");

// Only async-signal-safe calls here: one byte naming the signal. A full pipe already holds a
// request, so a failed write loses nothing.
void OnSignal(int signal_number) {
  // The write can change errno while the interrupted code is about to read its own.
  const int saved = errno;
  g_arrived.store(true, std::memory_order_relaxed);
  const char byte = static_cast<char>(signal_number);
  [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

StopSignal::StopSignal(std::function<void()> on_stop) : on_stop_(std::move(on_stop)) {
  if (g_installed.exchange(true)) {
    throw std::logic_error("Only one stop-signal handler can be installed at a time");
  }
  g_arrived = false;
  // Non-blocking, so the handler cannot hang on a full pipe and the loop in Drain ends once the
  // pipe is empty.
  if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    // The destructor does not run after a throwing constructor, so the claim is given back here.
    g_installed = false;
    throw std::system_error(errno, std::generic_category(), "Cannot make the stop-signal pipe");
  }
  notifier_ = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { Drain(); });
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;  // reads and writes in progress carry on
  for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &sa, &previous_[i]);
}

StopSignal::~StopSignal() {
  // The old handlers return before the pipe closes, or a signal could write to a closed
  // descriptor.
  for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &previous_[i], nullptr);
  notifier_.reset();
  ::close(g_pipe[0]);
  ::close(g_pipe[1]);
  g_pipe[0] = g_pipe[1] = -1;
  g_arrived = false;
  g_installed = false;
}

bool StopSignal::Arrived() { return g_arrived.load(std::memory_order_relaxed); }

const char* StopSignal::Name(int signal_number) {
  switch (signal_number) {
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    case SIGINT:
      return "SIGINT";
    default:
      return "a stop signal";
  }
}

void StopSignal::Drain() {
  char bytes[16];
  int first = 0;
  ssize_t n;
  while ((n = ::read(g_pipe[0], bytes, sizeof bytes)) > 0) {
    if (first == 0) first = static_cast<unsigned char>(bytes[0]);
  }
  if (first == 0 || received_ != 0) return;
  // Set before the call: if the action pumps events and Drain runs again, the action is not
  // repeated.
  received_ = first;
  if (on_stop_) on_stop_();
}

}  // namespace velkin::process
