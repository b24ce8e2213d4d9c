#pragma once

// Running a program and waiting for it; an argument list, never a command line for a shell.

#include <string>
#include <vector>

#include "platform/process/process.h"

namespace modExecProcess {

// The exit code, or -1 when the program cannot be started. The caller blocks meanwhile.
inline int32_t ExecAndWait(const std::vector<std::string>& argv) {
  return velkin::process::ExecAndWait(argv);
}

// The suite's own programs, which must lie inside the install folder (-1 otherwise).
inline int32_t ExecInstalledAndWait(const std::filesystem::path& program,
                                    const std::vector<std::string>& args) {
  return velkin::process::ExecInstalledAndWait(program, args);
}

}  // namespace modExecProcess
