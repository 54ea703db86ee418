// Leader clustering rates: one training pass and one nearest-centre pass over
// a generated 100,000 x 50 data set whose threshold yields a few hundred
// centres, against a straight nearest-centre loop over the same centres.
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "bench_util.h"
#include "vanguard.h"

namespace {

using bench_util::seconds_since;

constexpr int kPatterns = 100000;
constexpr int kInputs = 50;
constexpr int kGroups = 300;
// Within a group the squared distance is about 2 x 50 x 0.1^2 = 1; between
// groups several hundred: each group leaves about one centre.
constexpr float kSpread = 0.1f;
constexpr float kDelta = 4.0f;

}  // namespace

int main() {
  std::mt19937 gen(1);
  std::uniform_real_distribution<float> place(0.0f, 10.0f);
  std::normal_distribution<float> jitter(0.0f, kSpread);
  std::uniform_int_distribution<int> pick(0, kGroups - 1);
  std::vector<float> means(static_cast<size_t>(kGroups) * kInputs);
  for (float &m : means) m = place(gen);
  std::vector<float> data(static_cast<size_t>(kPatterns) * kInputs);
  for (int p = 0; p < kPatterns; p++) {
    const float *mean = &means[static_cast<size_t>(pick(gen)) * kInputs];
    for (int j = 0; j < kInputs; j++) data[static_cast<size_t>(p) * kInputs + j] = mean[j] + jitter(gen);
  }

  const int model = vanguard_build(kInputs, 0);
  const int no_features[] = {0};
  vanguard_init(model, no_features, kDelta);
  auto start = std::chrono::steady_clock::now();
  for (int p = 0; p < kPatterns; p++) vanguard_inc_train(model, &data[static_cast<size_t>(p) * kInputs]);
  const double train_secs = seconds_since(start);
  const int ncenters = *static_cast<int *>(vanguard_param(model, "ncenters"));
  std::printf("centres: %d\n", ncenters);
  std::printf("train:          %10.0f patterns/s\n", kPatterns / train_secs);

  long checksum = 0;
  start = std::chrono::steady_clock::now();
  for (int p = 0; p < kPatterns; p++) checksum += vanguard_cluster(model, &data[static_cast<size_t>(p) * kInputs]);
  const double cluster_secs = seconds_since(start);
  std::printf("cluster:        %10.0f patterns/s\n", kPatterns / cluster_secs);

  // The practical limit: squared distances to the same centres, kept minimum.
  float **centers = *static_cast<float ***>(vanguard_param(model, "pcenter"));
  long straight_sum = 0;
  start = std::chrono::steady_clock::now();
  for (int p = 0; p < kPatterns; p++) {
    const float *x = &data[static_cast<size_t>(p) * kInputs];
    float best = 3.4028235e38f;
    int best_i = 0;
    for (int i = 0; i < ncenters; i++) {
      const float *c = centers[i];
      float d = 0.0f;
      for (int j = 0; j < kInputs; j++) {
        const float diff = x[j] - c[j];
        d += diff * diff;
      }
      if (d < best) {
        best = d;
        best_i = i;
      }
    }
    straight_sum += best_i;
  }
  const double straight_secs = seconds_since(start);
  std::printf("straight loop:  %10.0f patterns/s\n", kPatterns / straight_secs);
  std::printf("(checksums %ld %ld)\n", checksum, straight_sum);
  vanguard_free(model);
  return 0;
}
