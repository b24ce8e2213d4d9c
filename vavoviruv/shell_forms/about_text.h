#pragma once

// The about box's texts: the version line and the ownership notice.

#include <cstdint>
#include <string>

namespace vavoviruv {

inline constexpr char kOwnershipNotice[] =
    "Copyright (C) the Velkin developers. Made for light-show hobbyists.";

// "Version M.m Build r".
std::string VersionLine(int32_t major, int32_t minor, int32_t build);
// The line of this build: the project version's major, minor and patch.
std::string ProgramVersionLine();

}  // namespace vavoviruv
