#pragma once
// Gzip streams made in the test with zlib, for archives built from small XML strings.
#include <cstdint>
#include <string_view>
#include <vector>

namespace ostrel_test {

// One gzip member holding `text`.
std::vector<uint8_t> Gzip(std::string_view text);
// One gzip member holding `megabytes` MB of zero bytes, made in a moment whatever its size.
std::vector<uint8_t> GzipZeros(size_t megabytes);

}  // namespace ostrel_test
