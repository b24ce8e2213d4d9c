#include "importers/shared/xml_document.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/base/large_block.h"
#include "platform/base/text_codec.h"

namespace velkin::importers {
namespace fs = std::filesystem;

namespace {
// Bytes of the parsed tree per element and per attribute (pugixml's node and attribute records
// on a 64-bit system, rounded up); text and names stay in the file's own buffer.
constexpr uint64_t kBytesPerNode = 64;
constexpr uint64_t kBytesPerAttribute = 40;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// pugixml frees the buffer it is given with its own deallocation function.
struct PugiBuffer {
  void* data = nullptr;
  ~PugiBuffer() {
    if (data) pugi::get_memory_deallocation_function()(data);
  }
  void* release() { return std::exchange(data, nullptr); }
};

bool DeclaresWindows1252(std::string_view head) {
  if (head.substr(0, 5) != "<?xml") return false;
  const size_t end = head.find("?>");
  const std::string decl = text::ToLowerAscii(head.substr(0, end));
  return decl.find("windows-1252") != std::string::npos || decl.find("cp1252") != std::string::npos;
}

// Which text the bytes hold, as pugixml will decode them.
enum class XmlBytes { kUtf8, kLatin1, kWide };

XmlBytes DetectEncoding(std::string_view bytes) {
  auto at = [&](size_t i) { return i < bytes.size() ? static_cast<uint8_t>(bytes[i]) : 0x100u; };
  // UTF-16 and UTF-32, with a byte order mark or by the '<' of the first element.
  if ((at(0) == 0xFE && at(1) == 0xFF) || (at(0) == 0xFF && at(1) == 0xFE) ||
      (at(0) == 0 && at(1) == 0) || (at(0) == 0 && at(1) == '<') || (at(0) == '<' && at(1) == 0)) {
    return XmlBytes::kWide;
  }
  if (bytes.substr(0, 5) != "<?xml") return XmlBytes::kUtf8;
  const size_t end = bytes.find("?>");
  const std::string decl = text::ToLowerAscii(bytes.substr(0, std::min<size_t>(end, 256)));
  return decl.find("iso-8859-1") != std::string::npos || decl.find("latin1") != std::string::npos
             ? XmlBytes::kLatin1
             : XmlBytes::kUtf8;
}

bool IsXmlChar(uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// The code point a character reference names ("&#65;", "&#x41;"), or none when `text` (starting
// after "&#") is not a whole reference; pugixml leaves those as they are.
std::optional<uint32_t> ReferencedChar(std::string_view text) {
  const bool hex = !text.empty() && text[0] == 'x';
  size_t i = hex ? 1 : 0;
  uint32_t value = 0;
  size_t digits = 0;
  for (; i < text.size() && digits < 9; ++i, ++digits) {
    const char c = text[i];
    uint32_t d;
    if (c >= '0' && c <= '9') {
      d = static_cast<uint32_t>(c - '0');
    } else if (hex && ((c | 0x20) >= 'a' && (c | 0x20) <= 'f')) {
      d = static_cast<uint32_t>((c | 0x20) - 'a' + 10);
    } else {
      break;
    }
    value = value * (hex ? 16 : 10) + d;
  }
  if (digits == 0 || i >= text.size() || text[i] != ';') {
    if (digits >= 9) return 0x110000;  // too long for any character
    return std::nullopt;
  }
  return value;
}

// Sixteen bytes at once, in the vector registers every target has (SSE2, NEON).
typedef uint8_t Bytes16 __attribute__((vector_size(16)));

// Lanes of `lanes` summed (each lane a count below 256).
uint64_t SumLanes(Bytes16 lanes) {
  uint64_t sum = 0;
  for (int k = 0; k < 16; ++k) sum += lanes[k];
  return sum;
}

struct TextScan {
  uint64_t nodes = 0;
  uint64_t attributes = 0;
  size_t first_bad = std::string_view::npos;
};

// `check` false only counts.
TextScan ScanText(std::string_view bytes, bool check, bool utf8) {
  TextScan scan;
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  const size_t n = bytes.size();
  size_t i = 0;
  if (check && utf8 && n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) i = 3;
  // Per-lane counts of '<' and '=' over at most 255 blocks, then added to the totals.
  Bytes16 lt_lanes = {}, eq_lanes = {};
  int blocks = 0;
  auto flush = [&] {
    scan.nodes += SumLanes(lt_lanes);
    scan.attributes += SumLanes(eq_lanes);
    lt_lanes = Bytes16{};
    eq_lanes = Bytes16{};
    blocks = 0;
  };
  while (i < n && scan.first_bad == std::string_view::npos && check) {
    // Sixteen plain characters at a time: no control character but tab and line ends, no byte
    // at 0x80 or above, no '&'.
    if (i + 16 <= n) {
      Bytes16 v;
      std::memcpy(&v, p + i, 16);
      const auto control = (v < 0x20) & ~((v == '\t') | (v == '\n') | (v == '\r'));
      const auto special = control | (v >= 0x80) | (v == '&');
      uint64_t halves[2];
      std::memcpy(halves, &special, 16);
      if ((halves[0] | halves[1]) == 0) {
        lt_lanes -= (v == '<');  // a true lane is all ones, so subtracting adds one
        eq_lanes -= (v == '=');
        if (++blocks == 255) flush();
        i += 16;
        continue;
      }
    }
    const uint8_t c = p[i];
    if (c < 0x80) {
      scan.nodes += c == '<';
      scan.attributes += c == '=';
      if (c < 0x20 && c != 0x9 && c != 0xA && c != 0xD) {
        scan.first_bad = i;
      } else if (c == '&' && i + 1 < n && p[i + 1] == '#') {
        const auto ref = ReferencedChar(bytes.substr(i + 2, 12));
        if (ref && !IsXmlChar(*ref)) scan.first_bad = i;
      }
      ++i;
      continue;
    }
    if (!utf8) {  // Latin-1: every byte above 0x7F is a character
      ++i;
      continue;
    }
    size_t len;
    uint32_t cp;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2, cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3, cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4, cp = c & 0x07;
    } else {
      scan.first_bad = i;
      break;
    }
    if (i + len > n) {
      scan.first_bad = i;
      break;
    }
    for (size_t k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) {
        scan.first_bad = i;
        break;
      }
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    if (scan.first_bad != std::string_view::npos) break;
    // Overlong forms, surrogates and values past U+10FFFF are no characters.
    if ((len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || !IsXmlChar(cp)) {
      scan.first_bad = i;
      break;
    }
    i += len;
  }
  flush();
  // The rest, when checking stopped early or was not asked for, is only counted.
  for (; i < n; ++i) {
    scan.nodes += p[i] == '<';
    scan.attributes += p[i] == '=';
  }
  return scan;
}

std::string Describe(const pugi::xml_parse_result& result) {
  return std::string("It is not well-formed XML (") + result.description() + " at byte " +
         std::to_string(result.offset) + ").";
}
// Checks and parses `bytes`; when `owned` holds them, pugixml takes that buffer over instead of
// copying it.
bool Parse(pugi::xml_document& document, PugiBuffer& owned, std::string_view bytes,
           std::string& problem, const XmlLimits& limits) {
  // parse_default: no DOCTYPE processing, no custom entities.
  pugi::xml_parse_result result;
  const std::string_view head = bytes.substr(0, 256);
  const XmlBytes encoding = DetectEncoding(head);
  const bool windows_1252 = DeclaresWindows1252(head);
  // One pass counts and checks the bytes as they are; a windows-1252 file is checked once
  // converted, wide text is checked by the parser alone.
  const TextScan scan = ScanText(bytes, encoding != XmlBytes::kWide && !windows_1252,
                                 encoding == XmlBytes::kUtf8);

  // Every element and attribute costs tree memory whatever its text, so a document of many tiny
  // nested elements is refused here before a tree is built.
  const uint64_t nodes = scan.nodes, attributes = scan.attributes;
  if (nodes * kBytesPerNode + attributes * kBytesPerAttribute > limits.max_tree_bytes) {
    problem =
        "The file holds too many elements (" + std::to_string(nodes) + ") for this import to read.";
    return false;
  }

  auto refuse_at = [&](size_t bad) {
    if (bad == std::string_view::npos) return false;
    problem = "It is not well-formed XML (a character XML does not allow, or bytes that are not "
              "UTF-8, at byte " + std::to_string(bad) + ").";
    return true;
  };
  if (windows_1252) {
    const std::string utf8 = text::Cp1252ToUtf8(bytes);
    if (encoding != XmlBytes::kWide &&
        refuse_at(ScanText(utf8, true, encoding == XmlBytes::kUtf8).first_bad)) {
      return false;
    }
    result =
        document.load_buffer(utf8.data(), utf8.size(), pugi::parse_default, pugi::encoding_utf8);
  } else {
    if (refuse_at(scan.first_bad)) return false;
    if (owned.data) {
      result = document.load_buffer_inplace_own(owned.release(), bytes.size(),
                                                pugi::parse_default, pugi::encoding_auto);
    } else {
      result = document.load_buffer(bytes.data(), bytes.size(), pugi::parse_default,
                                    pugi::encoding_auto);
    }
  }
  if (!result) {
    document.reset();
    problem = Describe(result);
    return false;
  }
  if (!document.document_element()) {
    problem = "It holds no XML element.";
    return false;
  }
  return true;
}
}  // namespace

bool LoadXmlDocument(pugi::xml_document& document, const fs::path& path, std::string& problem,
                     const XmlLimits& limits) {
  document.reset();
  problem.clear();
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) {
    problem = "The file cannot be found or is not a file.";
    return false;
  }
  const uint64_t size = fs::file_size(path, ec);
  if (ec) {
    problem = "The file cannot be read.";
    return false;
  }
  if (size == 0) {
    problem = "The file is empty.";
    return false;
  }
  if (size > limits.max_file_bytes) {
    problem = "The file is larger than " + std::to_string(limits.max_file_bytes >> 20) +
              " MB, the most this import reads.";
    return false;
  }
  FilePtr file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    problem = "The file cannot be opened.";
    return false;
  }

  PugiBuffer buffer;
  buffer.data = pugi::get_memory_allocation_function()(static_cast<size_t>(size));
  if (!buffer.data) {
    problem = "There is not enough memory to read the file.";
    return false;
  }
  char* bytes = static_cast<char*>(buffer.data);
  velkin::memory::AdviseLargeBuffer(bytes, static_cast<size_t>(size));  // read into huge pages
  if (std::fread(bytes, 1, static_cast<size_t>(size), file.get()) != size) {
    problem = "The file cannot be read to its end.";
    return false;
  }
  file.reset();
  return Parse(document, buffer, std::string_view(bytes, static_cast<size_t>(size)), problem,
               limits);
}

bool ParseXmlDocument(pugi::xml_document& document, std::string_view bytes, std::string& problem,
                      const XmlLimits& limits) {
  document.reset();
  problem.clear();
  if (bytes.empty()) {
    problem = "The document is empty.";
    return false;
  }
  if (bytes.size() > limits.max_file_bytes) {
    problem = "The document is larger than " + std::to_string(limits.max_file_bytes >> 20) +
              " MB, the most this import reads.";
    return false;
  }
  PugiBuffer none;
  return Parse(document, none, bytes, problem, limits);
}

}  // namespace velkin::importers
