// Gaussian-mixture EM speed: passes over a generated data set of 100,000
// (or the given number of) patterns x 8 inputs of two classes, 8 Gaussians
// per class, full and diagonal covariances (one per Gaussian), started from
// 8 patterns of each class with unit variances. Prints the CPU seconds per
// pass (mean, median and best of the passes) and the average log-likelihood
// per pattern after the last pass. Usage: bench_mixture [passes [dump_dir
// [patterns]]]; with a dump directory (other than "-") the data (data.txt:
// class, inputs) and starting centres (centres.txt: class, centre) are
// written there for the peer comparison of mixture_vs_sklearn.py.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench_util.h"
#include "blend.h"
#include "clust_param.h"

namespace {

// The passes are timed in CPU time, which other work on the machine
// disturbs less than the clock.
using bench_util::process_cpu_seconds;

int g_patterns = 100000;  // set from the command line
constexpr int kInputs = 8;
constexpr int kClasses = 2;
constexpr int kGauss = 8;

struct Data {
  std::vector<float> x;  // [g_patterns][kInputs]
  std::vector<int> c;    // [g_patterns]
  const float *row(int p) const { return &x[static_cast<size_t>(p) * kInputs]; }
};

// Each class a mixture of kGauss axis-aligned blobs.
Data generate() {
  std::mt19937 gen(5);
  std::uniform_real_distribution<float> place(0.0f, 10.0f), spread(0.5f, 1.5f);
  std::normal_distribution<float> unit(0.0f, 1.0f);
  std::uniform_int_distribution<int> pick(0, kClasses * kGauss - 1);
  std::vector<float> means(kClasses * kGauss * kInputs), sdevs(kClasses * kGauss * kInputs);
  for (float &m : means) m = place(gen);
  for (float &s : sdevs) s = spread(gen);
  Data d;
  d.x.resize(static_cast<size_t>(g_patterns) * kInputs);
  d.c.resize(g_patterns);
  for (int p = 0; p < g_patterns; p++) {
    const int blob = pick(gen);
    d.c[static_cast<size_t>(p)] = blob / kGauss;
    for (int k = 0; k < kInputs; k++)
      d.x[static_cast<size_t>(p) * kInputs + k] =
          means[static_cast<size_t>(blob * kInputs + k)] + sdevs[static_cast<size_t>(blob * kInputs + k)] * unit(gen);
  }
  return d;
}

// Starting centres: patterns 0, 997, 2 x 997, ... of each class.
std::vector<std::vector<int>> starting_rows(const Data &d) {
  std::vector<std::vector<int>> rows(kClasses);
  std::vector<int> seen(kClasses, 0);
  for (int p = 0; p < g_patterns; p++) {
    const int c = d.c[static_cast<size_t>(p)];
    if (seen[static_cast<size_t>(c)]++ % 997 == 0 && rows[static_cast<size_t>(c)].size() < kGauss)
      rows[static_cast<size_t>(c)].push_back(p);
  }
  return rows;
}

int cluster(const Data &d, const std::vector<std::vector<int>> &rows) {
  const int counts[kClasses] = {kGauss, kGauss};
  const int clus = cluster_build(kInputs, kClasses * kGauss, kClasses, 1, counts);
  for (int c = 0; c < kClasses; c++) {
    float **centers = *static_cast<float ***>(cluster_param(clus, "pcenter", c));
    float **variances = *static_cast<float ***>(cluster_param(clus, "pvariance", c));
    for (int g = 0; g < kGauss; g++)
      for (int k = 0; k < kInputs; k++) {
        centers[g][k] = d.row(rows[static_cast<size_t>(c)][static_cast<size_t>(g)])[k];
        variances[g][k] = 1.0f;
      }
  }
  return clus;
}

void dump(const std::string &dir, const Data &d, const std::vector<std::vector<int>> &rows) {
  FILE *fp = std::fopen((dir + "/data.txt").c_str(), "w");
  for (int p = 0; p < g_patterns; p++) {
    std::fprintf(fp, "%d", d.c[static_cast<size_t>(p)]);
    for (int k = 0; k < kInputs; k++) std::fprintf(fp, " %.9g", static_cast<double>(d.row(p)[k]));
    std::fputc('\n', fp);
  }
  std::fclose(fp);
  fp = std::fopen((dir + "/centres.txt").c_str(), "w");
  for (int c = 0; c < kClasses; c++)
    for (int r : rows[static_cast<size_t>(c)]) {
      std::fprintf(fp, "%d", c);
      for (int k = 0; k < kInputs; k++) std::fprintf(fp, " %.9g", static_cast<double>(d.row(r)[k]));
      std::fputc('\n', fp);
    }
  std::fclose(fp);
}

}  // namespace

int main(int argc, char **argv) {
  const int passes = argc > 1 ? std::atoi(argv[1]) : 10;
  if (argc > 3) g_patterns = std::atoi(argv[3]);
  if (passes < 1 || g_patterns < 1000) {
    std::fprintf(stderr, "usage: bench_mixture [passes [dump_dir [patterns >= 1000]]]\n");
    return 1;
  }
  const Data d = generate();
  const std::vector<std::vector<int>> rows = starting_rows(d);
  if (argc > 2 && std::string(argv[2]) != "-") dump(argv[2], d, rows);
  for (int full = 1; full >= 0; full--) {
    const int clus = cluster(d, rows);
    const int counts[kClasses] = {kGauss, kGauss};
    const int model = blend_build(kInputs, kClasses, counts, 0, 0, full);
    const int no_features[] = {0};
    blend_init(model, no_features, 1e-5f, 1e-6f);
    blend_initialize_cluster_centers(model, clus, 1.0f);
    cluster_free(clus);
    double total = 0.0;
    std::vector<double> times;
    for (int pass = 0; pass < passes; pass++) {
      const double start = process_cpu_seconds();
      for (int p = 0; p < g_patterns; p++) blend_batch_ctrain(model, d.row(p), d.c[static_cast<size_t>(p)]);
      blend_batch_update(model);
      const double s = process_cpu_seconds() - start;
      total += s;
      times.push_back(s);
    }
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    const double logl = *static_cast<float *>(blend_param(model, "ave_logl", 0, 0));
    std::printf("%-8s passes %d  seconds/pass %.4f  median %.4f  best %.4f  ave_logl10 %.6f  ave_ln %.6f\n",
                full ? "full" : "diag", passes, total / passes, median, times[0], logl,
                logl * std::log(10.0));
    blend_free(model);
  }
  return 0;
}
