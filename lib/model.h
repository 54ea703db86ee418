// Handle registry: the integer handles by which modules keep their records.
#ifndef TESSALY_MODEL_H
#define TESSALY_MODEL_H

// One module's registry, a file-scope variable of the module, zero at start
// ({}). A handle is the index of a slot of list.
struct MODEL_REGISTRY {
  char **list;     // [length] record pointers; a slot is free when it holds NULL
  int length;      // slots of list; grows by 10, never shrinks
  int fresh;       // slots fresh..length-1 have never held a record
  int *freed;      // [nfreed] emptied slots below fresh, a heap with the lowest first
  int nfreed;      // slots in freed
  int freed_room;  // room of the freed block
};

// Returns the handle of a new zeroed record of model_size bytes (from
// nn_malloc, "for model structure"), stored in the lowest empty slot of the
// registry; when none is free the list grows by 10 NULL slots. Takes the
// same time however many records the registry holds. The module owns the
// record; it frees it with nn_free and empties the slot with
// model_free_number. Never returns on an allocation failure.
int model_get_number(MODEL_REGISTRY *registry, int model_size);

// Returns the lowest empty slot of the registry, growing the list by 10 NULL
// slots when none is free, and marks it taken: the caller stores its own
// record there (non-NULL) before anything else uses the registry. For a
// module that allocates its records itself. Never returns on an allocation
// failure.
int model_take_slot(MODEL_REGISTRY *registry);

// Empties slot handle (a slot holding a record whose module has freed it),
// so that a later model_get_number or model_take_slot hands it out again,
// lowest first. Cannot fail.
void model_free_number(MODEL_REGISTRY *registry, int handle);

#endif
