// The feature-subset search on a generated data set of 2,000 patterns, 10
// inputs (three of them informative) and 4 classes: a forward search with
// 5 folds and 16 centres. Prints the total time, the time per candidate and
// the share of the time spent loading the data file (each candidate loads
// it twice), beside what those loads would cost if every one parsed the
// file.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "allocate.h"
#include "bench_util.h"
#include "class_data.h"
#include "cross.h"
#include "subsetsearch.h"

namespace {

using bench_util::seconds_since;

constexpr int kPatterns = 2000;
constexpr int kInputs = 10;
constexpr int kClasses = 4;
constexpr int kFolds = 5;
constexpr int kCandidates = kInputs * (kInputs + 1) / 2;  // forward search to the full set

double cpu_seconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

void write_data(const std::string &path) {
  std::mt19937 gen(3);
  std::normal_distribution<float> noise(0.0f, 1.0f);
  FILE *fp = std::fopen(path.c_str(), "w");
  for (int p = 0; p < kPatterns; p++) {
    const int c = p % kClasses;
    std::fprintf(fp, "%d", c);
    for (int j = 0; j < kInputs; j++) {
      // Inputs 0..2 shift with the class; the others are noise.
      const float shift = j < 3 ? static_cast<float>((c >> (j % 2)) & 1) * 1.5f : 0.0f;
      std::fprintf(fp, " %.5g", static_cast<double>(shift + noise(gen)));
    }
    std::fprintf(fp, "\n");
  }
  std::fclose(fp);
}

// Seconds taken by n loads of the data file with every input.
double loads(const std::string &dir, int n) {
  const int all[] = {0};
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < n; i++)
    class_data_exit(class_data_read(dir.c_str(), "bench.data", kPatterns, kInputs, kInputs,
                                    kClasses, all, 0, 0));
  return seconds_since(start);
}

}  // namespace

int main() {
  char dir_template[] = "/tmp/tessaly_search_bench.XXXXXX";
  if (mkdtemp(dir_template) == nullptr) return 1;
  const std::string dir = std::string(dir_template) + "/";
  write_data(dir + "bench.data");

  char *train[kFolds + 1];
  char *test[kFolds + 1];
  build_cross_valid_masks(kFolds, train, test);
  const int ncenters[] = {16};
  const int no_features[] = {0};
  const auto start = std::chrono::steady_clock::now();
  const double cpu_start = cpu_seconds();
  subsetsearch(0, 0, 0, "feat_sel.param", 0, 0, 0.0f, 1.0f, nullptr, 0, kInputs, kInputs,
               no_features, kClasses, 0, kPatterns, 0, -1, 0, 0, kFolds, kFolds, 0, nullptr,
               train + 1, test + 1, dir.c_str(), "bench.data", "", dir.c_str(), "bench.err", "",
               nullptr, "bench\n", 0, 0, 0, nullptr, nullptr, 0, 0, 1, 0, 0, 1.0f, 1.0f, 0.01f,
               "kmeans.param", 1e-6f, 0.1f, 0.01f, 0.01f, 0, 1.0f, 1, 10, 1.0f, 1.0f, 0, 0, 1,
               ncenters);
  const double total = seconds_since(start);
  const double cpu = cpu_seconds() - cpu_start;

  // What the search's 2 x kCandidates loads cost: with the lines kept for the
  // run (one parse, then copies), and parsed every time.
  class_data_keep_lines(1);
  const double kept = loads(dir, 2 * kCandidates);
  class_data_keep_lines(0);
  const double parsed = loads(dir, 2 * kCandidates);

  std::printf("forward search: %d inputs, %d classes, %d patterns, %d folds, 16 centres\n", kInputs,
              kClasses, kPatterns, kFolds);
  std::printf("total:          %.3f s wall, %.3f s CPU, %d candidates\n", total, cpu, kCandidates);
  std::printf("per candidate:  %.2f ms\n", 1000.0 * total / kCandidates);
  std::printf("data loading:   %.1f ms (%.1f%% of the run) with the lines kept;\n",
              1000.0 * kept, 100.0 * kept / total);
  std::printf("                %.1f ms (%.1f%% of such a run) parsing the file for every load\n",
              1000.0 * parsed, 100.0 * parsed / (total - kept + parsed));
  for (int i = 0; i <= kFolds; i++) {
    nn_free(train[i], "mask");
    nn_free(test[i], "mask");
  }
  for (const char *name : {"bench.data", "kmeans.param", "feat_sel.param"})
    std::remove((dir + name).c_str());
  std::remove(dir.c_str());
  return 0;
}
