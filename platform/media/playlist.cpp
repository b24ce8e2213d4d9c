/*
 * Turns a playlist, or a single media file, into a list of local paths in playing order. Read
 * picks a parser by the file's extension and hands it the whole text plus the playlist's folder;
 * the XML parsers go through Load and Walk, while the M3U one splits lines itself. Each entry then
 * passes through LocalPath, whose empty result means the entry is left out. No state is kept
 * between calls.
 */
#include "platform/media/playlist.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <pugixml.hpp>
#include <string>
#include <system_error>

#include "platform/app/file_io.h"
#include "platform/base/text_codec.h"
#include "platform/base/velkin_error.h"

namespace velkin::media {
namespace fs = std::filesystem;

namespace {

constexpr const char* kSource = "Playlist";
constexpr size_t kMaxPlaylistBytes = 8u << 20;

// The casts to unsigned char matter: isspace is undefined for negative values, which bytes above
// 0x7F have where char is signed.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Turns %XX into one byte, so "a%20b" gives "a b". A percent sign without two hex digits after it
// is copied as it stands, so "50%" stays whole.
std::string PercentDecode(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      const int hi = HexValue(s[i + 1]);
      const int lo = HexValue(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

// Playlists are written by Windows programs and by hand: names are compared ignoring case.
bool NameIs(const pugi::xml_node& node, std::string_view name) {
  return text::EqualsIgnoreCase(node.name(), name);
}

// With no match the result is an empty attribute, whose value() is "", and LocalPath turns that
// into no entry.
pugi::xml_attribute AttributeNamed(const pugi::xml_node& node, std::string_view name) {
  for (pugi::xml_attribute a : node.attributes()) {
    if (text::EqualsIgnoreCase(a.name(), name)) return a;
  }
  return {};
}

// pugixml knows UTF-8/16/32 and Latin-1; a windows-1252 list is turned into UTF-8 first.
pugi::xml_document Load(std::string_view xml) {
  std::string buffer(xml);
  const size_t decl_end = buffer.find("?>");
  if (buffer.rfind("<?xml", 0) == 0 && decl_end != std::string::npos) {
    const std::string decl = text::ToLowerAscii(std::string_view(buffer).substr(0, decl_end));
    if (decl.find("windows-1252") != std::string::npos ||
        decl.find("iso-8859-1") != std::string::npos) {
      buffer = text::Cp1252ToUtf8(buffer);
    }
  }
  pugi::xml_document doc;
  const pugi::xml_parse_result r =
      doc.load_buffer(buffer.data(), buffer.size(), pugi::parse_default, pugi::encoding_auto);
  if (!r) {
    throw VelkinError(err::kBadFileFormat, kSource,
                      std::string("Playlist is not readable XML: ") + r.description());
  }
  return doc;
}

// Visits elements depth first, parents before children. That is document order and so the playing
// order, and entries are found however deeply they are nested.
void Walk(const pugi::xml_node& node, const std::function<void(const pugi::xml_node&)>& visit) {
  for (pugi::xml_node child : node.children()) {
    if (child.type() != pugi::node_element) continue;
    visit(child);
    Walk(child, visit);
  }
}

}  // namespace

// Tries a file URL first, then rules out other schemes, and takes what is left as a plain path.
// Only file URLs are percent-decoded, since a percent sign in a plain path may belong to the name.
fs::path Playlist::LocalPath(std::string_view reference, const fs::path& folder) {
  std::string_view ref = Trim(reference);
  if (ref.empty()) return {};
  std::string path;
  const std::string lower = text::ToLowerAscii(ref.substr(0, std::min<size_t>(ref.size(), 17)));
  if (lower.rfind("file://", 0) == 0) {
    std::string_view rest = ref.substr(7);
    if (text::ToLowerAscii(rest.substr(0, std::min<size_t>(rest.size(), 9))) == "localhost") {
      rest.remove_prefix(9);
    }
    if (rest.empty() || rest.front() != '/') return {};  // a file on another host
    path = PercentDecode(rest);
  } else {
    // Any other scheme (http, mms, rtsp, ...) is not a local file. One letter is a drive.
    const size_t colon = ref.find(':');
    if (colon != std::string_view::npos && colon >= 2) {
      bool scheme = std::isalpha(static_cast<unsigned char>(ref[0])) != 0;
      for (size_t i = 1; i < colon && scheme; ++i) {
        const char c = ref[i];
        scheme = std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
      }
      if (scheme) return {};
    }
    path = std::string(ref);
  }
  fs::path result(path);
  std::error_code ec;
  if (path.find('\\') != std::string::npos && !fs::exists(result, ec)) {
    std::replace(path.begin(), path.end(), '\\', '/');
    result = fs::path(path);
  }
  if (result.is_relative()) result = folder / result;
  // Folds "." and ".." by text alone, without touching the disk: folder "/m/lists" and "../a.mp3"
  // give "/m/a.mp3".
  return result.lexically_normal();
}

std::vector<fs::path> Playlist::ParseAsx(std::string_view xml, const fs::path& folder) {
  const pugi::xml_document doc = Load(xml);
  std::vector<fs::path> out;
  Walk(doc, [&](const pugi::xml_node& node) {
    if (!NameIs(node, "entry")) return;
    // The first reference of an entry is the one played; the others are fallbacks.
    for (pugi::xml_node ref : node.children()) {
      if (!NameIs(ref, "ref")) continue;
      fs::path p = LocalPath(AttributeNamed(ref, "href").value(), folder);
      // An entry adds at most one path. A reference that LocalPath turns down lets the loop try
      // the next, so a network address followed by a local copy yields the copy.
      if (!p.empty()) {
        out.push_back(std::move(p));
        break;
      }
    }
  });
  return out;
}

std::vector<fs::path> Playlist::ParseWpl(std::string_view xml, const fs::path& folder) {
  const pugi::xml_document doc = Load(xml);
  std::vector<fs::path> out;
  Walk(doc, [&](const pugi::xml_node& node) {
    if (!NameIs(node, "media")) return;
    fs::path p = LocalPath(AttributeNamed(node, "src").value(), folder);
    if (!p.empty()) out.push_back(std::move(p));
  });
  return out;
}

std::vector<fs::path> Playlist::ParseM3u(std::string_view text, const fs::path& folder) {
  std::vector<fs::path> out;
  // A UTF-8 byte order mark would otherwise stick to the first line and spoil its path or hide its
  // '#'.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    // A last line without a newline runs to the end of the text: for "a\nb", size 3, the second
    // pass takes 2 to 3 and sets start to 4, which stops the loop.
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = Trim(text.substr(start, end - start));
    if (!line.empty() && line.front() != '#') {
      fs::path p = LocalPath(line, folder);
      if (!p.empty()) out.push_back(std::move(p));
    }
    start = end + 1;
  }
  return out;
}

std::vector<fs::path> Playlist::Read(const fs::path& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) {
    throw VelkinError(err::kFileNotFound, kSource, "File not found: " + path.string());
  }
  const std::string ext = text::ToLowerAscii(path.extension().string());
  const bool asx = ext == ".asx" || ext == ".wax" || ext == ".wvx";
  const bool wpl = ext == ".wpl";
  const bool m3u = ext == ".m3u" || ext == ".m3u8";
  if (!asx && !wpl && !m3u) return {path};
  // A size that cannot be read comes back as the largest value, so it is refused here as well.
  if (fs::file_size(path, ec) > kMaxPlaylistBytes) {
    throw VelkinError(err::kBadFileFormat, kSource, "Playlist too large: " + path.string());
  }
  const std::vector<uint8_t> bytes = app::ReadFileBytes(path);
  const std::string_view content(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const fs::path folder = path.parent_path();
  if (asx) return ParseAsx(content, folder);
  if (wpl) return ParseWpl(content, folder);
  return ParseM3u(content, folder);
}

}  // namespace velkin::media
