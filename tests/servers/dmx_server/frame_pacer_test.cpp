/*
 * Checks the arithmetic that decides when the next DMX frame starts and how long a timer may sleep
 * before it. Start sets the first deadline, each Advance takes the moment a frame really started
 * and moves the deadline on, and TimerWait reads the current deadline without a real clock.
 */
#include "servers/dmx_server/frame_pacer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using velkin::dmx_server::FramePacer;

struct PacerCase {
  const char* name;
  std::vector<microseconds> starts;  // when each frame was started
  std::vector<microseconds> dues;    // the deadline after each frame
};

TEST(FramePacer, DeadlinesFollowTheGridWithoutDriftOrBursts) {
  const std::vector<PacerCase> cases = {
      {"slightly late ticks do not drift",
       {microseconds(0), microseconds(30900), microseconds(60900), microseconds(90200)},
       {milliseconds(30), milliseconds(60), milliseconds(90), milliseconds(120)}},
      {"a late frame is not cut short by the next break",
       {microseconds(0), microseconds(38000), microseconds(62000)},
       {milliseconds(30), milliseconds(62), milliseconds(92)}},
      {"after a stall the grid restarts instead of catching up",
       {microseconds(0), microseconds(500000), microseconds(524000)},
       {milliseconds(30), milliseconds(524), milliseconds(554)}},
  };
  for (const auto& c : cases) {
    // Each expected deadline is the later of the previous deadline plus 30 ms and the real start
    // plus 24 ms. A start at 38 ms gives max(60, 62) = 62, and the next one max(92, 86) = 92.
    FramePacer pacer(milliseconds(30), milliseconds(24));
    pacer.Start(microseconds(0));
    EXPECT_EQ(pacer.due(), microseconds(0)) << c.name;
    for (size_t i = 0; i < c.starts.size(); ++i) {
      pacer.Advance(c.starts[i]);
      EXPECT_EQ(pacer.due(), c.dues[i]) << c.name << ", frame " << i;
    }
  }
}

TEST(FramePacer, TimerLeavesTheLastMillisecondToTheClock) {
  FramePacer pacer(milliseconds(30), milliseconds(24));
  pacer.Start(microseconds(0));
  pacer.Advance(microseconds(0));  // next frame due at 30 ms
  const struct {
    microseconds now;
    milliseconds wait;
  } cases[] = {
      {microseconds(0), milliseconds(29)},    {microseconds(500), milliseconds(28)},
      {microseconds(28200), milliseconds(0)}, {microseconds(29500), milliseconds(0)},
      {microseconds(45000), milliseconds(0)},
  };
  // The time left less 1 ms, rounded down and not below zero: at 500 us, 29.5 ms remain, so the
  // wait is 28 ms.
  for (const auto& c : cases) EXPECT_EQ(pacer.TimerWait(c.now), c.wait) << c.now.count();
}

}  // namespace
