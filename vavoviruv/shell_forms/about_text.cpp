/*
 * Joins version numbers into one line of text, either from given values or from the program's own
 * compile-time version macros.
 */
#include "vavoviruv/shell_forms/about_text.h"

namespace vavoviruv {

std::string VersionLine(int32_t major, int32_t minor, int32_t build) {
  return "Version " + std::to_string(major) + "." + std::to_string(minor) + " Build " +
         std::to_string(build);
}

std::string ProgramVersionLine() {
  return VersionLine(VELKIN_VERSION_MAJOR, VELKIN_VERSION_MINOR, VELKIN_VERSION_PATCH);
}

}  // namespace vavoviruv
