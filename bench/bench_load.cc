// Rate of loading a class data file of 100,000 patterns x 50 inputs into the
// pattern database (plain, and with a simple normalization), and of a single
// pass over it, next to a plain strtof loop over the same file, which is the
// practical limit of any text loader.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench_util.h"
#include "class_data.h"
#include "norm_subs.h"

namespace {

using bench_util::seconds_since;

constexpr int kPatterns = 100000;
constexpr int kInputs = 50;
constexpr int kClasses = 10;
constexpr int kRounds = 3;

// Writes the data file; returns its size in bytes.
long write_data(const std::string &path) {
  FILE *fp = std::fopen(path.c_str(), "w");
  if (fp == nullptr) {
    std::perror(path.c_str());
    std::exit(1);
  }
  std::mt19937 gen(1);
  std::normal_distribution<float> value(0.0f, 3.0f);
  std::uniform_int_distribution<int> cls(0, kClasses - 1);
  for (int p = 0; p < kPatterns; ++p) {
    std::fprintf(fp, "%d", cls(gen));
    for (int i = 0; i < kInputs; ++i) std::fprintf(fp, " %g", value(gen));
    std::fputc('\n', fp);
  }
  const long size = std::ftell(fp);
  if (std::fclose(fp) != 0) {
    std::perror(path.c_str());
    std::exit(1);
  }
  return size;
}

// Reads the whole file and converts every number with strtol and strtof.
double strtof_loop(const std::string &path, double *checksum) {
  const auto start = std::chrono::steady_clock::now();
  FILE *fp = std::fopen(path.c_str(), "r");
  std::string text;
  char buf[1 << 16];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, fp)) > 0) text.append(buf, n);
  std::fclose(fp);
  double sum = 0.0;
  const char *p = text.c_str();
  const char *end = p + text.size();
  while (p < end) {
    char *next;
    sum += static_cast<double>(std::strtol(p, &next, 10));
    p = next;
    for (int i = 0; i < kInputs; ++i) {
      sum += std::strtof(p, &next);
      p = next;
    }
    while (p < end && *p != '\n') ++p;
    ++p;
  }
  *checksum = sum;
  return seconds_since(start);
}

double load(const std::string &dir, int normalization, double *checksum) {
  const auto start = std::chrono::steady_clock::now();
  const int dm = class_data_read(dir.c_str(), "bench.dat", kPatterns, kInputs, kInputs, kClasses,
                                 nullptr, normalization, 0);
  const double elapsed = seconds_since(start);
  float **m = class_data_get_input_matrix(dm);
  double sum = 0.0;
  for (int p = 0; p < kPatterns; ++p) sum += m[p][0] + m[p][kInputs - 1];
  *checksum = sum;
  class_data_exit(dm);
  return elapsed;
}

double single_pass(const std::string &dir, double *checksum) {
  const auto start = std::chrono::steady_clock::now();
  const int dm = class_data_single_init(dir.c_str(), "bench.dat", kPatterns, kInputs, kInputs,
                                        kClasses, nullptr, 0, 0);
  double sum = 0.0;
  int c;
  while (const float *x = class_data_get_next(dm, &c)) sum += x[0] + c;
  class_data_exit(dm);
  *checksum = sum;
  return seconds_since(start);
}

template <typename Run>
double fastest(Run run) {
  double best = 1e30;
  for (int round = 0; round < kRounds; ++round) {
    double checksum = 0.0;
    const double t = run(&checksum);
    if (t < best) best = t;
    if (round == 0) std::printf("    (checksum %.6g)\n", checksum);
  }
  return best;
}

}  // namespace

int main() {
  const char *tmp = std::getenv("TMPDIR");
  std::string dir_template = std::string(tmp && *tmp ? tmp : "/tmp") + "/tessaly_load_XXXXXX";
  if (mkdtemp(dir_template.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string dir = dir_template;
  const std::string path = dir + "/bench.dat";
  const long bytes = write_data(path);
  const double mb = static_cast<double>(bytes) / 1e6;
  std::printf("class data file: %d patterns x %d inputs, %.1f MB\n", kPatterns, kInputs, mb);

  // A simple normalization of means 0 and deviations 1: the full arithmetic
  // of applying one, without changing the values.
  norm_build(kInputs, kClasses, SIMPLE);
  float *sdevs = *static_cast<float **>(norm_param("sdevs"));
  for (int i = 0; i < kInputs; ++i) sdevs[i] = 1.0f;
  *norm_calc_needed() = 0;

  std::printf("plain strtof loop:\n");
  const double t_strtof = fastest([&](double *s) { return strtof_loop(path, s); });
  std::printf("database load:\n");
  const double t_load = fastest([&](double *s) { return load(dir, 0, s); });
  std::printf("database load, simple normalization:\n");
  const double t_norm = fastest([&](double *s) { return load(dir, 1, s); });
  std::printf("single pass:\n");
  const double t_single = fastest([&](double *s) { return single_pass(dir, s); });

  std::printf("\n%-40s %8.1f MB/s\n", "plain strtof loop (the limit)", mb / t_strtof);
  std::printf("%-40s %8.1f MB/s  (%.0f%% of the limit)\n", "database load", mb / t_load,
              100.0 * t_strtof / t_load);
  std::printf("%-40s %8.1f MB/s  (%.0f%% of the limit)\n", "database load, normalized", mb / t_norm,
              100.0 * t_strtof / t_norm);
  std::printf("%-40s %8.1f MB/s  (%.0f%% of the limit)\n", "single pass", mb / t_single,
              100.0 * t_strtof / t_single);

  norm_free();
  std::remove(path.c_str());
  rmdir(dir.c_str());
  return 0;
}
