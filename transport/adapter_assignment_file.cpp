/*
 * Reads and patches a small binary file that gives each lighting network an adapter serial and a
 * data rate. Load returns the bytes, and the readers work on that buffer without touching the
 * disk, even when it is short. Both writers load the current bytes, grow them where needed,
 * overwrite their own fields and hand the whole buffer to WriteFileAtomic. The flag and the
 * assignments can therefore be written in either order without losing each other.
 */
#include "transport/adapter_assignment_file.h"

#include <algorithm>
#include <system_error>

#include "platform/app/app_paths.h"
#include "platform/app/file_io.h"
#include "platform/base/le_bytes.h"
#include "platform/base/velkin_error.h"

namespace velkin::transport {
namespace fs = std::filesystem;
namespace {

constexpr const char* kSource = "AdapterAssignmentFile";

void CheckNetwork(int network) {
  if (network < 1 || network > kNetworkCount) {
    throw VelkinError(err::kSubscriptOutOfRange, kSource,
                      "Network " + std::to_string(network) + " is outside 1 to 32.");
  }
}

bool IsSerialChar(uint8_t c) { return c >= 0x21 && c <= 0x7E; }

// Bytes [offset, offset + size) with zeros for whatever lies past the end.
std::vector<uint8_t> Field(std::span<const uint8_t> bytes, size_t offset, size_t size) {
  std::vector<uint8_t> out(size, 0);
  if (offset < bytes.size()) {
    const size_t have = std::min(size, bytes.size() - offset);
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), have, out.begin());
  }
  return out;
}

// A missing file becomes an empty buffer, so creating it is just growth from zero bytes.
std::vector<uint8_t> Existing(const fs::path& path) {
  auto bytes = AdapterAssignmentFile::Load(path);
  return bytes ? std::move(*bytes) : std::vector<uint8_t>();
}

}  // namespace

fs::path AdapterAssignmentFile::DefaultPath() { return app::ProgramFolder() / "ftdinets.dat"; }

std::optional<std::vector<uint8_t>> AdapterAssignmentFile::Load(const fs::path& path) {
  std::error_code ec;
  if (!fs::exists(path, ec)) return std::nullopt;
  return app::ReadFileBytes(path);
}

std::optional<int16_t> AdapterAssignmentFile::EngineFlag(std::span<const uint8_t> bytes) {
  if (bytes.size() < 2) return std::nullopt;
  return le::GetI16(bytes.data());
}

AdapterAssignment AdapterAssignmentFile::Network(std::span<const uint8_t> bytes, int network) {
  CheckNetwork(network);
  AdapterAssignment a;
  // All ten stored characters count: cutting to eight would turn a 9- or 10-character serial
  // into one that matches no adapter.
  for (const uint8_t c : Field(bytes, SerialOffset(network), kSerialField)) {
    // Zeros are dropped wherever they stand, so an unwritten field yields an empty serial and not
    // a rejected one.
    if (c != 0) a.serial.push_back(static_cast<char>(c));
  }
  const auto first = a.serial.find_first_not_of(' ');
  const auto last = a.serial.find_last_not_of(' ');
  a.serial = first == std::string::npos ? std::string() : a.serial.substr(first, last - first + 1);
  // A blank inside the serial survives the trim and is rejected, as 0x20 lies below the accepted
  // range.
  if (!std::all_of(a.serial.begin(), a.serial.end(),
                   [](char c) { return IsSerialChar(static_cast<uint8_t>(c)); })) {
    a.serial.clear();
    a.serial_rejected = true;
  }
  a.rate = le::GetI32(Field(bytes, RateOffset(network), 4).data());
  return a;
}

void AdapterAssignmentFile::WriteEngineFlag(const fs::path& path, int16_t flag) {
  std::vector<uint8_t> bytes = Existing(path);
  if (bytes.size() < 2) bytes.resize(2, 0);
  le::PutI16(bytes.data(), flag);
  app::WriteFileAtomic(path, bytes);
}

void AdapterAssignmentFile::WriteAssignments(
    const fs::path& path, const std::array<AdapterAssignment, kNetworkCount>& networks) {
  // All serials are checked before the file is read, so one bad entry leaves it untouched. An
  // empty serial passes, as it means no adapter.
  for (int n = 1; n <= kNetworkCount; ++n) {
    const std::string& serial = networks[static_cast<size_t>(n - 1)].serial;
    const bool ok = serial.size() <= kSerialField &&
                    std::all_of(serial.begin(), serial.end(),
                                [](char c) { return IsSerialChar(static_cast<uint8_t>(c)); });
    if (!ok) {
      throw VelkinError(err::kInvalidCall, kSource,
                        "The adapter serial number of network " + std::to_string(n) +
                            " is not 1 to 10 printable characters.");
    }
  }
  std::vector<uint8_t> bytes = Existing(path);
  if (bytes.size() < 2) {
    bytes.resize(2, 0);
    le::PutI16(bytes.data(), kEngineUsb);
  }
  // The buffer only grows here: a longer file keeps its tail. Network 32's rate starts at 1319 and
  // ends with byte 1322, which gives the full size.
  if (bytes.size() < kFullSize) bytes.resize(kFullSize, 0);
  for (int n = 1; n <= kNetworkCount; ++n) {
    const AdapterAssignment& a = networks[static_cast<size_t>(n - 1)];
    uint8_t* field = bytes.data() + SerialOffset(n);
    // Blanks go in first so that a shorter serial leaves no rest of the old one; Network trims
    // them again.
    std::fill_n(field, kSerialField, ' ');
    std::copy(a.serial.begin(), a.serial.end(), field);
    le::PutI32(bytes.data() + RateOffset(n), a.rate);
  }
  app::WriteFileAtomic(path, bytes);
}

}  // namespace velkin::transport
