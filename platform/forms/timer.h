#pragma once

// A timer: Interval in milliseconds and Enabled; Tick runs on the UI thread, also inside nested
// loops (modal forms, pop-up menus, DoEvents). A tick that falls due while the timer's own handler
// is still running (because it pumps messages) is dropped, so the handler never re-enters itself.
// Enabling a timer that is already enabled does not restart its countdown; changing Interval of
// an enabled timer does. Interval 0 never ticks.

#include <QTimer>
#include <cstdint>
#include <memory>

#include "platform/object/event.h"

namespace velkin::forms {

class Timer {
 public:
  explicit Timer(int32_t interval_ms = 0, bool enabled = false);
  ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  int32_t Interval() const { return interval_; }
  void set_Interval(int32_t ms);
  bool Enabled() const { return enabled_; }
  void set_Enabled(bool enabled);

  // True while the handler runs.
  bool Running() const { return running_; }

  object::Event<> Tick;

 private:
  void Arm();
  void Fire();

  QTimer* timer_;  // deleted later when the handler deletes its own timer
  int32_t interval_;
  bool enabled_;
  bool running_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace velkin::forms
