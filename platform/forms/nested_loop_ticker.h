#pragma once

// Keeps a long loop's work going while a window's own loop runs inside the long loop's pump: a
// modal dialog or message box the user opens from a DoEvents of that loop would otherwise hold
// the loop (and whatever it drives) until the window closes.

#include <functional>
#include <memory>

class QTimer;

namespace velkin::forms {

class NestedLoopTicker {
 public:
  // `pass` runs about every `interval_ms` while an event loop deeper than the one running now
  // is on the stack, never re-entrantly.
  explicit NestedLoopTicker(std::function<void()> pass, int interval_ms = 1);
  ~NestedLoopTicker();
  NestedLoopTicker(const NestedLoopTicker&) = delete;
  NestedLoopTicker& operator=(const NestedLoopTicker&) = delete;

 private:
  void Tick();

  std::function<void()> pass_;
  std::unique_ptr<QTimer> timer_;
  int base_level_ = 0;
  bool busy_ = false;
};

}  // namespace velkin::forms
