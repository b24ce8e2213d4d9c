#pragma once

// The playlist maker's work without its window: which files are media, the scan for folders
// holding media, the files of the chosen folders, and the ASX playlist text and file.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vavoviruv {

// At most this many folders are kept by one scan, and files by one playlist.
inline constexpr size_t kMaxScanFolders = 5000;
inline constexpr size_t kMaxPlaylistFiles = 5001;

// Progress texts for the status line; the window pumps messages in it.
using StatusFn = std::function<void(const std::string&)>;

// A name ending, in any case, in .wav, .mp3, .wma, .avi, .wmv or .mpg.
bool IsMediaFile(std::string_view name);

// Adds `path` and every folder below it that directly holds a media file: a folder before the
// folders below it, sub-folders by name. `count` grows by every media folder found, while only
// the first `max_folders` are stored. Each real folder is entered once (links that lead back
// end there) and folders that cannot be read are passed over.
void ScanFolder(std::vector<std::string>& folders, int32_t& count,
                const std::filesystem::path& path, const StatusFn& status = {},
                size_t max_folders = kMaxScanFolders);

// The media files directly in each folder, folder by folder, by name; at most `max_files`.
std::vector<std::string> CollectMediaFiles(const std::vector<std::string>& folders,
                                           const StatusFn& status = {},
                                           size_t max_files = kMaxPlaylistFiles);

// The ASX playlist of `files`: inside one REPEAT, one ENTRY with one REF per file (an empty
// ENTRY when there is none); lines ended by CR LF and one more CR LF at the end. Paths are
// escaped for XML (& < > ").
std::string AsxText(const std::vector<std::string>& files);

// The chosen name with ".asx" appended unless it ends in exactly ".asx".
std::string PlaylistFileName(const std::string& chosen);

// Writes the text (UTF-8) through a temporary file renamed over the target; throws VelkinError.
void WritePlaylist(const std::filesystem::path& path, std::string_view text);

}  // namespace vavoviruv
