#pragma once
// Expands an Ostrel archive (a gzip stream) in memory. No temporary file is written, and the
// expansion stops at a hard cap so that a small hostile archive cannot take all memory.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace OstrelIntake {

struct InflateLimits {
  size_t max_output = size_t{256} << 20;  // bytes of expanded text
  // Beyond this much output, the output may be at most max_ratio times the input read so far.
  // Real shows compress well under that; a stream of zeros stops here long before the cap.
  size_t ratio_floor = size_t{16} << 20;
  size_t max_ratio = 500;
};

// The expanded bytes of every gzip member in turn. Returns nullopt when the bytes do not start
// with a gzip header at all (nothing usable to expand). Throws VelkinError (bad file format) when
// a member is corrupt or truncated, or the output passes a limit. Bytes after the last member
// that do not start another member are ignored, as gzip itself does.
std::optional<std::string> InflateGzip(std::span<const uint8_t> bytes,
                                       const InflateLimits& limits = {});

}  // namespace OstrelIntake
