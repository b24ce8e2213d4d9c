#pragma once

// Events of the object layer: handlers run synchronously, in the order they were connected, on
// the thread that raises the event. A handler may disconnect itself (or others) while running.

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace velkin::object {

template <typename... Args>
class Event {
 public:
  using Handler = std::function<void(Args...)>;
  using Id = uint64_t;

  Id Connect(Handler handler) {
    const Id id = ++last_id_;
    slots_->push_back({id, std::make_shared<Handler>(std::move(handler))});
    return id;
  }

  void Disconnect(Id id) {
    auto& s = *slots_;
    for (auto it = s.begin(); it != s.end(); ++it) {
      if (it->id == id) {
        s.erase(it);
        return;
      }
    }
  }

  void DisconnectAll() { slots_->clear(); }
  bool HasHandlers() const { return !slots_->empty(); }

  // Raises the event; handlers connected during the raise are not called this time.
  void Raise(Args... args) const {
    const auto snapshot = *slots_;
    const auto live = slots_;
    for (const auto& slot : snapshot) {
      bool still_connected = false;
      for (const auto& s : *live) still_connected = still_connected || s.id == slot.id;
      if (still_connected) (*slot.handler)(args...);
    }
  }

 private:
  struct Slot {
    Id id;
    std::shared_ptr<Handler> handler;
  };
  std::shared_ptr<std::vector<Slot>> slots_ = std::make_shared<std::vector<Slot>>();
  Id last_id_ = 0;
};

}  // namespace velkin::object
