// Draws from the C library's seeded random() generator: uniform, Gaussian,
// discrete and integer values, and the shuffle that orders training patterns.
#ifndef TESSALY_RANDOM_H
#define TESSALY_RANDOM_H

// One draw divided by 2^31 - 1, the integer passing through float first; the
// result lies in [0, 1] and can be exactly 1.0. Cannot fail.
float random_uniform(void);

// A normal deviate mean + sdev * x from two draws (Box-Muller, cosine branch
// only). A first draw of 0 counts as 1 / (2^31 - 1), so the result is always
// finite. Cannot fail.
float random_gauss(float mean, float sdev);

// 1 with probability p (one draw u, 1 when u <= p), else 0. Cannot fail.
int random_event(float p);

// The normal density with mean m and deviation sigma at x; makes no draw.
float random_gauss_height(float m, float sigma, float x);

// The first index whose running float sum of pprobs[0..n-1] reaches one
// uniform draw. When the sum never reaches it: a warning and -1, which the
// caller must not use as an index. The probabilities are not normalised.
int random_select(const float *pprobs, int n);

// A value in n1 .. n2 (each equally likely) from one draw; n2 < n1 is not
// checked. Cannot fail.
int random_int(int n1, int n2);

// Shuffles index_list[0..list_length-1] in place: position i, in increasing
// order, is exchanged with a position drawn over the whole list. Repeats
// exactly for a seed (the shuffle is not uniform, on purpose).
void randomize_index_list(int *index_list, int list_length);

// Stores the seed used by set_nn_random.
void set_random_seed(int seed);

// Seeds random() from the stored seed through initstate/setstate on a
// 256-byte state kept by this module for the rest of the process.
void set_nn_random(void);

#endif
