#pragma once

#include <cstdint>
#include <pugixml.hpp>
#include <string_view>

namespace velkin::importers {

// The element searches of the XML imports: by tag name, over all descendants in document order,
// without recursion (a deeply nested file cannot exhaust the stack).

// True when the NUL-terminated `text` (a pugixml name) is exactly `name`; compares without first
// measuring the whole text, which the walks over every node of a large file would pay for.
inline bool NameIs(const char* text, std::string_view name) {
  for (const char c : name) {
    if (*text++ != c) return false;  // also stops at the terminator
  }
  return *text == '\0';
}

// Calls visit(element) for every descendant element of `root` named `name`. When `skip` is not
// empty, the subtrees of descendant elements with that name are not entered.
template <typename Visit>
void ForEachDescendant(pugi::xml_node root, std::string_view name, Visit&& visit,
                       std::string_view skip = {}) {
  if (!root) return;
  // The depth below root says when the walk is back: pugixml compares nodes out of line, and a
  // walk can pass every node of a large file.
  int depth = 1;
  pugi::xml_node node = root.first_child();
  while (node) {
    bool enter = true;
    if (node.type() == pugi::node_element) {
      const char* const node_name = node.name();
      if (NameIs(node_name, name)) visit(node);
      if (!skip.empty() && NameIs(node_name, skip)) enter = false;
    }
    if (enter) {
      if (const pugi::xml_node child = node.first_child()) {
        node = child;
        ++depth;
        continue;
      }
    }
    for (;;) {
      if (const pugi::xml_node next = node.next_sibling()) {
        node = next;
        break;
      }
      node = node.parent();
      if (--depth == 0) return;
    }
  }
}

// The first descendant element of that name, or an empty node.
pugi::xml_node FirstDescendant(pugi::xml_node root, std::string_view name);

// The first child element of that name, else the first descendant of that name: the lists of a
// document sit right below its root, and finding them there does not walk every element before.
pugi::xml_node FirstChildElseDescendant(pugi::xml_node root, std::string_view name);

// The number of descendant elements of that name.
int64_t CountDescendants(pugi::xml_node root, std::string_view name);

}  // namespace velkin::importers
