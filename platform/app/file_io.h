#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

namespace velkin::app {

// Reads a whole file; throws VelkinError (file not found / access) on failure.
std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path);

// Replaces `path` with `bytes`: written to a temporary file in the same folder, flushed and
// renamed over the target, so a failure leaves the old file whole. Throws VelkinError.
void WriteFileAtomic(const std::filesystem::path& path, std::span<const uint8_t> bytes);
void WriteFileAtomic(const std::filesystem::path& path, std::string_view bytes);

// A unique temporary path in the same folder as `target` (not created).
std::filesystem::path TempPathBeside(const std::filesystem::path& target);

// Flushes and renames `temp` over `target`; removes `temp` and throws on failure.
void CommitTempFile(const std::filesystem::path& temp, const std::filesystem::path& target);

}  // namespace velkin::app
