#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace velkin::app {

// A log left running for a season would fill the disk: past this size it is set aside.
inline constexpr uint64_t kLogRotateBytes = uint64_t{10} << 20;

// Appends `text` to the log at `path` with one write, so lines of several writers never mix.
// When the log has grown past `rotate_bytes`, it first becomes "<name>.1" (replacing the one
// before) and a new log starts. False with `error` saying why when the text could not be written.
bool AppendToLog(const std::filesystem::path& path, std::string_view text, std::string* error = nullptr,
                 uint64_t rotate_bytes = kLogRotateBytes);

}  // namespace velkin::app
