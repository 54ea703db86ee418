// Classification rates of the codebook and random-centre models over a
// region-plot grid: an LVQ codebook of 1,000 vectors and a random-centre
// model of 1,000 centres in 10 inputs, each against a straight
// nearest-centre loop over the same vectors and grid (the limit).
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "bench_util.h"
#include "lvq_pack.h"
#include "ran_clus_pack.h"

namespace {

using bench_util::seconds_since;

constexpr int kVectors = 1000;
constexpr int kInputs = 10;
constexpr int kClasses = 5;
// A 200 x 200 grid over the two plotted inputs, the others held at 0, as
// the region plot classifies it.
constexpr int kGrid = 200;
constexpr float kLow = -3.0f, kHigh = 3.0f;

// Every grid point in turn: fn(point) for each, points built in place.
template <typename Fn>
long over_grid(Fn fn) {
  std::vector<float> x(kInputs, 0.0f);
  long sum = 0;
  const float step = (kHigh - kLow) / static_cast<float>(kGrid - 1);
  for (int i = 0; i < kGrid; i++) {
    x[0] = kLow + step * static_cast<float>(i);
    for (int j = 0; j < kGrid; j++) {
      x[1] = kLow + step * static_cast<float>(j);
      sum += fn(x.data());
    }
  }
  return sum;
}

// The limit: full squared distance to every vector, kept minimum.
int straight_nearest(float **centers, const float *x) {
  int best = 0;
  float best_dist = 3.4028235e38f;
  for (int c = 0; c < kVectors; c++) {
    float d = 0.0f;
    for (int k = 0; k < kInputs; k++) {
      const float diff = x[k] - centers[c][k];
      d += diff * diff;
    }
    if (d < best_dist) {
      best_dist = d;
      best = c;
    }
  }
  return best;
}

void report(const char *name, double secs) {
  std::printf("%-26s %12.0f classifications/s\n", name, kGrid * kGrid / secs);
}

template <typename Fn>
void timed(const char *name, Fn fn) {
  const auto start = std::chrono::steady_clock::now();
  const long checksum = over_grid(fn);
  report(name, seconds_since(start));
  std::printf("%-26s checksum %ld\n", "", checksum);
}

}  // namespace

int main() {
  std::mt19937 gen(1);
  std::uniform_real_distribution<float> place(kLow, kHigh);
  std::uniform_int_distribution<int> label(0, kClasses - 1);
  const int no_features[] = {0};

  const int lvq = lvq_build(kInputs, kClasses, kVectors);
  lvq_init(lvq, no_features, LVQ_LVQ1, 0.3f, 0.0f, 0.0f);
  float **codebook = *static_cast<float ***>(lvq_param(lvq, "centers"));
  int *classes = *static_cast<int **>(lvq_param(lvq, "classes"));
  for (int c = 0; c < kVectors; c++) {
    for (int k = 0; k < kInputs; k++) codebook[c][k] = place(gen);
    classes[c] = label(gen);
  }

  const int ncenters[] = {kVectors};
  const int centres = ran_clus_build(kInputs, kClasses, ncenters, 0);
  ran_clus_init(centres, no_features);
  std::vector<float> x(kInputs);
  for (int c = 0; c < kVectors; c++) {
    for (float &v : x) v = place(gen);
    ran_clus_inc_train(centres, x.data(), 0);
  }
  float **centre_rows = *static_cast<float ***>(ran_clus_param(centres, "pcenter"));

  timed("lvq_classify", [&](const float *p) { return lvq_classify(lvq, p); });
  timed("straight loop (codebook)",
        [&](const float *p) { return classes[straight_nearest(codebook, p)]; });
  timed("ran_clus_cluster", [&](const float *p) { return ran_clus_cluster(centres, p); });
  timed("straight loop (centres)",
        [&](const float *p) { return straight_nearest(centre_rows, p); });

  ran_clus_free(centres);
  lvq_free(lvq);
  return 0;
}
