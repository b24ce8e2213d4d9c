#pragma once

#include <cstdint>
#include <filesystem>
#include <pugixml.hpp>
#include <string>
#include <string_view>

namespace velkin::importers {

// Limits on an outside XML file, so that no file can make the import take unbounded memory:
// the file itself, and an estimate of its parsed tree from its count of '<' and '='.
struct XmlLimits {
  uint64_t max_file_bytes = uint64_t{512} << 20;
  uint64_t max_tree_bytes = uint64_t{1} << 30;
};

// Loads and parses an XML file into `document` (replacing what it held). True when the file was
// read and is well-formed XML with a document element; otherwise false, with `problem` saying
// what is wrong in a sentence. No DTD is processed and no entity beyond the five predefined ones
// and character references is expanded, so a file cannot pull in other files or the network.
// A file declaring windows-1252 is read as such; other files as the XML rules detect them.
// Text that is not XML is refused before it is parsed: a control character, a byte sequence
// that is not UTF-8 (in a document that declares or defaults to UTF-8) or a reference to a
// character XML does not allow.
bool LoadXmlDocument(pugi::xml_document& document, const std::filesystem::path& path,
                     std::string& problem, const XmlLimits& limits = {});

// The same for a document already in memory (an expanded archive).
bool ParseXmlDocument(pugi::xml_document& document, std::string_view bytes, std::string& problem,
                      const XmlLimits& limits = {});

}  // namespace velkin::importers
