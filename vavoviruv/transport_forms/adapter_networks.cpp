/*
 * Turns the adapter and rate chosen for each network into stored assignments and running output
 * servers. OfferedAdapters and RowLists supply the choices, AssignmentsFromChoices tidies the
 * picked texts, and ServerStarts derives a start command for each network that has an adapter.
 * ApplyAdapterChoices then stops the old servers, writes the file and starts the new ones, in that
 * order. StopServersQuickly and StopServers share a count of running stoppers, so the second can
 * wait for those the first left behind.
 */
#include "vavoviruv/transport_forms/adapter_networks.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/process/process.h"
#include "vavoviruv/common/mod_error_handler.h"
#include "vavoviruv/playback/output_transport.h"
#include "vavoviruv/playback/program_launcher.h"
#include "vavoviruv/shell_forms/playback_settings.h"

namespace vavoviruv {

using velkin::transport::AdapterAssignment;
using velkin::transport::AdapterAssignmentFile;
using velkin::transport::kDmxNetwork;
using velkin::transport::kNetworkCount;

std::vector<std::string> OfferedAdapters(const std::vector<velkin::ftdi::AdapterInfo>& attached) {
  // The empty first entry lets a network be left without an adapter.
  std::vector<std::string> out{""};
  for (const auto& a : attached) {
    if (velkin::ftdi::IsValidSerial(a.serial) &&
        a.serial.size() <= AdapterAssignmentFile::kSerialField) {
      out.push_back(a.serial);
    }
  }
  return out;
}

AdapterRowLists RowLists(const AdapterAssignment& stored, const std::vector<std::string>& offered) {
  AdapterRowLists lists;
  // The stored serial leads even when that adapter is not attached, so the present assignment can
  // still be shown. If it is attached, it appears a second time among the offered ones.
  lists.adapters.push_back(stored.serial);
  lists.adapters.insert(lists.adapters.end(), offered.begin(), offered.end());
  if (stored.rate > 0) lists.rates.push_back(std::to_string(stored.rate));
  lists.rates.insert(lists.rates.end(), kAdapterRates.begin(), kAdapterRates.end());
  return lists;
}

AdapterAssignments AssignmentsFromChoices(const std::array<AdapterChoice, 32>& choices) {
  AdapterAssignments out;
  for (size_t i = 0; i < choices.size(); ++i) {
    std::string serial = choices[i].serial;
    // NULs go before the blanks are trimmed, so that blanks next to them are trimmed as well. "
    // AB  " then gives first = 2 and a length of 3 - 2 + 1 = 2. A text of blanks becomes empty,
    // which ServerStarts reads as no adapter.
    std::erase(serial, '\0');
    const size_t first = serial.find_first_not_of(' ');
    serial = first == std::string::npos
                 ? std::string()
                 : serial.substr(first, serial.find_last_not_of(' ') - first + 1);
    out[i].serial = serial;
    out[i].rate = LeadingNumber(choices[i].rate);
  }
  return out;
}

std::vector<ProgramStart> ServerStarts(const AdapterAssignments& assignments) {
  std::vector<ProgramStart> out;
  for (int n = 1; n <= kNetworkCount; ++n) {
    // Networks count from 1, the array from 0.
    const AdapterAssignment& a = assignments[static_cast<size_t>(n - 1)];
    if (a.serial.empty()) continue;
    if (n == kDmxNetwork) {
      out.push_back({modPlayback::kDmxServerProgram, {a.serial}});
    } else {
      out.push_back({modPlayback::kLorServerProgram,
                     {"-adapter", a.serial, "-network", std::to_string(n), "-baud",
                      std::to_string(a.EffectiveRate())}});
    }
  }
  return out;
}

bool ServerPortsFree() {
  std::vector<int32_t> ports;
  for (int n = 1; n < kDmxNetwork; ++n) ports.push_back(modPlayback::kFirstNetworkPort + n);
  ports.push_back(modPlayback::kDmxPort);
  return PortsFree(ports);
}

bool PortsFree(const std::vector<int32_t>& ports) {
  for (const int32_t port : ports) {
    // Tries each port by binding a UDP socket to it on the loopback address. The socket is closed
    // again before the next port, so the answer holds only for the moment of the test. Failing to
    // get a socket counts as not free.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    if (!bound) return false;
  }
  return true;
}

namespace {
void Log(const std::string& text) {
  // A log that cannot be written must not interrupt the stopping or starting of servers.
  try {
    modErrorHandler::AppendLog("\r\n" + text + "\r\n");
  } catch (...) {
  }
}

// Keeps calling `pump` while it waits; the 5 ms sleep prevents a busy loop. The time is checked
// between rounds, so a slow `pump` can make the wait longer.
void PumpFor(int32_t ms, const std::function<void()>& pump) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (pump) pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}
}  // namespace

