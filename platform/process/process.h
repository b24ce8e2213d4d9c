#pragma once

// Program start and wait. Programs start from an argument list through posix_spawn, never through
// a shell, so no character of an argument can change what runs. The child gets the caller's
// environment and current folder, and none of the caller's descriptors beyond 0, 1 and 2.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace velkin::process {

// Starts argv[0] with the arguments argv. A name without '/' is looked up in PATH. Returns the
// process id, or -1 when the program cannot be started (missing, not executable, empty argv).
pid_t Spawn(const std::vector<std::string>& argv);

// Waits without limit for a child started by Spawn. The exit code; 128 + the signal number for
// a child ended by a signal (as shells report it); -1 when there is no such child.
int32_t Wait(pid_t pid);

// Spawn and Wait in one; -1 when the program cannot be started.
int32_t ExecAndWait(const std::vector<std::string>& argv);

// The suite's own programs: `program` relative to the install folder, or absolute, must resolve
// inside the install folder; otherwise nothing runs and the result is -1.
int32_t ExecInstalledAndWait(const std::filesystem::path& program,
                             const std::vector<std::string>& args);

// Starts a program without waiting for it; a background thread reaps it so it never lingers as
// a zombie. True when it started.
bool StartDetached(const std::vector<std::string>& argv);

// Opens a web address with the desktop's opener (xdg-open), the address passed as its one
// argument. Only http and https addresses are handed on; anything else gives false.
bool OpenUrl(std::string_view url, const std::string& opener = "xdg-open");

}  // namespace velkin::process
