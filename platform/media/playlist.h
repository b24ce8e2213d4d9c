#pragma once

// Reads what the standby player is handed: an .asx, .wpl or .m3u playlist, or one media file.
// Only local files are played: entries naming a network address (or any other scheme) are left
// out, relative entries are taken from the playlist's folder.

#include <filesystem>
#include <string_view>
#include <vector>

namespace velkin::media {

class Playlist {
 public:
  // The media files of `path` in playing order. Throws VelkinError when the file is missing or
  // is a playlist that cannot be read.
  static std::vector<std::filesystem::path> Read(const std::filesystem::path& path);

  static std::vector<std::filesystem::path> ParseAsx(std::string_view xml,
                                                     const std::filesystem::path& folder);
  static std::vector<std::filesystem::path> ParseWpl(std::string_view xml,
                                                     const std::filesystem::path& folder);
  static std::vector<std::filesystem::path> ParseM3u(std::string_view text,
                                                     const std::filesystem::path& folder);

  // A playlist entry as a local path; empty when it names anything but a local file.
  static std::filesystem::path LocalPath(std::string_view reference,
                                         const std::filesystem::path& folder);
};

}  // namespace velkin::media
