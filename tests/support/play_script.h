#pragma once

// Steps a test takes during a run of the player, timed from the moment the run plays rather
// than from the click: preparing a run (opening the media, compiling the lights) can take
// seconds on a busy machine, and a step timed from the click then lands before the run began.

#include <QTimer>
#include <chrono>
#include <functional>
#include <utility>
#include <vector>

namespace velkin::test {

class PlayScript {
 public:
  using Clock = std::chrono::steady_clock;

  // `playing` tells whether the run has begun playing; it is asked every few milliseconds from
  // inside the message pump the run spins.
  explicit PlayScript(std::function<bool()> playing) : playing_(std::move(playing)) {
    poll_.setInterval(5);
    QObject::connect(&poll_, &QTimer::timeout, [this] {
      if (!playing_()) return;
      poll_.stop();
      started_ = Clock::now();
      // Precise: Qt makes a timer of 2 s or more coarse, and a coarse one may fire 5% early.
      for (auto& [ms, step] : steps_) {
        QTimer::singleShot(ms, Qt::PreciseTimer, &poll_, std::move(step));
      }
    });
    poll_.start();
  }

  // Takes `step` `ms` after the run began playing.
  void At(int ms, std::function<void()> step) { steps_.emplace_back(ms, std::move(step)); }

  bool started() const { return started_ != Clock::time_point{}; }
  // How long since the run began playing; zero while it has not.
  Clock::duration SinceStart() const {
    return started() ? Clock::now() - started_ : Clock::duration::zero();
  }

 private:
  std::function<bool()> playing_;
  std::vector<std::pair<int, std::function<void()>>> steps_;
  QTimer poll_;  // also the context of the steps: none runs after the script is gone
  Clock::time_point started_{};
};

}  // namespace velkin::test
