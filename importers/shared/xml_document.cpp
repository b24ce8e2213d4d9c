#include "importers/shared/xml_document.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <system_error>
#include <utility>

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

std::string Describe(const pugi::xml_parse_result& result) {
  return std::string("It is not well-formed XML (") + result.description() + " at byte " +
         std::to_string(result.offset) + ").";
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
  if (std::fread(bytes, 1, static_cast<size_t>(size), file.get()) != size) {
    problem = "The file cannot be read to its end.";
    return false;
  }
  file.reset();

  // Every element and attribute costs tree memory whatever its text, so a file of many tiny
  // nested elements is refused here before a tree is built.
  uint64_t nodes = 0, attributes = 0;
  for (const char* p = bytes; p != bytes + size; ++p) {  // one pass: the file can be large
    nodes += *p == '<';
    attributes += *p == '=';
  }
  if (nodes * kBytesPerNode + attributes * kBytesPerAttribute > limits.max_tree_bytes) {
    problem =
        "The file holds too many elements (" + std::to_string(nodes) + ") for this import to read.";
    return false;
  }

  // parse_default: no DOCTYPE processing, no custom entities.
  pugi::xml_parse_result result;
  const std::string_view head(bytes, std::min<size_t>(static_cast<size_t>(size), 256));
  if (DeclaresWindows1252(head)) {
    const std::string utf8 = text::Cp1252ToUtf8(std::string_view(bytes, size));
    result =
        document.load_buffer(utf8.data(), utf8.size(), pugi::parse_default, pugi::encoding_utf8);
  } else {
    result = document.load_buffer_inplace_own(buffer.release(), static_cast<size_t>(size),
                                              pugi::parse_default, pugi::encoding_auto);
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

}  // namespace velkin::importers
