/*
 * Finds and counts elements by tag name, climbing back up through parent links instead of keeping
 * a stack.
 */
#include "importers/shared/xml_walk.h"

namespace velkin::importers {

pugi::xml_node FirstDescendant(pugi::xml_node root, std::string_view name) {
  // A walk that stops at the first match: the tree can be large.
  if (!root) return {};
  pugi::xml_node node = root.first_child();
  while (node && node != root) {
    if (node.type() == pugi::node_element && NameIs(node.name(), name)) return node;
    if (node.first_child()) {
      node = node.first_child();
      continue;
    }
    while (node != root && !node.next_sibling()) node = node.parent();
    // Back at root, no sibling is left on any level below it; going on would leave the subtree.
    if (node == root) break;
    node = node.next_sibling();
  }
  return {};
}

// A direct child wins even when a deeper element of that name comes earlier in document order.
pugi::xml_node FirstChildElseDescendant(pugi::xml_node root, std::string_view name) {
  for (pugi::xml_node n = root.first_child(); n; n = n.next_sibling()) {
    if (n.type() == pugi::node_element && NameIs(n.name(), name)) return n;
  }
  return FirstDescendant(root, name);
}

int64_t CountDescendants(pugi::xml_node root, std::string_view name) {
  int64_t n = 0;
  ForEachDescendant(root, name, [&n](pugi::xml_node) { ++n; });
  return n;
}

}  // namespace velkin::importers
