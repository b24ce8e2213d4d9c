#pragma once

// Reads back the record file of a virtual adapter, so tests can check calls and bytes exactly.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace velkin::ftdi {

struct RecordEntry {
  int64_t monotonic_ns = 0;
  std::string call;            // "Open", "SetBaudRate", "Write", "WriteFailed", ...
  std::string args;            // the rest of the line ("115200", "8 2 0"; hex for Write)
  std::vector<uint8_t> bytes;  // Write only: the bytes written
};

// Malformed lines are skipped; a missing file gives an empty list.
std::vector<RecordEntry> ReadAdapterRecord(const std::filesystem::path& path);

// Every byte written, in order, joined.
std::vector<uint8_t> WrittenBytes(const std::vector<RecordEntry>& entries);

}  // namespace velkin::ftdi
