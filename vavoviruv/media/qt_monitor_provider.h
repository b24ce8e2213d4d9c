#pragma once

// The monitors as Qt sees them (X11 required for placing windows on a chosen screen).

#include "vavoviruv/media/monitors.h"

namespace MMonitors {

class QtMonitorProvider final : public MonitorProvider {
 public:
  std::vector<ScreenInfo> Screens() override;
};

// Qt's provider for the program's list; call once the application object exists.
void UseQtScreens();

}  // namespace MMonitors
