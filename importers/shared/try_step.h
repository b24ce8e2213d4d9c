#pragma once

#include <exception>

namespace velkin::importers {

// Runs one step of an import that skips a failing step and goes on: true when the step ran to
// its end. Whatever the step had assigned before it failed stays assigned.
template <typename Step>
bool TryStep(Step&& step) noexcept {
  try {
    step();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace velkin::importers
