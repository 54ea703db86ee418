// Thick lines from parallel thin ones.
#include "uvbeam.h"

#include <cstdlib>

#include "g_prims.h"

void uvbeam(int u1, int v1, int u2, int v2, int width) {
  if (width < 1) return;
  uvline(u1, v1, u2, v2);
  const bool steep = std::abs(u1 - u2) < std::abs(v1 - v2);
  // The last copy drawn on each side; a copy closer than 2 units to it
  // would only repeat its pixels.
  int last_above = 0, last_below = 0;
  for (int i = 1; i <= width; i++) {
    const int offset = i % 2 == 0 ? i / 2 : -(i / 2);
    int &last = offset >= 0 ? last_above : last_below;
    if (std::abs(offset - last) <= 1) continue;
    last = offset;
    if (steep)
      uvline(u1 + offset, v1, u2 + offset, v2);
    else
      uvline(u1, v1 + offset, u2, v2 + offset);
  }
}
