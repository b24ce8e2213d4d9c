#pragma once

#include "platform/object/event.h"

namespace velkin::test {

// Counts how often a collection raised Refresh.
class RefreshCounter {
 public:
  explicit RefreshCounter(velkin::object::Event<>& event) {
    event.Connect([this] { ++count_; });
  }
  int Take() {
    const int n = count_;
    count_ = 0;
    return n;
  }

 private:
  int count_ = 0;
};

}  // namespace velkin::test
