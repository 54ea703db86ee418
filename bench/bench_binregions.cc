// Region-plot rates: binregions drawing a 2000 x 2000 region plot
// (4,000,000 classifications, boundary cells, dots and wireframe exports,
// no display) of a histogram model with 2 and with 10 inputs, against a
// straight loop that classifies the same grid (the practical limit). Both
// are timed in CPU seconds, the program's whole run included (its start
// and the saved plot file); the grid is large enough that the program's
// fixed cost (a one-cell run, printed for reference) is a small part of
// it, so that the ratio holds from run to run. Runs are taken in turn, and
// each figure is the least of five: the run least disturbed by other work
// on the machine.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench_util.h"
#include "feature_list.h"
#include "histogram_pack.h"
#include "norm_subs.h"

namespace {

double own_cpu_seconds() {
  struct rusage u;
  getrusage(RUSAGE_SELF, &u);
  return bench_util::cpu_seconds(u);
}

constexpr int kPoints = 2000;
constexpr int kRounds = 5;
constexpr int kClasses = 3;
constexpr int kBins = 10;
constexpr int kTrain = 3000;
constexpr float kMin = -3.0f, kMax = 3.0f;

// A model trained on three Gaussian classes spread along the first two inputs.
int trained_model(int ninputs) {
  std::mt19937 gen(1);
  std::normal_distribution<float> noise(0.0f, 1.0f);
  const int nbins[kClasses] = {kBins, kBins, kBins};
  const int model = histogram_build(ninputs, kClasses, 0, nbins, HISTOGRAM_BINS_PER_CLASS);
  std::vector<std::vector<float>> data;
  std::vector<int> classes;
  for (int p = 0; p < kTrain; p++) {
    const int c = p % kClasses;
    std::vector<float> x(static_cast<size_t>(ninputs));
    for (int i = 0; i < ninputs; i++) x[static_cast<size_t>(i)] = noise(gen);
    x[0] += static_cast<float>(c) - 1.0f;
    if (ninputs > 1) x[1] += static_cast<float>(c % 2);
    data.push_back(x);
    classes.push_back(c);
  }
  histogram_train_init(model);
  for (size_t p = 0; p < data.size(); p++) histogram_inc_train1(model, data[p].data(), classes[p]);
  histogram_finish_train1(model, 1.2f);
  for (size_t p = 0; p < data.size(); p++) histogram_inc_train2(model, data[p].data(), classes[p]);
  histogram_finish_train2(model, 0.01f);
  histogram_test_alloc(model);
  histogram_test_init(model, 0, nullptr, 0);
  return model;
}

void write_model_file(int model, int ninputs, const std::string &path) {
  FILE *fp = std::fopen(path.c_str(), "w");
  if (fp == nullptr) {
    std::perror(path.c_str());
    std::exit(1);
  }
  std::fprintf(fp, "benchmark model\nnormalization data\n");
  norm_setup_none(ninputs, kClasses);
  norm_write_paramfile(fp);
  const int no_features[] = {0};
  feature_write_paramfile(fp, no_features, ninputs, ninputs);
  histogram_write_model(model, fp);
  std::fclose(fp);
}

// The grid the region plot samples, classified in a plain loop.
double straight_loop(int model, int ninputs, long *checksum) {
  std::vector<float> x(static_cast<size_t>(ninputs));
  const float del = (kMax - kMin) / kPoints;
  const double start = own_cpu_seconds();
  float y = kMax;
  for (int r = 0; r < kPoints; r++) {
    y -= del;
    float u = kMin;
    for (int c = 0; c < kPoints; c++) {
      u += del;
      x[0] = u;
      if (ninputs > 1) x[1] = y;
      *checksum += histogram_classify(model, x.data());
    }
  }
  return own_cpu_seconds() - start;
}

// CPU time of one binregions run in dir over a grid of npoints per axis,
// with or without the dots and wireframe exports.
double program_run(const std::string &dir, const std::string &model_file, int grid, bool exports) {
  std::vector<std::string> args = {"-region", "-no_graphics", "-npoints", std::to_string(grid),
                                   "-fparam", model_file};
  if (exports) args.insert(args.end(), {"-mac", "-mac_wireframe"});
  return bench_util::program_cpu_seconds(BINREGIONS_PROGRAM, dir, args);
}

double least(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[0];
}

}  // namespace

int main() {
  char tmpl[] = "/tmp/bench_binregionsXXXXXX";
  const char *dir = mkdtemp(tmpl);
  if (dir == nullptr) return 1;
  const double calls = static_cast<double>(kPoints) * kPoints;
  for (int ninputs : {2, 10}) {
    const int model = trained_model(ninputs);
    const std::string name = "model" + std::to_string(ninputs) + ".param";
    write_model_file(model, ninputs, std::string(dir) + "/" + name);
    long checksum = 0;
    std::vector<double> loop, start, plot, exports;
    for (int rep = 0; rep < kRounds; rep++) {
      loop.push_back(straight_loop(model, ninputs, &checksum));
      start.push_back(program_run(dir, name, 1, false));
      plot.push_back(program_run(dir, name, kPoints, false));
      exports.push_back(program_run(dir, name, kPoints, true));
    }
    const double l = least(loop), s = least(start), p = least(plot), e = least(exports);
    std::printf(
        "%2d inputs, ns per classification: straight loop %6.1f; region plot %6.1f (ratio %.2f); "
        "with dots and wireframe %6.1f (ratio %.2f); fixed cost of a run %.1f ms  [checksum %ld]\n",
        ninputs, 1e9 * l / calls, 1e9 * p / calls, p / l, 1e9 * e / calls, e / l, 1e3 * s, checksum);
    histogram_free(model);
  }
  const std::string cleanup = std::string("rm -rf '") + dir + "'";
  return std::system(cleanup.c_str()) == 0 ? 0 : 1;
}
