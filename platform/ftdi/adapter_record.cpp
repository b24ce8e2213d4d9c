/*
 * Parses a record file line by line into a time stamp, a call name and its arguments, decoding hex
 * only for Write, and joins the bytes of those writes on request.
 */
#include "platform/ftdi/adapter_record.h"

#include <charconv>
#include <fstream>

namespace velkin::ftdi {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::vector<RecordEntry> ReadAdapterRecord(const std::filesystem::path& path) {
  std::vector<RecordEntry> entries;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    RecordEntry e;
    const auto sp = line.find(' ');
    if (sp == std::string::npos) continue;
    const auto [p, ec] = std::from_chars(line.data(), line.data() + sp, e.monotonic_ns);
    // The number must fill the whole field: 12x parses as 12 but stops short of the space, so the
    // line is skipped.
    if (ec != std::errc() || p != line.data() + sp) continue;
    const auto sp2 = line.find(' ', sp + 1);
    // For 1500 Write 00FF, sp is 4 and sp2 is 10, so call takes 5 characters from index 5 and args
    // holds 00FF, decoded below to 0 and 255.
    e.call = line.substr(sp + 1, sp2 == std::string::npos ? std::string::npos : sp2 - sp - 1);
    if (sp2 != std::string::npos) e.args = line.substr(sp2 + 1);
    if (e.call == "Write" && e.args != "-") {
      if (e.args.size() % 2 != 0) continue;
      bool ok = true;
      for (size_t i = 0; i < e.args.size() && ok; i += 2) {
        const int hi = HexDigit(e.args[i]);
        const int lo = HexDigit(e.args[i + 1]);
        ok = hi >= 0 && lo >= 0;
        if (ok) e.bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
      }
      if (!ok) continue;
    }
    entries.push_back(std::move(e));
  }
  return entries;
}

std::vector<uint8_t> WrittenBytes(const std::vector<RecordEntry>& entries) {
  std::vector<uint8_t> all;
  for (const auto& e : entries) {
    if (e.call == "Write") all.insert(all.end(), e.bytes.begin(), e.bytes.end());
  }
  return all;
}

}  // namespace velkin::ftdi