void InstalledNetworkProcesses::StopServersQuickly() {
  const auto argv = modPlayback::InstalledCommand(modPlayback::kStopperProgram, {"-silent"});
  // Counted before the start, so that the exit callback cannot lower the count before it was
  // raised. The callback holds its own copy of the pointer and does not use this object.
  ++*opening_stoppers_;
  if (argv.empty() || velkin::process::StartDetached(
                          argv, [running = opening_stoppers_](int32_t) { --*running; }) < 0) {
    // Takes back the increment above, as no stopper is running for it.
    --*opening_stoppers_;
    Log(std::string("The server stopper ") + modPlayback::kStopperProgram +
        " could not be started.");
    return;
  }
  // Announced once it runs: a stopper that never started stops nothing.
  modPlayback::StopperStarting();
  PumpFor(kOpeningWaitMs, pump_);
}

void InstalledNetworkProcesses::StopServers() {
  // Taken before the stopper starts, because the waits further down measure their limit from here
  // and share it instead of each getting a new one.
  const auto start = std::chrono::steady_clock::now();
  const auto argv = modPlayback::InstalledCommand(modPlayback::kStopperProgram, {"-silent"});
  const pid_t pid = argv.empty() ? -1 : velkin::process::Spawn(argv);
  if (pid < 0) {
    Log(std::string("The server stopper ") + modPlayback::kStopperProgram +
        " could not be started.");
    return;
  }
  modPlayback::StopperStarting();
  // The stopper sends its stop records about a second after it starts; servers started before
  // it has ended would receive them too.
  if (!velkin::process::WaitFor(pid, kStopLimitMs, pump_)) {
    // The late stopper still has to be waited for once it ends, or it would remain as a zombie
    // process; a detached thread does that without holding up the caller.
    std::thread([pid] { velkin::process::Wait(pid); }).detach();
    Log("The server stopper did not end in time; the servers are started anyway.");
    return;
  }
  const auto in_time = [&] {
    return std::chrono::steady_clock::now() - start < std::chrono::milliseconds(kStopLimitMs);
  };
  while (*opening_stoppers_ > 0 && in_time()) PumpFor(20, pump_);
  // The stopped servers let go of their ports.
  while (!ServerPortsFree() && in_time()) PumpFor(20, pump_);
}

bool InstalledNetworkProcesses::Start(const ProgramStart& start) {
  const auto argv = modPlayback::InstalledCommand(start.program, start.args);
  // An empty command fails here without an attempt to start a process.
  return !argv.empty() && velkin::process::StartDetached(argv);
}

std::vector<ProgramStart> ApplyAdapterChoices(const std::filesystem::path& file,
                                              const AdapterAssignments& assignments,
                                              NetworkProcesses& processes) {
  // Stopping comes first so that the stop records and the ports of the old servers do not hit the
  // new ones. It reports no result, so the file is written and the servers are started even when
  // the stopper could not run.
  processes.StopServers();
  AdapterAssignmentFile::WriteAssignments(file, assignments);
  std::vector<ProgramStart> failed;
  for (const ProgramStart& s : ServerStarts(assignments)) {
    // One server that fails does not hold back the rest; the caller gets the failed ones in
    // network order.
    if (processes.Start(s)) continue;
    failed.push_back(s);
    Log("The output server " + s.program + " could not be started.");
  }
  return failed;
}

}  // namespace vavoviruv
