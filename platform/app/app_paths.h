#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace velkin::app {

// The program folder where settings, caches and temporary files live: $VELKIN_HOME when set,
// otherwise the folder of the running executable. Created on first use.
std::filesystem::path ProgramFolder();

// The folder the suite's executables are installed in ($VELKIN_BIN when set, for tests,
// otherwise the executable's folder). Programs started by the suite are looked up here.
std::filesystem::path InstallFolder();

// Plug-ins load from InstallFolder()/plugins only.
std::filesystem::path PluginFolder();

// The folder of the running executable.
std::filesystem::path ExecutableFolder();

// The user's music folder (XDG), falling back to ~/Music, then the home folder.
std::filesystem::path MusicFolder();

// The user's configuration folder for the suite ($XDG_CONFIG_HOME/velkin or ~/.config/velkin).
std::filesystem::path ConfigFolder();

// Sleeps on the monotonic clock.
void SleepMs(int32_t milliseconds);

// Milliseconds of a monotonic clock since an arbitrary start (timeGetTime's role).
uint32_t TickCountMs();

// Installed physical memory in bytes.
uint64_t PhysicalMemoryBytes();

// Physical memory the system can give without swapping (MemAvailable), in bytes; the free pages
// when the kernel does not report it.
uint64_t AvailablePhysicalMemoryBytes();

// A short description of the operating system, for logs.
std::string OsDescription();

// True when `candidate`, after resolving "..", links and relative parts, lies inside `folder`.
bool IsInsideFolder(const std::filesystem::path& candidate, const std::filesystem::path& folder);

}  // namespace velkin::app
