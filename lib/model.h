// Handle registry: the integer handles by which modules keep their records.
#ifndef TESSALY_MODEL_H
#define TESSALY_MODEL_H

// Returns the handle of a new zeroed record of model_size bytes (from
// nn_malloc, "for model structure"), stored in the first empty (NULL) slot of
// *pmodel_list; when none is free the list grows by 10 NULL slots and
// *pmodel_list and *pmlist_length are updated in place. The module owns the
// record and frees it with nn_free, putting NULL back into the slot. Never
// returns on an allocation failure.
int model_get_number(char ***pmodel_list, int *pmlist_length, int model_size);

#endif
