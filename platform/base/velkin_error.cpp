#include "platform/base/velkin_error.h"

#include <utility>

namespace velkin {

VelkinError::VelkinError(int32_t number, std::string source, std::string description)
    : std::runtime_error(description + " (" + std::to_string(number) + ", " + source + ")"),
      number_(number),
      source_(std::move(source)),
      description_(std::move(description)) {}

}  // namespace velkin
