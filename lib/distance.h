// Squared Euclidean distances (plain, weighted, with an early stop) and the
// addition of probabilities held as logarithms.
#ifndef TESSALY_DISTANCE_H
#define TESSALY_DISTANCE_H

// Sum over i < n of (vector1[i] - vector2[i])^2, accumulated in float from
// element 0 upward; no square root. 0 when n < 1. Cannot fail.
float l2dist(int n, const float *vector1, const float *vector2);

// Sum over i < n of (vector1[i] - vector2[i])^2 x weight[i]. Cannot fail.
float l2dist_weight(int n, const float *vector1, const float *vector2, const float *weight);

// As l2dist, but returns the running sum as soon as it is strictly greater
// than max (so the result exceeds max exactly when the full sum would).
float l2dist_quit(int n, const float *vector1, const float *vector2, float max);

// As l2dist_weight with the same early stop as l2dist_quit.
float l2dist_quit_weight(int n, const float *vector1, const float *vector2, const float *weight,
                         float max);

// log10(10^x + 10^y) for base-10 logarithms x and y, without leaving the log
// domain: the larger of the two when they differ by more than 16.
float logadd(float x, float y);

// ln(e^x + e^y) for natural logarithms, with the same cut-off of 16.
float lnadd(float x, float y);

#endif
