// Binary-splitting k-means on a generated 50,000 x 10 data set with 64
// centres: training time, iterations and the final average squared distance
// of a pattern to its nearest centre. The data set is also written as a
// class data file (default /tmp/tessaly_kmeans_bench.data, or the first
// argument) for kmeans_sklearn.py, which clusters the same file.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "bench_util.h"
#include "distance.h"
#include "kmeans.h"
#include "nearest.h"

namespace {

using bench_util::seconds_since;

constexpr int kPatterns = 50000;
constexpr int kInputs = 10;
constexpr int kCenters = 64;
constexpr int kGroups = 100;  // more groups than centres: no exact answer to find

}  // namespace

int main(int argc, char **argv) {
  const char *path = argc > 1 ? argv[1] : "/tmp/tessaly_kmeans_bench.data";
  std::mt19937 gen(1);
  std::uniform_real_distribution<float> place(0.0f, 10.0f);
  std::normal_distribution<float> jitter(0.0f, 0.5f);
  std::uniform_int_distribution<int> pick(0, kGroups - 1);
  std::vector<float> means(static_cast<size_t>(kGroups) * kInputs);
  for (float &m : means) m = place(gen);
  std::vector<float> data(static_cast<size_t>(kPatterns) * kInputs);
  FILE *fp = std::fopen(path, "w");
  if (fp == nullptr) {
    std::perror(path);
    return 1;
  }
  for (int p = 0; p < kPatterns; p++) {
    const int group = pick(gen);
    float *x = &data[static_cast<size_t>(p) * kInputs];
    std::fprintf(fp, "%d", group % 4);
    for (int j = 0; j < kInputs; j++) {
      // Written and kept with the same rounding, so both programs see one data set.
      char text[32];
      std::snprintf(text, sizeof text, "%.6g", means[static_cast<size_t>(group) * kInputs + j] + jitter(gen));
      x[j] = std::strtof(text, nullptr);
      std::fprintf(fp, " %s", text);
    }
    std::fprintf(fp, "\n");
  }
  std::fclose(fp);

  std::printf("data: %d x %d, %d centres (written to %s)\n", kPatterns, kInputs, kCenters, path);
  const std::vector<float> unit(kInputs, 1.0f);
  const int no_features[] = {0};
  // The program's defaults, then a tighter convergence test.
  const struct {
    float stop_percentage;
    int max_iteration;
  } settings[] = {{1.0f, 10}, {0.1f, 50}};
  for (const auto &s : settings) {
    const int model = kmeans_build(kInputs, kCenters);
    kmeans_init(model, no_features, unit.data(), s.stop_percentage, 1.0f, s.max_iteration, 1, 0);
    const auto start = std::chrono::steady_clock::now();
    int result = 0, iterations = 0, centers = 0, nvectors = 0;
    float error = 0.0f;
    while (result == 0) {
      for (int p = 0; p < kPatterns; p++)
        kmeans_batch_train(model, &data[static_cast<size_t>(p) * kInputs]);
      result = kmeans_batch_update(model, &iterations, &centers, &error, &nvectors);
    }
    const double secs = seconds_since(start);
    float **pcenter = *static_cast<float ***>(kmeans_param(model, "pcenter"));
    double total = 0.0;
    for (int p = 0; p < kPatterns; p++) {
      const float *x = &data[static_cast<size_t>(p) * kInputs];
      total += l2dist(kInputs, x, pcenter[find_nearest_neighbor(x, pcenter, kInputs, result)]);
    }
    std::printf("k-means (stop %g%%, at most %d iterations per size): %.3f s, %d iterations "
                "(%.1f ms each)\n",
                static_cast<double>(s.stop_percentage), s.max_iteration, secs, iterations,
                1000.0 * secs / iterations);
    std::printf("  last iteration's average squared error %.4f; final average squared distance "
                "to the nearest centre %.4f\n",
                static_cast<double>(error), total / kPatterns);
    kmeans_free(model);
  }
  return 0;
}
