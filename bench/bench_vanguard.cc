// Leader clustering on a generated 1,000,000 x 20 data set whose threshold
// leaves about one centre per group (several hundred in all), CPU seconds,
// best of three:
// - the training pass of the module against an early-exit loop written in
//   line over the same data, one centre at a time (stop at the first centre
//   within the threshold, stop a distance sum once it passes the
//   threshold); both must make the same centres;
// - the test pass (nearest centre with every distance filled in) over the
//   first 100,000 patterns against a straight nearest-centre loop.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "bench_util.h"
#include "vanguard.h"

namespace {

using bench_util::process_cpu_seconds;

constexpr int kPatterns = 1000000;
constexpr int kInputs = 20;
constexpr int kGroups = 800;
constexpr int kClusterPatterns = 100000;
constexpr int kRounds = 3;
// Within a group the squared distance is about 2 x 20 x 0.15^2 = 0.9;
// between groups several hundred: each group leaves about one centre.
constexpr float kSpread = 0.15f;
constexpr float kDelta = 4.0f;

const float *pattern(const std::vector<float> &data, int p) {
  return &data[static_cast<size_t>(p) * kInputs];
}

// Leader clustering in line with both early exits, one centre at a time,
// centres appended to one block.
std::vector<float> early_exit_pass(const std::vector<float> &data) {
  std::vector<float> centres;
  centres.reserve(static_cast<size_t>(4 * kGroups) * kInputs);
  for (int p = 0; p < kPatterns; p++) {
    const float *x = pattern(data, p);
    const size_t ncentres = centres.size() / kInputs;
    bool near = false;
    for (size_t i = 0; i < ncentres && !near; i++) {
      const float *c = &centres[i * kInputs];
      float d = 0.0f;
      int j = 0;
      for (; j < kInputs; j++) {
        const float diff = x[j] - c[j];
        d += diff * diff;
        if (d > kDelta) break;
      }
      near = j == kInputs && d <= kDelta;
    }
    if (!near) centres.insert(centres.end(), x, x + kInputs);
  }
  return centres;
}

// The module's pass; the model is left for the caller.
int module_pass(const std::vector<float> &data) {
  const int model = vanguard_build(kInputs, 0);
  const int no_features[] = {0};
  vanguard_init(model, no_features, kDelta);
  for (int p = 0; p < kPatterns; p++) vanguard_inc_train(model, pattern(data, p));
  return model;
}

template <typename Fn>
double best_cpu_seconds(Fn fn) {
  double best = 1e30;
  for (int round = 0; round < kRounds; round++) {
    const double start = process_cpu_seconds();
    fn();
    best = std::min(best, process_cpu_seconds() - start);
  }
  return best;
}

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

  std::vector<float> limit_centres;
  const double limit_secs = best_cpu_seconds([&] { limit_centres = early_exit_pass(data); });
  int model = -1;
  const double train_secs = best_cpu_seconds([&] {
    if (model >= 0) vanguard_free(model);
    model = module_pass(data);
  });
  const int ncenters = *static_cast<int *>(vanguard_param(model, "ncenters"));
  float **centers = *static_cast<float ***>(vanguard_param(model, "pcenter"));
  const bool same = limit_centres.size() == static_cast<size_t>(ncenters) * kInputs &&
                    std::memcmp(limit_centres.data(), centers[0], limit_centres.size() * sizeof(float)) == 0;
  std::printf("%d x %d, threshold %g: %d centres; early-exit loop: %s centres\n", kPatterns, kInputs,
              static_cast<double>(kDelta), ncenters, same ? "the same" : "DIFFERENT");
  std::printf("train pass:       %7.3f s CPU\n", train_secs);
  std::printf("early-exit loop:  %7.3f s CPU\n", limit_secs);
  std::printf("ratio train / early-exit loop: %.2f\n", train_secs / limit_secs);

  long checksum = 0;
  const double cluster_secs = best_cpu_seconds([&] {
    checksum = 0;
    for (int p = 0; p < kClusterPatterns; p++) checksum += vanguard_cluster(model, pattern(data, p));
  });
  // The limit of the test pass: squared distances to the same centres, kept minimum.
  long straight_sum = 0;
  const double straight_secs = best_cpu_seconds([&] {
    straight_sum = 0;
    for (int p = 0; p < kClusterPatterns; p++) {
      const float *x = pattern(data, p);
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
  });
  std::printf("\ntest pass, first %d patterns (checksums %ld %ld)\n", kClusterPatterns, checksum,
              straight_sum);
  std::printf("cluster:          %7.3f s CPU\n", cluster_secs);
  std::printf("straight loop:    %7.3f s CPU\n", straight_secs);
  std::printf("ratio cluster / straight loop: %.2f\n", cluster_secs / straight_secs);
  vanguard_free(model);
  return same && checksum == straight_sum ? 0 : 1;
}
