// Handle registry: the integer handles by which modules keep their records.
#ifndef TESSALY_MODEL_H
#define TESSALY_MODEL_H

// Returns the handle of a new record of model_size bytes (zeroed), stored in
// the first empty slot of *pmodel_list; the list grows by 10 slots when full
// and *pmodel_list and *pmlist_length are updated in place. Never fails
// (allocation failure is fatal).
int model_get_number(char ***pmodel_list, int *pmlist_length, int model_size);

#endif
