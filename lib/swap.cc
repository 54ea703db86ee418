/*
 * Exchanges two values only when they differ, returning 1 after an exchange and 0 otherwise;
 * strings compare by text, but only their pointers move.
 */
#include "swap.h"

#include <cstring>
#include <utility>

namespace {

template <typename T>
int swap_if_different(T *a, T *b) {
  if (*a == *b) return 0;
  std::swap(*a, *b);
  return 1;
}

}  // namespace

int swap_int(int *a, int *b) { return swap_if_different(a, b); }
int swap_float(float *a, float *b) { return swap_if_different(a, b); }
int swap_char(char *a, char *b) { return swap_if_different(a, b); }

int swap_string(char **a, char **b) {
  // strcmp runs only when both pointers are non-null; otherwise equal means both are null.
  const bool equal = (*a == nullptr || *b == nullptr) ? *a == *b : std::strcmp(*a, *b) == 0;
  if (equal) return 0;
  std::swap(*a, *b);
  return 1;
}
