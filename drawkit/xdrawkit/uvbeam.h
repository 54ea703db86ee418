// Thick lines drawn as parallel thin ones: the primitive with which the
// mixture structure plot shows connection weights.
#ifndef TESSALY_UVBEAM_H
#define TESSALY_UVBEAM_H

// Draws the segment (u1, v1)-(u2, v2) about width units wide: the segment
// itself and copies shifted by +2, -2, +4, -4, ... (a copy at +2j for every
// j with 4j <= width, at -2j for every j with 4j + 1 <= width), shifted
// along u when the segment is steeper than 45 degrees, else along v.
// Nothing for a width below 1. Fatal before ginit, as every primitive.
void uvbeam(int u1, int v1, int u2, int v2, int width);

#endif
