// Nearest and k-nearest centre search and the arg-max over output vectors.
#ifndef TESSALY_NEAREST_H
#define TESSALY_NEAREST_H

// Row of centers[0 .. ncenters-1] (each of ninputs floats) with the smallest
// l2dist to inputs; the first of equally near centres wins. Returns -1 when
// ninputs or ncenters is below 1, and 0 when no distance is below the largest
// float (overflowed or NaN inputs). Cannot fail.
int find_nearest_neighbor(const float *inputs, const float *const *centers, int ninputs,
                          int ncenters);

// Fills dists[0 .. k-1] and neighbors[0 .. k-1] (caller's arrays) with the k
// nearest centres in ascending l2dist, the earlier centre first among equal
// distances. k is capped at ncenters; every requested slot starts as
// 3.4028235e38 / -1, so slots beyond the cap keep those values. Nothing is done
// when k < 1 or dists or neighbors is NULL; only the slots are set when
// ninputs < 1 or inputs or centers is NULL. Cannot fail.
void find_k_nearest_neighbors(const float *inputs, const float *const *centers, float *dists,
                              int *neighbors, int ninputs, int ncenters, int k);

// Index of the first largest element of vec[0 .. size-1]; 0 when size < 2.
int max_pick(const float *vec, int size);

// The same for int vectors (two names for one operation).
int int_max_pick(const int *vec, int size);
int max_pick_int(const int *vec, int size);

// Fills dists[0 .. ncenters-1] (the caller's array) with the Euclidean
// distances of inputs to each centre (the square root of l2dist, taken in
// double and stored as float) and returns the nearest centre's row, the
// first of equal distances; 0, with dists untouched, when ncenters < 1.
// Cannot fail.
int find_nearest_distances(const float *inputs, const float *const *centers, float *dists,
                           int ninputs, int ncenters);

#endif
