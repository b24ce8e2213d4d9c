#pragma once

// Moving a channel's events and drawings to another address.

#include <cstdint>

#include "data_model/file.h"

namespace vavoviruv::channels {

struct Address {
  int32_t network = 0;
  int32_t device = 0;
  int32_t channel = 0;
  bool operator==(const Address&) const = default;
};

// Gives the events and drawings of `from` the address `to`. Events already at `to` (left by a
// removed channel) stay, except where a moved event has the same sample: the moved one wins.
void MoveChannelData(VelkinData3::File& file, const Address& from, const Address& to);

}  // namespace vavoviruv::channels
