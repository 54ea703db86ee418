// Heapsorts by index or in place, ascending and descending, for float, int
// and double keys. Equal keys come out in the order the heap procedure gives,
// not in input order; callers' results depend on that order.
#ifndef TESSALY_HEAP_H
#define TESSALY_HEAP_H

// Index sorts: set index[i] = i, then permute index[0..n-1] so that
// xarray[index[0]] <= xarray[index[1]] <= ... (>= for the rev_ forms). The
// keys are not moved. n <= 0 does nothing. Cannot fail.
void heap_sort(int n, const float *xarray, int *index);
void rev_heap_sort(int n, const float *xarray, int *index);
void heap_isort(int n, const int *xarray, int *index);
void rev_heap_isort(int n, const int *xarray, int *index);
void heap_dsort(int n, const double *xarray, int *index);
void rev_heap_dsort(int n, const double *xarray, int *index);

// In-place sorts: reorder xarray[0..n-1] ascending (descending for rev_),
// applying every move also to iarray when it is not NULL. Cannot fail.
void heap_sort2(int n, float *xarray, int *iarray);
void rev_heap_sort2(int n, float *xarray, int *iarray);

// The two phases of the index sorts, on an index the caller has filled
// (heap_sort is index[i] = i, then heap_init, then reheap).
// heap_init arranges index[0..n-1] into a heap over the keys (largest key at
// index[0]; smallest for rev_); reheap then takes the heap apart into sorted
// order. n <= 1 leaves the index as it is.
void heap_init(int n, const float *xarray, int *index);
void reheap(int n, const float *xarray, int *index);
void rev_heap_init(int n, const float *xarray, int *index);
void rev_reheap(int n, const float *xarray, int *index);
void heap_iinit(int n, const int *xarray, int *index);
void ireheap(int n, const int *xarray, int *index);
void rev_heap_iinit(int n, const int *xarray, int *index);
void rev_ireheap(int n, const int *xarray, int *index);
void heap_dinit(int n, const double *xarray, int *index);
void dreheap(int n, const double *xarray, int *index);
void rev_heap_dinit(int n, const double *xarray, int *index);
void rev_dreheap(int n, const double *xarray, int *index);

#endif
