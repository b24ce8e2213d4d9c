#pragma once

// The editor's start-up steps that need no window: the engine flag, the first-run flag, the
// version caption, the effect swatches and the hardware-utility path.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/gdi/surface.h"

namespace modMain {

// -1 (adapters through the output servers) unless "ftdinets.dat" in `folder` holds another
// 16-bit little-endian value in its first two bytes. A file shorter than two bytes keeps -1.
int16_t ReadEngineFlag(const std::filesystem::path& folder);

// "Version: M.m Revision r".
std::string VersionCaption(int32_t major, int32_t minor, int32_t revision);
// The program's own version line.
std::string ProgramVersionCaption();

// The five effect swatches, white on black, 500 x 20 pixels each. `rnd` gives numbers in [0, 1)
// for the random swatches' run lengths; a run length H and a step counter N are shared by both
// loops, and each random swatch leaves out one step after every run of H + 1 drawn steps.
struct Swatches {
  velkin::gdi::Surface& twinkle;
  velkin::gdi::Surface& shimmer;
  velkin::gdi::Surface& solid;
  velkin::gdi::Surface& random_shimmer;
  velkin::gdi::Surface& random_twinkle;
};
void PaintSwatches(const Swatches& s, const std::function<double()>& rnd);

// The hardware utility's path from the settings' App Paths key, kept only when it is an
// absolute path to an executable file; anything else counts as not installed.
std::string HardwareUtilityPath();
bool UsableProgramPath(const std::string& path);

}  // namespace modMain

namespace modFirstRun {

inline constexpr char kFlagFile[] = "ocxconfig.dat";

// When "ocxconfig.dat" in `folder` holds a negative first field, runs the post-install steps
// (none on this system: plug-ins load from the program's folder, nothing needs registering) and
// rewrites the file as "0" and a line break. True when the flag was set and cleared.
bool FirstRunSetup(const std::filesystem::path& folder);

}  // namespace modFirstRun
