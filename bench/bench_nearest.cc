// Rate of find_nearest_neighbor: 100,000 patterns against 1,000 centres of 32
// inputs, on uniform patterns and on patterns clustered round the centres,
// next to a plain full-distance scan for comparison.
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "bench_util.h"
#include "distance.h"
#include "nearest.h"

namespace {

constexpr int kPatterns = 100000;
constexpr int kCenters = 1000;
constexpr int kInputs = 32;

struct Rows {
  std::vector<float> block;
  std::vector<float *> rows;
  Rows(int nrow, int ncol) : block(static_cast<size_t>(nrow) * ncol), rows(nrow) {
    for (int i = 0; i < nrow; ++i) rows[i] = block.data() + static_cast<size_t>(i) * ncol;
  }
};

// The search without the early stop: every distance in full.
int full_scan(const float *inputs, const float *const *centers, int ninputs, int ncenters) {
  float best = 3.4028235e38f;
  int nearest = 0;
  for (int i = 0; i < ncenters; ++i) {
    const float d = l2dist(ninputs, inputs, centers[i]);
    if (d < best) {
      best = d;
      nearest = i;
    }
  }
  return nearest;
}

// Runs the search over every pattern three times and reports the fastest
// round, which is the least disturbed by other work on the machine.
template <typename Search>
void run(const char *label, const Rows &patterns, const Rows &centers, Search search) {
  double fastest = 0.0;
  long checksum = 0;
  for (int round = 0; round < 3; ++round) {
    const auto start = std::chrono::steady_clock::now();
    checksum = 0;
    for (int p = 0; p < kPatterns; ++p)
      checksum += search(patterns.rows[p], centers.rows.data(), kInputs, kCenters);
    const double elapsed = bench_util::seconds_since(start);
    if (round == 0 || elapsed < fastest) fastest = elapsed;
  }
  std::printf("%-36s %8.3f s %12.0f patterns/s (checksum %ld)\n", label, fastest,
              kPatterns / fastest, checksum);
}

}  // namespace

int main() {
  std::mt19937 gen(12345);
  std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
  std::normal_distribution<float> noise(0.0f, 0.05f);
  std::uniform_int_distribution<int> pick(0, kCenters - 1);

  Rows centers(kCenters, kInputs);
  for (float &x : centers.block) x = uniform(gen);
  Rows uniform_patterns(kPatterns, kInputs);
  for (float &x : uniform_patterns.block) x = uniform(gen);
  Rows clustered_patterns(kPatterns, kInputs);
  for (int p = 0; p < kPatterns; ++p) {
    const float *c = centers.rows[pick(gen)];
    for (int i = 0; i < kInputs; ++i) clustered_patterns.rows[p][i] = c[i] + noise(gen);
  }

  std::printf("find_nearest_neighbor: %d patterns x %d centres x %d inputs\n", kPatterns,
              kCenters, kInputs);
  run("uniform patterns, full distances", uniform_patterns, centers, full_scan);
  run("uniform patterns, nearest", uniform_patterns, centers, find_nearest_neighbor);
  run("clustered patterns, full distances", clustered_patterns, centers, full_scan);
  run("clustered patterns, nearest", clustered_patterns, centers, find_nearest_neighbor);
  return 0;
}
