#pragma once

#include <filesystem>

namespace VelkinAudio3 {

// The spectrogram cache beside a WAV file: the WAV path with its last extension, whatever its
// case, replaced by ".ffc" (a path without extension gets one). Folder names are left alone.
// Throws VelkinError (invalid call) when the result would name the WAV file itself.
std::filesystem::path CachePathFor(const std::filesystem::path& wav_path);

}  // namespace VelkinAudio3
