#pragma once

// "ftdinets.dat" in the program folder: the output-engine flag and, per lighting network 1..32
// (32 is the DMX universe), the serial number of its USB adapter and its data rate.
// Layout (offsets from 0, little-endian): engine flag int16 at 0; serial of network n in 10
// blank-padded bytes at 10n - 1; rate of network n as int32 at 10n + 999; 1323 bytes in full.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velkin::transport {

inline constexpr int kNetworkCount = 32;
inline constexpr int kDmxNetwork = 32;
inline constexpr int32_t kDefaultAdapterRate = 115200;
inline constexpr int16_t kEngineUsb = -1;
inline constexpr int16_t kEngineCom = 0;

struct AdapterAssignment {
  std::string serial;            // empty: no adapter
  int32_t rate = 0;              // as stored; 0 means none stored
  bool serial_rejected = false;  // the stored field held characters no serial may have

  int32_t EffectiveRate() const { return rate > 0 ? rate : kDefaultAdapterRate; }
};

class AdapterAssignmentFile {
 public:
  static constexpr size_t kFullSize = 1323;
  static constexpr size_t kSerialField = 10;

  static std::filesystem::path DefaultPath();
  static size_t SerialOffset(int network) { return 10 * static_cast<size_t>(network) - 1; }
  static size_t RateOffset(int network) { return 10 * static_cast<size_t>(network) + 999; }

  // The file's bytes; nullopt when it does not exist. Throws VelkinError when unreadable.
  static std::optional<std::vector<uint8_t>> Load(const std::filesystem::path& path);

  // The engine flag; nullopt when the file is too short to hold one (the caller keeps its
  // default then, just as for a missing file).
  static std::optional<int16_t> EngineFlag(std::span<const uint8_t> bytes);

  // Network n (1..32). Missing bytes past the end read as zeros.
  static AdapterAssignment Network(std::span<const uint8_t> bytes, int network);

  // Sets the engine flag and keeps everything else in the file (created when missing).
  static void WriteEngineFlag(const std::filesystem::path& path, int16_t flag);

  // Writes all 32 networks' serials and rates and keeps the rest of the file. A new file gets
  // the USB engine flag, as the program assumes when no file exists. Throws VelkinError (and
  // changes nothing) for a serial that no adapter can have.
  static void WriteAssignments(const std::filesystem::path& path,
                               const std::array<AdapterAssignment, kNetworkCount>& networks);
};

}  // namespace velkin::transport
