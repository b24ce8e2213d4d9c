#pragma once

// How long threads waited for a core, from the kernel's scheduler counters: a test that checks
// timing allows for what a busy machine held back, and nothing more.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace velkin::test {

// The run-queue wait of one thread, in ns, from its "schedstat" file; 0 when it cannot be read.
inline int64_t RunQueueWaitNs(const std::filesystem::path& schedstat) {
  std::ifstream in(schedstat);
  int64_t on_cpu = 0, waited = 0;
  return in >> on_cpu >> waited ? waited : 0;
}

// The run-queue wait of every thread a process has now, in ns.
inline int64_t ProcessRunQueueWaitNs(pid_t pid) {
  int64_t sum = 0;
  std::error_code ec;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
    sum += RunQueueWaitNs(task.path() / "schedstat");
  }
  return sum;
}

}  // namespace velkin::test
