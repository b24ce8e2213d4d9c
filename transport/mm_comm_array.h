#pragma once

// oSerialCOM: the main window's array of serial-port controls, indexes 0 to 32. Element 0 exists
// with the window; the others are loaded and unloaded by index at run time. Reaching an element
// that is not loaded fails with the control array's error 340, as the callers expect.

#include <cstdint>
#include <map>
#include <memory>

#include "platform/base/velkin_error.h"
#include "transport/mm_comm.h"

namespace velkin::transport {

class MMCommArray {
 public:
  static constexpr int32_t kLastIndex = 32;

  MMCommArray() { elements_[0] = std::make_unique<MMComm>(); }

  bool Exists(int32_t index) const { return elements_.count(index) != 0; }

  // Error 360 when already loaded, 9 for an index outside 0 to 32.
  MMComm& Load(int32_t index) {
    if (index < 0 || index > kLastIndex) {
      throw VelkinError(err::kSubscriptOutOfRange, "oSerialCOM", "Subscript out of range");
    }
    if (Exists(index)) throw VelkinError(360, "oSerialCOM", "Object already loaded");
    return *(elements_[index] = std::make_unique<MMComm>());
  }

  // Closes the element's port. Error 340 when not loaded; element 0 cannot be unloaded (362).
  void Unload(int32_t index) {
    if (index == 0) {
      throw VelkinError(362, "oSerialCOM", "Can't unload controls created at design time");
    }
    if (elements_.erase(index) == 0) {
      throw VelkinError(340, "oSerialCOM", "Control array element does not exist");
    }
  }

  MMComm& operator()(int32_t index) const {
    const auto it = elements_.find(index);
    if (it == elements_.end()) {
      throw VelkinError(340, "oSerialCOM", "Control array element does not exist");
    }
    return *it->second;
  }

  // The highest index in use.
  int32_t UBound() const { return elements_.rbegin()->first; }

  // Closes every port (the window's close does this for 0 to 32).
  void CloseAll() {
    for (auto& [index, element] : elements_) element->SetPortOpen(false);
  }

 private:
  std::map<int32_t, std::unique_ptr<MMComm>> elements_;
};

}  // namespace velkin::transport
