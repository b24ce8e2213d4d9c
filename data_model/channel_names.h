#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace VelkinData3 {
class Channels;

// A name no channel has yet: a blank name becomes "Unknown"; a taken name gets " (2)",
// " (3)"... Names are tested as the channel table will store them (cut to its name length,
// blanks at both ends removed), so the table accepts the result. A long name is cut before its
// suffix so the suffix stays inside the stored length and the search always ends.
// `next_suffix`, when given, remembers per name where the last search ended; names are never
// freed during an import or a load, so the result is the same and many equal names stay cheap.
std::string UniqueChannelName(const Channels& channels, std::string_view name,
                              std::unordered_map<std::string, int32_t>* next_suffix = nullptr);

}  // namespace VelkinData3
