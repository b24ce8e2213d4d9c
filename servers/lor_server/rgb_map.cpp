/*
 * Fills the default colour table, where units 239 and 240 both send blue to unit 2.
 */
#include "servers/lor_server/rgb_map.h"

namespace velkin::lor_server {

void RgbMap::Reset() {
  entries_ = {};
  for (int u = 1; u <= kUnits; ++u) {
    const int green = u + 1 > kUnits ? 1 : u + 1;
    const int blue = u + 2 > kUnits ? 2 : u + 2;
    for (int c = 1; c <= kCircuits; ++c) entries_[u][c] = {u, c, green, c, blue, c};
  }
}

}  // namespace velkin::lor_server
