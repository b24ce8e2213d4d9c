#pragma once

// A trace step for the length of a scope: pushed on entry, popped on every way out.

#include <string_view>

#include "vavoviruv/common/mod_error_handler.h"

namespace vavoviruv::grid {

class TraceScope {
 public:
  explicit TraceScope(std::string_view step) noexcept {
    modErrorHandler::TraceEnter();
    modErrorHandler::TraceStep(step);
  }
  ~TraceScope() { modErrorHandler::TraceLeave(); }
  TraceScope(const TraceScope&) = delete;
  TraceScope& operator=(const TraceScope&) = delete;
};

}  // namespace vavoviruv::grid
