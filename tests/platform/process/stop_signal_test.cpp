#include "platform/process/stop_signal.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <csignal>
#include <stdexcept>

namespace {

using velkin::process::StopSignal;

// Pumps the event loop until the stop action ran or a generous number of rounds passed.
void PumpUntil(const int& calls) {
  for (int i = 0; i < 1000 && calls == 0; ++i) QCoreApplication::processEvents();
}

TEST(StopSignal, EachStopSignalRunsTheActionOnceFromTheEventLoop) {
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
    int calls = 0;
    StopSignal stop([&] { ++calls; });
    ASSERT_EQ(std::raise(sig), 0);
    EXPECT_EQ(calls, 0) << sig << ": not from inside the handler";
    PumpUntil(calls);
    EXPECT_EQ(calls, 1) << sig;
    EXPECT_EQ(stop.received(), sig);
    // A second request (impatient Ctrl+C, or SIGTERM after SIGHUP) is the same request.
    ASSERT_EQ(std::raise(SIGTERM), 0);
    for (int i = 0; i < 50; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1) << sig;
    EXPECT_EQ(stop.received(), sig);
  }
}

int g_previous_calls = 0;
void PreviousHandler(int) { ++g_previous_calls; }

TEST(StopSignal, PutsBackThePreviousHandlersAndAllowsOnlyOneAtATime) {
  struct sigaction saved = {};
  struct sigaction sa = {};
  sa.sa_handler = PreviousHandler;
  sigemptyset(&sa.sa_mask);
  ASSERT_EQ(sigaction(SIGHUP, &sa, &saved), 0);
  {
    StopSignal stop([] {});
    EXPECT_THROW(StopSignal([] {}), std::logic_error);
  }
  g_previous_calls = 0;
  ASSERT_EQ(std::raise(SIGHUP), 0);
  EXPECT_EQ(g_previous_calls, 1);
  {
    int calls = 0;
    StopSignal again([&] { ++calls; });  // the first one's removal freed the slot
    ASSERT_EQ(std::raise(SIGHUP), 0);
    PumpUntil(calls);
    EXPECT_EQ(calls, 1);
  }
  sigaction(SIGHUP, &saved, nullptr);
}

}  // namespace
