// Handle registry: the integer handles by which modules keep their records.
#include "model.h"

#include <cstring>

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

}  // namespace

int model_get_number(char ***pmodel_list, int *pmlist_length, int model_size) {
  char **list = *pmodel_list;
  int length = *pmlist_length;
  int slot = 0;
  while (slot < length && list[slot] != nullptr) slot++;
  if (slot == length) {
    if (length == 0)
      list = reinterpret_cast<char **>(allocate_pvector(room_for(10)));
    else if (room_for(length + 10) > room_for(length))
      list = reinterpret_cast<char **>(reallocate_pvector(
          reinterpret_cast<void **>(list), room_for(length), room_for(length + 10)));
    *pmodel_list = list;
    *pmlist_length = length + 10;
  }
  if (model_size < 0)
    fatal_error("nn_malloc: Can't allocate %d bytes %s", model_size, "for model structure");
  // Zeroed, so a field a module's build call forgets reads 0, not garbage.
  void *record = nn_malloc(static_cast<size_t>(model_size), "for model structure");
  std::memset(record, 0, static_cast<size_t>(model_size));
  list[slot] = static_cast<char *>(record);
  return slot;
}
