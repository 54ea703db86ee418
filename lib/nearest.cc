// Nearest and k-nearest centre search and the arg-max.
#include "nearest.h"

#include "distance.h"

#include <cmath>
#include <cstring>

namespace {

// The starting "best distance" of every search: the largest float.
constexpr float kFar = 3.4028235e38f;

// Four lanes, one centre each, in the compiler's portable vector extension.
using Float4 = float __attribute__((vector_size(16)));
using Int4 = int __attribute__((vector_size(16)));

inline Float4 load4(const float *p) {
  Float4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Adds inputs j .. j+3 to the running sums of four centres, one lane per
// centre: the rows are loaded four wide and turned into columns, and each lane
// adds its terms in input order, as l2dist does.
inline void add_four_inputs(Float4 &sums, const float *x, const float *const *rows, int j) {
  const Float4 a = load4(rows[0] + j);
  const Float4 b = load4(rows[1] + j);
  const Float4 c = load4(rows[2] + j);
  const Float4 d = load4(rows[3] + j);
  // 4x4 transpose: lo/hi interleave pairs of rows, then pairs of pairs.
  const Float4 ab_lo = __builtin_shufflevector(a, b, 0, 4, 1, 5);
  const Float4 ab_hi = __builtin_shufflevector(a, b, 2, 6, 3, 7);
  const Float4 cd_lo = __builtin_shufflevector(c, d, 0, 4, 1, 5);
  const Float4 cd_hi = __builtin_shufflevector(c, d, 2, 6, 3, 7);
  const Float4 col0 = __builtin_shufflevector(ab_lo, cd_lo, 0, 1, 4, 5);
  const Float4 col1 = __builtin_shufflevector(ab_lo, cd_lo, 2, 3, 6, 7);
  const Float4 col2 = __builtin_shufflevector(ab_hi, cd_hi, 0, 1, 4, 5);
  const Float4 col3 = __builtin_shufflevector(ab_hi, cd_hi, 2, 3, 6, 7);
  Float4 diff = x[0] - col0;
  sums += diff * diff;
  diff = x[1] - col1;
  sums += diff * diff;
  diff = x[2] - col2;
  sums += diff * diff;
  diff = x[3] - col3;
  sums += diff * diff;
}

// Adds input j to the running sums of four centres.
inline void add_one_input(Float4 &sums, float x, const float *const *rows, int j) {
  const Float4 column = {rows[0][j], rows[1][j], rows[2][j], rows[3][j]};
  const Float4 diff = x - column;
  sums += diff * diff;
}

// True when every lane's sum is strictly above limit.
inline bool all_above(Float4 sums, float limit) {
  const Int4 above = sums > limit;
  return (above[0] & above[1] & above[2] & above[3]) != 0;
}

}  // namespace

int find_nearest_neighbor(const float *inputs, const float *const *centers, int ninputs,
                          int ncenters) {
  if (ninputs < 1 || ncenters < 1) return -1;
  // Partial sums only grow (every term is >= 0 and float addition is
  // monotone), so a centre abandoned once its sum exceeds the best could not
  // have replaced it: the early stop gives the answer the full distances give.
  // Eight centres are summed side by side so that their additions overlap;
  // each sum still runs from input 0 upward, so every distance is exactly the
  // l2dist value. A group stops when all eight sums are past the best known
  // when it started, which is never below the best at any later comparison.
  float best = kFar;
  int nearest = 0;
  int i = 0;
  for (; i + 8 <= ncenters; i += 8) {
    Float4 low = {0.0f, 0.0f, 0.0f, 0.0f};   // sums of centres i .. i+3
    Float4 high = {0.0f, 0.0f, 0.0f, 0.0f};  // sums of centres i+4 .. i+7
    const float limit = best;
    bool stopped = false;
    int j = 0;
    for (; j + 4 <= ninputs; j += 4) {
      add_four_inputs(low, inputs + j, centers + i, j);
      add_four_inputs(high, inputs + j, centers + i + 4, j);
      // Testing after every eighth input costs less than it saves.
      if ((j + 4) % 8 == 0 && all_above(low, limit) && all_above(high, limit)) {
        stopped = true;
        break;
      }
    }
    if (!stopped) {
      for (; j < ninputs; ++j) {
        add_one_input(low, inputs[j], centers + i, j);
        add_one_input(high, inputs[j], centers + i + 4, j);
      }
    }
    for (int g = 0; g < 8; ++g) {
      const float d = g < 4 ? low[g] : high[g - 4];
      if (d < best) {
        best = d;
        nearest = i + g;
      }
    }
  }
  for (; i < ncenters; ++i) {
    const float d = l2dist_quit(ninputs, inputs, centers[i], best);
    if (d < best) {
      best = d;
      nearest = i;
    }
  }
  return nearest;
}

void find_k_nearest_neighbors(const float *inputs, const float *const *centers, float *dists,
                              int *neighbors, int ninputs, int ncenters, int k) {
  if (k <= 0 || dists == nullptr || neighbors == nullptr) return;
  for (int j = 0; j < k; ++j) {
    dists[j] = kFar;
    neighbors[j] = -1;
  }
  if (k > ncenters) k = ncenters;
  if (k <= 0 || ninputs <= 0 || inputs == nullptr || centers == nullptr) return;
  for (int i = 0; i < ncenters; ++i) {
    // Only a distance strictly below the last slot enters, so stopping once
    // the sum passes it changes nothing.
    const float d = l2dist_quit(ninputs, inputs, centers[i], dists[k - 1]);
    if (!(d < dists[k - 1])) continue;
    int slot = k - 1;
    while (slot > 0 && dists[slot - 1] > d) {
      dists[slot] = dists[slot - 1];
      neighbors[slot] = neighbors[slot - 1];
      --slot;
    }
    dists[slot] = d;
    neighbors[slot] = i;
  }
}

int max_pick(const float *vec, int size) {
  if (size < 2) return 0;
  int best = 0;
  for (int i = 1; i < size; ++i)
    if (vec[i] > vec[best]) best = i;
  return best;
}

int int_max_pick(const int *vec, int size) {
  if (size < 2) return 0;
  int best = 0;
  for (int i = 1; i < size; ++i)
    if (vec[i] > vec[best]) best = i;
  return best;
}

int max_pick_int(const int *vec, int size) { return int_max_pick(vec, size); }

int find_nearest_distances(const float *inputs, const float *const *centers, float *dists,
                           int ninputs, int ncenters) {
  int best = 0;
  for (int i = 0; i < ncenters; ++i) {
    dists[i] = static_cast<float>(
        std::sqrt(static_cast<double>(l2dist(ninputs, inputs, centers[i]))));
    if (dists[i] < dists[best]) best = i;
  }
  return best;
}
