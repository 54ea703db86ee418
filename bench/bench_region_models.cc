// Classification rates of the codebook and random-centre models over a
// region-plot grid: an LVQ codebook of 1,000 vectors and a random-centre
// model of 1,000 centres in 10 inputs, each against the limit over the same
// vectors and grid: for the codebook the same exact nearest-centre search
// that the module makes, called directly; for the random centres, whose
// every distance is an output, a straight loop over all distances; then
// codebookregions and centerregions drawing a 200 x 200 region plot of the
// same models from their model files (CPU seconds, best of three, less the
// fixed cost of a one-cell plot).
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench_util.h"
#include "lvq_pack.h"
#include "nearest.h"
#include "norm_subs.h"
#include "ran_clus_pack.h"

namespace {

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

// The limit of the random-centre model: full squared distance to every
// centre, kept minimum.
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

double own_cpu_seconds() {
  struct rusage u;
  getrusage(RUSAGE_SELF, &u);
  return bench_util::cpu_seconds(u);
}

// CPU seconds of one pass over the grid, as the programs' are measured.
template <typename Fn>
double timed(const char *name, Fn fn) {
  const double start = own_cpu_seconds();
  const long checksum = over_grid(fn);
  const double secs = own_cpu_seconds() - start;
  report(name, secs);
  std::printf("%-26s checksum %ld\n", "", checksum);
  return secs;
}

// A model file as the region plots read it: no normalization, then the
// model's blocks written by write.
template <typename Write>
void write_model_file(const std::string &path, Write write) {
  FILE *fp = std::fopen(path.c_str(), "w");
  if (fp == nullptr) {
    std::perror(path.c_str());
    std::exit(1);
  }
  std::fprintf(fp, "benchmark model\nnormalization data\n");
  norm_setup_none(kInputs, kClasses);
  if (norm_write_paramfile(fp) < 0 || write(fp) < 0 || std::fclose(fp) != 0) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

// The program's region plot of the model file in dir: ns per
// classification (a boundary plot of n x n cells classifies n^2 + 2n
// points) without the fixed cost, against the limit's.
void program_rate(const char *program, const std::string &dir, const char *model_file,
                  double loop_secs) {
  const std::string path = bench_util::program_in_bin(program);
  const auto plot = [&](int n) {
    return bench_util::program_cpu_seconds(
        path, dir,
        {"-region", "-no_graphics", "-npoints", std::to_string(n), "-fparam", model_file});
  };
  double fixed = 1e9, whole = 1e9;
  for (int rep = 0; rep < 3; rep++) {
    fixed = std::min(fixed, plot(1));
    whole = std::min(whole, plot(kGrid));
  }
  const double calls = static_cast<double>(kGrid) * kGrid + 2.0 * kGrid;
  const double loop_ns = 1e9 * loop_secs / (static_cast<double>(kGrid) * kGrid);
  std::printf(
      "%-16s region plot %6.1f ns per classification without the fixed %.1f ms; "
      "limit %6.1f (ratio %.2f)\n",
      program, 1e9 * (whole - fixed) / calls, 1e3 * fixed, loop_ns,
      1e9 * (whole - fixed) / calls / loop_ns);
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
  const double codebook_loop = timed("nearest search (codebook)", [&](const float *p) {
    return classes[find_nearest_neighbor(p, codebook, kInputs, kVectors)];
  });
  timed("ran_clus_cluster", [&](const float *p) { return ran_clus_cluster(centres, p); });
  const double centres_loop = timed(
      "straight loop (centres)", [&](const float *p) { return straight_nearest(centre_rows, p); });

  char tmpl[] = "/tmp/bench_region_modelsXXXXXX";
  const char *dir = mkdtemp(tmpl);
  if (dir == nullptr) return 1;
  write_model_file(std::string(dir) + "/codebook.param",
                   [&](FILE *fp) { return lvq_write_model(lvq, fp); });
  write_model_file(std::string(dir) + "/centres.param",
                   [&](FILE *fp) { return ran_clus_write_model(centres, fp); });
  program_rate("codebookregions", dir, "codebook.param", codebook_loop);
  program_rate("centerregions", dir, "centres.param", centres_loop);
  const std::string cleanup = std::string("rm -rf '") + dir + "'";
  if (std::system(cleanup.c_str()) != 0) return 1;

  ran_clus_free(centres);
  lvq_free(lvq);
  return 0;
}
