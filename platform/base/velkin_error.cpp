/*
 * Builds the exception text once, at construction, so what() reads like "Overflow (6, CLng)" while
 * the accessors still give number, source and description separately.
 */
#include "platform/base/velkin_error.h"

#include <utility>

namespace velkin {

namespace {
std::string What(int32_t number, const std::string& source, const std::string& description) {
  std::string what = description;
  what.append(" (").append(std::to_string(number)).append(", ").append(source).append(")");
  return what;
}
}  // namespace

// The base is initialised first, so What reads both strings before they are moved into the
// members.
VelkinError::VelkinError(int32_t number, std::string source, std::string description)
    : std::runtime_error(What(number, source, description)),
      number_(number),
      source_(std::move(source)),
      description_(std::move(description)) {}

}  // namespace velkin
