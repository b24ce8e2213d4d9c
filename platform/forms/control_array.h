#pragma once

// A control array: elements by index, loaded and unloaded at run time. Elements placed at design
// time cannot be unloaded; an element loaded at run time takes the position, size and look of
// the lowest-index element and starts hidden, as in VB.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <type_traits>

#include "platform/base/velkin_error.h"
#include "platform/forms/control.h"
#include "platform/object/event.h"

namespace velkin::forms {

template <typename T>
class ControlArray {
 public:
  using Factory = std::function<std::unique_ptr<T>()>;

  explicit ControlArray(Factory factory) : factory_(std::move(factory)) {}

  // An element that exists from the start (index 0 usually, the template).
  T& AddDesignElement(int32_t index) {
    if (Exists(index)) throw VelkinError(360, "Load", "Object already loaded");
    T& e = Create(index);
    design_[index] = true;
    return e;
  }

  // Error 360 when the index is loaded already.
  T& Load(int32_t index) {
    if (Exists(index)) throw VelkinError(360, "Load", "Object already loaded");
    T* model = elements_.empty() ? nullptr : elements_.begin()->second.get();
    T& e = Create(index);
    if constexpr (std::is_base_of_v<Control, T>) {
      if (model) e.CopyPropertiesFrom(*model);
      e.set_Visible(false);
    }
    return e;
  }

  // Error 340 for an index that is not loaded, 362 for a design-time element.
  void Unload(int32_t index) {
    auto it = elements_.find(index);
    if (it == elements_.end()) {
      throw VelkinError(340, "Unload", "Control array element does not exist");
    }
    if (design_.count(index)) {
      throw VelkinError(362, "Unload", "Can't unload controls created at design time");
    }
    Unloading.Raise(index, *it->second);
    elements_.erase(it);
  }

  bool Exists(int32_t index) const { return elements_.count(index) != 0; }

  // Error 340 for an index that is not loaded.
  T& operator()(int32_t index) const {
    auto it = elements_.find(index);
    if (it == elements_.end()) {
      throw VelkinError(340, "ControlArray", "Control array element does not exist");
    }
    return *it->second;
  }

  int32_t Count() const { return static_cast<int32_t>(elements_.size()); }
  // Error 340 when empty, as for a missing element.
  int32_t LBound() const { return First()->first; }
  int32_t UBound() const { return std::prev(elements_.end())->first; }

  template <typename F>
  void ForEach(F&& f) const {
    for (const auto& [index, e] : elements_) f(index, *e);
  }

  // Raised for every new element so the owner can connect its index-based handlers.
  object::Event<int32_t, T&> Loaded;
  object::Event<int32_t, T&> Unloading;

 private:
  typename std::map<int32_t, std::unique_ptr<T>>::const_iterator First() const {
    if (elements_.empty())
      throw VelkinError(340, "ControlArray", "Control array element does not exist");
    return elements_.begin();
  }

  T& Create(int32_t index) {
    if (index < 0 || index > 32767) {
      throw VelkinError(err::kSubscriptOutOfRange, "ControlArray", "Subscript out of range");
    }
    auto e = factory_();
    T& ref = *e;
    elements_[index] = std::move(e);
    Loaded.Raise(index, ref);
    return ref;
  }

  Factory factory_;
  std::map<int32_t, std::unique_ptr<T>> elements_;
  std::map<int32_t, bool> design_;
};

}  // namespace velkin::forms
