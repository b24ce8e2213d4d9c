#pragma once

// The adapter set-up without its window: each network row's lists from the stored assignment and
// the attached adapters, the assignments from the rows' choices, and the servers to start.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ftdi/adapter_backend.h"
#include "transport/adapter_assignment_file.h"

namespace vavoviruv {

using AdapterAssignments =
    std::array<velkin::transport::AdapterAssignment, velkin::transport::kNetworkCount>;

// The rates offered after the stored one.
inline const std::array<std::string, 4> kAdapterRates = {"115200", "57600", "56000", "19200"};

// The entries offered to every row: an empty one, then each attached adapter whose serial can
// travel as an argument and fits the file's 10 characters, in listing order.
std::vector<std::string> OfferedAdapters(const std::vector<velkin::ftdi::AdapterInfo>& attached);

// One row's lists, the first entry of each selected: the stored serial (also when empty), then
// the offered entries; the stored rate when above 0, then the four rates.
struct AdapterRowLists {
  std::vector<std::string> adapters;
  std::vector<std::string> rates;
};
AdapterRowLists RowLists(const velkin::transport::AdapterAssignment& stored,
                         const std::vector<std::string>& offered);

// What a row has selected.
struct AdapterChoice {
  std::string serial;
  std::string rate;
};
AdapterAssignments AssignmentsFromChoices(const std::array<AdapterChoice, 32>& choices);

// A program of the suite to start, and its arguments (each one argument, no shell).
struct ProgramStart {
  std::string program;
  std::vector<std::string> args;
  bool operator==(const ProgramStart&) const = default;
};

// The servers for the assignments: one serial-network server per network 1..31 with an adapter,
// at the network's rate, and the DMX server for network 32.
std::vector<ProgramStart> ServerStarts(const AdapterAssignments& assignments);

// How the dialog stops and starts the output servers.
class NetworkProcesses {
 public:
  virtual ~NetworkProcesses() = default;
  // Starts the stopper and gives it a moment (opening the dialog).
  virtual void StopServersQuickly() = 0;
  // Starts the stopper and returns once it has ended and the servers' ports are free again, or
  // at the time limit.
  virtual void StopServers() = 0;
  // False when the program could not be started.
  virtual bool Start(const ProgramStart& start) = 0;
};

// The installed programs, from the install folder. `pump` runs while the dialog waits.
class InstalledNetworkProcesses final : public NetworkProcesses {
 public:
  static constexpr int32_t kOpeningWaitMs = 500;
  static constexpr int32_t kStopLimitMs = 5000;

  explicit InstalledNetworkProcesses(std::function<void()> pump) : pump_(std::move(pump)) {}
  void StopServersQuickly() override;
  // Also waits for a stopper of the opening that still runs: its records come late too.
  void StopServers() override;
  bool Start(const ProgramStart& start) override;

 private:
  std::function<void()> pump_;
  // Stoppers started at opening and still running; shared with their reaper threads.
  std::shared_ptr<std::atomic<int>> opening_stoppers_ = std::make_shared<std::atomic<int>>(0);
};

// True when every server port (UDP 5506..5536 and 15005 on 127.0.0.1) can be bound now.
bool ServerPortsFree();
// The same for the given UDP ports.
bool PortsFree(const std::vector<int32_t>& ports);

// Stores the choices and starts the servers: writes the file (throws VelkinError, starting
// nothing, when it cannot), then starts each server; a server that cannot be started is logged
// and the others still start. Returns the starts that failed.
std::vector<ProgramStart> ApplyAdapterChoices(const std::filesystem::path& file,
                                              const AdapterAssignments& assignments,
                                              NetworkProcesses& processes);

}  // namespace vavoviruv
