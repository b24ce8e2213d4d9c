/*
 * Feeds tests a chosen screen layout: Screens() returns a copy of the public `screens`, so later
 * edits show at the next call.
 */
#pragma once

#include <utility>
#include <vector>

#include "vavoviruv/media/monitors.h"

namespace MMonitors::test {

// A fixed set of screens.
struct FakeMonitors : MonitorProvider {
  explicit FakeMonitors(std::vector<ScreenInfo> s) : screens(std::move(s)) {}
  std::vector<ScreenInfo> Screens() override { return screens; }
  std::vector<ScreenInfo> screens;
};

}  // namespace MMonitors::test
