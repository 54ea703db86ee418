// Handle registry: the integer handles by which modules keep their records.
#include "model.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <functional>

#include "allocate.h"
#include "errors.h"

namespace {

// The slots the block of a list of length slots has room for: the length
// rounded up to a power of two, at least 16. The list grows by ten slots at a
// time, its block only when the length passes that room: a module with a
// record per class (65536 classes) would otherwise copy its whole list for
// every ten new records. The slots past the length are NULL.
unsigned int room_for(int length) {
  unsigned int room = 16;
  while (room < static_cast<unsigned int>(length)) room *= 2;
  return room;
}

// The emptied slots form a heap whose top is the lowest, so that handles
// are reused lowest first without a scan of the list: every slot below
// fresh that is not in the heap holds a record.
void push_freed(MODEL_REGISTRY *r, int slot) {
  if (r->nfreed == r->freed_room) {
    const int room = r->freed_room > 0 ? 2 * r->freed_room : 16;
    r->freed = r->freed == nullptr
                   ? allocate_ivector(room)
                   : reallocate_ivector(r->freed, static_cast<unsigned int>(r->freed_room),
                                        static_cast<unsigned int>(room));
    r->freed_room = room;
  }
  r->freed[r->nfreed++] = slot;
  std::push_heap(r->freed, r->freed + r->nfreed, std::greater<int>());
}

int pop_freed(MODEL_REGISTRY *r) {
  std::pop_heap(r->freed, r->freed + r->nfreed, std::greater<int>());
  return r->freed[--r->nfreed];
}

}  // namespace

int model_take_slot(MODEL_REGISTRY *registry) {
  if (registry->nfreed > 0) return pop_freed(registry);
  const int slot = registry->fresh;
  if (slot == registry->length) {
    const int length = registry->length;
    if (length == 0)
      registry->list = reinterpret_cast<char **>(allocate_pvector(room_for(10)));
    else if (room_for(length + 10) > room_for(length))
      registry->list = reinterpret_cast<char **>(
          reallocate_pvector(reinterpret_cast<void **>(registry->list), room_for(length),
                             room_for(length + 10)));
    registry->length = length + 10;
  }
  registry->fresh = slot + 1;
  return slot;
}

int model_get_number(MODEL_REGISTRY *registry, int model_size) {
  if (model_size < 0)
    fatal_error("nn_malloc: Can't allocate %d bytes %s", model_size, "for model structure");
  // Zeroed, so a field a module's build call forgets reads 0, not garbage.
  void *record = nn_malloc(static_cast<size_t>(model_size), "for model structure");
  std::memset(record, 0, static_cast<size_t>(model_size));
  const int slot = model_take_slot(registry);
  registry->list[slot] = static_cast<char *>(record);
  return slot;
}

void model_free_number(MODEL_REGISTRY *registry, int handle) {
  assert(handle >= 0 && handle < registry->fresh && registry->list[handle] != nullptr);
  registry->list[handle] = nullptr;
  push_freed(registry, handle);
}
