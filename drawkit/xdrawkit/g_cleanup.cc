// The graphics library's named files, held by the shared removal.
#include "g_cleanup.h"

#include "outfile.h"

namespace {

constexpr int kSlots = 2;
int held_id[kSlots] = {-1, -1};  // the shared removal's id of each slot

}  // namespace

void gcleanup_hold(int slot, const char *path) {
  if (slot < 0 || slot >= kSlots || path == nullptr) return;
  outfile_drop(held_id[slot]);
  held_id[slot] = outfile_hold(path);
}

void gcleanup_drop(int slot) {
  if (slot < 0 || slot >= kSlots) return;
  outfile_drop(held_id[slot]);
  held_id[slot] = -1;
}
