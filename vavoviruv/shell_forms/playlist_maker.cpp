/*
 * Finds folders with media files, gathers those files and turns them into an ASX playlist.
 * ScanFolder and CollectMediaFiles both read directories through List, which sorts by name, so
 * their results do not depend on the order the file system reports. AsxText builds the text in
 * memory, and WritePlaylist puts it on disk. Unreadable folders count as holding nothing rather
 * than as errors.
 */
#include "vavoviruv/shell_forms/playlist_maker.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <set>
#include <system_error>
#include <utility>

#include "platform/app/file_io.h"

namespace vavoviruv {

namespace fs = std::filesystem;

namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  // The lambda takes an unsigned char because tolower is undefined for negative values, which
  // bytes above 127 would be in a signed char.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Names as a file manager sorts them: ignoring case first.
bool ByName(const fs::path& a, const fs::path& b) {
  const std::string na = a.filename().string(), nb = b.filename().string();
  const std::string la = Lower(na), lb = Lower(nb);
  // Names that differ only in case fall back to the exact comparison, so "Song" and "song" still
  // have a fixed order.
  return la != lb ? la < lb : na < nb;
}

struct Listing {
  std::vector<fs::path> files;
  std::vector<fs::path> folders;
  bool readable = false;
};

Listing List(const fs::path& folder) {
  Listing out;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return out;
  out.readable = true;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    // An error part way through ends the listing but keeps the entries read so far.
    if (ec) break;
    std::error_code type_ec;
    if (it->is_directory(type_ec)) {
      // An entry whose type cannot be determined goes into neither list.
      out.folders.push_back(it->path());
    } else if (!type_ec) {
      out.files.push_back(it->path());
    }
  }
  std::sort(out.files.begin(), out.files.end(), ByName);
  std::sort(out.folders.begin(), out.folders.end(), ByName);
  return out;
}

}  // namespace

bool IsMediaFile(std::string_view name) {
  // Too short to hold a dot and three letters; it also keeps the subtraction below from wrapping
  // around.
  if (name.size() < 4) return false;
  const std::string ext = Lower(name.substr(name.size() - 4));
  static constexpr std::array<std::string_view, 6> kMedia = {".wav", ".mp3", ".wma",
                                                             ".avi", ".wmv", ".mpg"};
  return std::find(kMedia.begin(), kMedia.end(), ext) != kMedia.end();
}

void ScanFolder(std::vector<std::string>& folders, int32_t& count, const fs::path& path,
                const StatusFn& status, size_t max_folders) {
  // Folders are known by device and inode, not by path, so a link to a folder already visited is
  // recognised under its other name. The set lasts for one call only.
  std::set<std::pair<dev_t, ino_t>> entered;
  // Depth first with an explicit stack, so a very deep tree cannot exhaust the call stack.
  std::vector<fs::path> pending{path};
  while (!pending.empty()) {
    const fs::path folder = std::move(pending.back());
    pending.pop_back();
    struct stat st {};
    // stat follows links, so a linked folder is scanned like a real one. Files and vanished paths
    // are dropped here, the starting path included.
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    if (!entered.insert({st.st_dev, st.st_ino}).second) continue;

    if (status) status("Searching for media files in:  " + folder.string());
    const Listing listing = List(folder);
    if (!listing.readable) continue;
    const bool media =
        std::any_of(listing.files.begin(), listing.files.end(),
                    [](const fs::path& f) { return IsMediaFile(f.filename().string()); });
    if (media) {
      // The limit applies to the whole vector, including folders the caller had in it before; the
      // count goes on beyond it.
      if (folders.size() < max_folders) folders.push_back(folder.string());
      ++count;
    }
    // Pushed in reverse because the last one pushed is taken first: with A and B below, B goes in
    // before A, and A is scanned next.
    for (auto it = listing.folders.rbegin(); it != listing.folders.rend(); ++it) {
      pending.push_back(*it);
    }
  }
}

std::vector<std::string> CollectMediaFiles(const std::vector<std::string>& folders,
                                           const StatusFn& status, size_t max_files) {
  std::vector<std::string> files;
  for (const std::string& folder : folders) {
    for (const fs::path& f : List(folder).files) {
      if (files.size() >= max_files) return files;
      if (!IsMediaFile(f.filename().string())) continue;
      files.push_back(f.string());
      if (status) status("Adding File:  " + f.string());
    }
  }
  return files;
}

namespace {
std::string XmlAttribute(std::string_view text) {
  std::string out;
  // One pass over the input, so the ampersands that the replacements bring in are not escaped
  // again.
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}
}  // namespace

std::string AsxText(const std::vector<std::string>& files) {
  // Each file gets an entry of its own: the references of one entry are alternatives, of which
  // a player plays only the first that works. No file leaves one empty entry.
  std::string text = "<ASX VERSION=\"3.0\">\r\n  <REPEAT>\r\n";
  const std::string entry = "    <ENTRY>\r\n", end_entry = "    </ENTRY>\r\n";
  if (files.empty()) text += entry + end_entry;
  for (const std::string& f : files) {
    text += entry + "      <REF HREF=\"" + XmlAttribute(f) + "\" />\r\n" + end_entry;
  }
  text += "  </REPEAT>\r\n</ASX>\r\n\r\n";
  return text;
}

std::string PlaylistFileName(const std::string& chosen) {
  const std::string_view ext = ".asx";
  // The comparison respects case: "Songs.ASX" becomes "Songs.ASX.asx".
  if (chosen.size() >= ext.size() &&
      chosen.compare(chosen.size() - ext.size(), ext.size(), ext) == 0) {
    return chosen;
  }
  return chosen + ".asx";
}

void WritePlaylist(const fs::path& path, std::string_view text) {
  velkin::app::WriteFileAtomic(path, text);
}

}  // namespace vavoviruv
