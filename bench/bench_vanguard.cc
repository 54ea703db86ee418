// Leader clustering on a generated 1,000,000 x 20 data set whose threshold
// leaves about one centre per group (several hundred in all), CPU seconds,
// best of three:
// - the training pass of the module against an early-exit loop written in
//   line over the same data, one centre at a time (stop at the first centre
//   within the threshold, stop a distance sum once it passes the
//   threshold); both must make the same centres;
// - the test pass (nearest centre with every distance filled in) over the
//   first 100,000 patterns against a straight nearest-centre loop;
// - the vanguard program's by-class runs (train, two folds, test of the
//   stored model) on 4 patterns of 16 inputs with a description of 1000 and
//   of 65536 classes (the class limit): CPU seconds and peak memory against
//   a training run of one model over all classes on the same files, and
//   the memory each further class adds.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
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

// ---- By-class runs of the program at the class limit ----

constexpr int kByClassInputs = 16;
constexpr int kByClassPatterns = 4;

// The description file of nclasses classes.
std::string desc_name(int nclasses) {
  char name[32];
  std::snprintf(name, sizeof name, "c%d.desc", nclasses);
  return name;
}

struct ProgramRun {
  double cpu;   // user plus system seconds
  long peak_kb; // peak resident memory
};

// The vanguard program run in dir with a description of nclasses classes
// and the 4-pattern data file, plus args; best CPU of kRounds runs.
ProgramRun run_vanguard(const std::string &program, const std::string &dir, int nclasses,
                        const std::vector<std::string> &args) {
  std::vector<std::string> all = {"-pathdata", "./", "-pathexp", "./", "-finput", "four.data",
                                  "-fdescribe", desc_name(nclasses),
                                  "-delta", "0.5", "-verbose", "0"};
  all.insert(all.end(), args.begin(), args.end());
  ProgramRun best{1e30, 0};
  for (int round = 0; round < kRounds; round++) {
    const struct rusage u = bench_util::program_usage(program, dir, all, "/dev/null");
    best.cpu = std::min(best.cpu, bench_util::cpu_seconds(u));
    best.peak_kb = std::max(best.peak_kb, u.ru_maxrss);
  }
  return best;
}

void by_class_runs() {
  const std::string program = bench_util::program_in_bin("vanguard");
  char dir_template[] = "/tmp/bench_vanguard.XXXXXX";
  if (mkdtemp(dir_template) == nullptr) {
    std::perror("mkdtemp");
    std::exit(1);
  }
  const std::string dir = dir_template;
  {
    std::mt19937 gen(2);
    std::uniform_real_distribution<float> value(0.0f, 1.0f);
    std::ofstream data(dir + "/four.data");
    for (int p = 0; p < kByClassPatterns; p++) {
      data << p;
      for (int j = 0; j < kByClassInputs; j++) data << ' ' << value(gen);
      data << '\n';
    }
  }
  std::printf("vanguard -cluster_by_class -delta 0.5, %d patterns of %d inputs (CPU s, peak MB)\n",
              kByClassPatterns, kByClassInputs);
  std::printf("%8s %16s %16s %16s %16s %8s\n", "classes", "one model", "by class", "2 folds",
              "test", "ratio");
  long peak_kb[2] = {};
  const int class_counts[] = {1000, 65536};
  for (int i = 0; i < 2; i++) {
    const int nclasses = class_counts[i];
    std::ofstream(dir + "/" + desc_name(nclasses))
        << "describe -class -ninputs " << kByClassInputs << " -noutputs " << nclasses << "\n";
    const ProgramRun one = run_vanguard(program, dir, nclasses, {"-train", "-fparam", "one.param"});
    const ProgramRun train =
        run_vanguard(program, dir, nclasses, {"-train", "-cluster_by_class", "-fparam", "by.param"});
    const ProgramRun folds = run_vanguard(
        program, dir, nclasses, {"-cross_valid", "2", "-cluster_by_class", "-fparam", "cv.param"});
    const ProgramRun test = run_vanguard(program, dir, nclasses, {"-fparam", "by.param"});
    std::printf("%8d %8.3f %7.1f %8.3f %7.1f %8.3f %7.1f %8.3f %7.1f %8.2f\n", nclasses, one.cpu,
                one.peak_kb / 1024.0, train.cpu, train.peak_kb / 1024.0, folds.cpu,
                folds.peak_kb / 1024.0, test.cpu, test.peak_kb / 1024.0, train.cpu / one.cpu);
    peak_kb[i] = train.peak_kb;
  }
  std::printf("ratio: by-class training / one model; memory of a further class: %.0f bytes\n\n",
              1024.0 * static_cast<double>(peak_kb[1] - peak_kb[0]) / (65536 - 1000));
  for (const char *name : {"four.data", "c1000.desc", "c65536.desc", "one.param", "by.param",
                           "cv.param", "generic.err"})
    std::remove((dir + "/" + name).c_str());
  rmdir(dir.c_str());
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
  by_class_runs();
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
