// Classic heapsort with strict comparisons: a child is preferred over its
// sibling, and a sifted element moves below a child, only when the child is
// strictly larger (strictly smaller in the descending forms). These strict
// tests fix where equal keys end up.
#include "heap.h"

namespace {

// True when a belongs above b in the heap: strictly larger for an ascending
// sort, strictly smaller for a descending one.
template <bool Rev, typename T>
bool above(T a, T b) {
  return Rev ? a < b : a > b;
}

// Sifts item (an index into x) down from position start within index[0..last].
template <bool Rev, typename T>
void sift_index(const T *x, int *index, int start, int last, int item) {
  const T q = x[item];
  int i = start;
  int j = 2 * i + 1;
  while (j <= last) {
    if (j < last && above<Rev>(x[index[j + 1]], x[index[j]])) j++;
    if (!above<Rev>(x[index[j]], q)) break;
    index[i] = index[j];
    i = j;
    j = 2 * i + 1;
  }
  index[i] = item;
}

template <bool Rev, typename T>
void build_index_heap(int n, const T *x, int *index) {
  for (int k = n / 2 - 1; k >= 0; k--) sift_index<Rev>(x, index, k, n - 1, index[k]);
}

// Moves the root to position i, for i = n-1 down to 1, sifting the element
// that was at i down from the root within 0 .. i-1.
template <bool Rev, typename T>
void unwind_index_heap(int n, const T *x, int *index) {
  for (int i = n - 1; i >= 1; i--) {
    const int item = index[i];
    index[i] = index[0];
    sift_index<Rev>(x, index, 0, i - 1, item);
  }
}

template <bool Rev, typename T>
void index_sort(int n, const T *x, int *index) {
  if (n <= 0) return;
  for (int i = 0; i < n; i++) index[i] = i;
  build_index_heap<Rev>(n, x, index);
  unwind_index_heap<Rev>(n, x, index);
}

// The in-place form: keys and companions move together.
template <bool Rev>
void sift_keys(float *x, int *companion, int start, int last, float key, int mate) {
  int i = start;
  int j = 2 * i + 1;
  while (j <= last) {
    if (j < last && above<Rev>(x[j + 1], x[j])) j++;
    if (!above<Rev>(x[j], key)) break;
    x[i] = x[j];
    if (companion) companion[i] = companion[j];
    i = j;
    j = 2 * i + 1;
  }
  x[i] = key;
  if (companion) companion[i] = mate;
}

template <bool Rev>
void in_place_sort(int n, float *x, int *companion) {
  if (n <= 1) return;
  for (int k = n / 2 - 1; k >= 0; k--) {
    sift_keys<Rev>(x, companion, k, n - 1, x[k], companion ? companion[k] : 0);
  }
  for (int i = n - 1; i >= 1; i--) {
    const float key = x[i];
    const int mate = companion ? companion[i] : 0;
    x[i] = x[0];
    if (companion) companion[i] = companion[0];
    sift_keys<Rev>(x, companion, 0, i - 1, key, mate);
  }
}

}  // namespace

void heap_sort(int n, const float *xarray, int *index) { index_sort<false>(n, xarray, index); }
void rev_heap_sort(int n, const float *xarray, int *index) { index_sort<true>(n, xarray, index); }
void heap_isort(int n, const int *xarray, int *index) { index_sort<false>(n, xarray, index); }
void rev_heap_isort(int n, const int *xarray, int *index) { index_sort<true>(n, xarray, index); }
void heap_dsort(int n, const double *xarray, int *index) { index_sort<false>(n, xarray, index); }
void rev_heap_dsort(int n, const double *xarray, int *index) { index_sort<true>(n, xarray, index); }

void heap_sort2(int n, float *xarray, int *iarray) { in_place_sort<false>(n, xarray, iarray); }
void rev_heap_sort2(int n, float *xarray, int *iarray) { in_place_sort<true>(n, xarray, iarray); }

void heap_init(int n, const float *xarray, int *index) { build_index_heap<false>(n, xarray, index); }
void reheap(int n, const float *xarray, int *index) { unwind_index_heap<false>(n, xarray, index); }
void rev_heap_init(int n, const float *xarray, int *index) { build_index_heap<true>(n, xarray, index); }
void rev_reheap(int n, const float *xarray, int *index) { unwind_index_heap<true>(n, xarray, index); }
void heap_iinit(int n, const int *xarray, int *index) { build_index_heap<false>(n, xarray, index); }
void ireheap(int n, const int *xarray, int *index) { unwind_index_heap<false>(n, xarray, index); }
void rev_heap_iinit(int n, const int *xarray, int *index) { build_index_heap<true>(n, xarray, index); }
void rev_ireheap(int n, const int *xarray, int *index) { unwind_index_heap<true>(n, xarray, index); }
void heap_dinit(int n, const double *xarray, int *index) { build_index_heap<false>(n, xarray, index); }
void dreheap(int n, const double *xarray, int *index) { unwind_index_heap<false>(n, xarray, index); }
void rev_heap_dinit(int n, const double *xarray, int *index) { build_index_heap<true>(n, xarray, index); }
void rev_dreheap(int n, const double *xarray, int *index) { unwind_index_heap<true>(n, xarray, index); }
