// Rate of the text loaders next to a plain strtof loop over the same file,
// in CPU time. Three files: a class data file of 100,000 patterns x 50
// inputs as write_class_line writes it ("%g"), read into the pattern
// database (plain, with a simple normalization, and as a single pass); an
// error file of 200,000 lines at detail level 3 (4 integers, the cost, 10
// outputs and 20 inputs, "%9.4e") read line by line by get_err_line; and a
// parameter block holding a 20,000 x 50 float matrix, read by
// param_getblk; and a tree model's node records (100,000 nodes of 4 classes,
// each a block of ten labelled scalars and a block of two vectors, as the
// tree module writes them), read block by block as the tree module reads
// them. The plain loop reads the whole file into memory and converts every
// number of a line with strtol and strtof (on a labelled line, the number
// after the label); the data, error-file and parameter readers are meant to
// run at twice its rate or more. Last, the tree model and the parameter
// block are read again with each of the parameter reader's short ways
// alone, with each left out, with all and with none (param_short_ways),
// each set against none, the full reader: what each way earns.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "bench_util.h"
#include "class_data.h"
#include "files.h"
#include "get_subs.h"
#include "norm_subs.h"
#include "param_util.h"

namespace {

constexpr int kPatterns = 100000;
constexpr int kInputs = 50;
constexpr int kClasses = 10;
constexpr int kErrLines = 200000;
constexpr int kErrOutputs = 10;
constexpr int kErrInputs = 20;
constexpr int kRows = 20000;
constexpr int kCols = 50;
constexpr int kNodes = 100000;
constexpr int kNodeClasses = 4;
constexpr int kRounds = 5;

using bench_util::process_cpu_seconds;

FILE *open_or_die(const std::string &path, const char *mode) {
  FILE *fp = std::fopen(path.c_str(), mode);
  if (fp == nullptr) {
    std::perror(path.c_str());
    std::exit(1);
  }
  return fp;
}

// Closes a written file; returns its size in bytes.
long close_written(FILE *fp, const std::string &path) {
  const long size = std::ftell(fp);
  if (std::ferror(fp) || std::fclose(fp) != 0) {
    std::perror(path.c_str());
    std::exit(1);
  }
  return size;
}

long write_data(const std::string &path) {
  FILE *fp = open_or_die(path, "w");
  std::mt19937 gen(1);
  std::normal_distribution<float> value(0.0f, 3.0f);
  std::uniform_int_distribution<int> cls(0, kClasses - 1);
  for (int p = 0; p < kPatterns; ++p) {
    std::fprintf(fp, "%d", cls(gen));
    for (int i = 0; i < kInputs; ++i) std::fprintf(fp, " %g", static_cast<double>(value(gen)));
    std::fputc('\n', fp);
  }
  return close_written(fp, path);
}

// The error file as the report model writes it: every item followed by one
// blank.
long write_errors(const std::string &path) {
  FILE *fp = open_or_die(path, "w");
  std::mt19937 gen(2);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::normal_distribution<float> value(0.0f, 3.0f);
  std::uniform_int_distribution<int> cls(0, kErrOutputs - 1);
  for (int t = 0; t < kErrLines; ++t) {
    const int desired = cls(gen);
    const int chosen = cls(gen);
    std::fprintf(fp, "%d %d %d %d %9.4e ", t, desired, chosen, desired != chosen ? 1 : 0,
                 static_cast<double>(unit(gen)));
    for (int k = 0; k < kErrOutputs; ++k) std::fprintf(fp, "%9.4e ", static_cast<double>(unit(gen)));
    for (int i = 0; i < kErrInputs; ++i) std::fprintf(fp, "%9.4e ", static_cast<double>(value(gen)));
    std::fputc('\n', fp);
  }
  return close_written(fp, path);
}

// Any finite float of a wide range of magnitudes, as a model holds them.
long write_param(const std::string &path) {
  std::mt19937 gen(3);
  std::normal_distribution<float> value(0.0f, 1.0f);
  std::uniform_int_distribution<int> exponent(-20, 20);
  std::vector<float> matrix(static_cast<size_t>(kRows) * kCols);
  for (float &v : matrix) v = std::ldexp(value(gen), exponent(gen));
  PARAM tab[] = {{const_cast<char *>("matrix"), PARAM_FLOAT_MATRIX, matrix.data(), kRows, kCols}};
  FILE *fp = open_or_die(path, "w");
  param_putblk(fp, tab, 1);
  return close_written(fp, path);
}

// The ten scalars of a tree node record and its two vectors, as the tree
// module's file holds them.
struct NodeRecord {
  int binnum, yes, no, mother, cls;
  float probability;
  int npatterns, level;
  float split_constant;
  int split_feature;
};

std::vector<PARAM> node_scalars(NodeRecord &r) {
  return {{const_cast<char *>("binnum"), PARAM_INT, &r.binnum, 0, 0},
          {const_cast<char *>("yeschildnum"), PARAM_INT, &r.yes, 0, 0},
          {const_cast<char *>("nochildnum"), PARAM_INT, &r.no, 0, 0},
          {const_cast<char *>("mothernum"), PARAM_INT, &r.mother, 0, 0},
          {const_cast<char *>("class"), PARAM_INT, &r.cls, 0, 0},
          {const_cast<char *>("probability"), PARAM_FLOAT, &r.probability, 0, 0},
          {const_cast<char *>("npatterns"), PARAM_INT, &r.npatterns, 0, 0},
          {const_cast<char *>("level"), PARAM_INT, &r.level, 0, 0},
          {const_cast<char *>("split_constant"), PARAM_FLOAT, &r.split_constant, 0, 0},
          {const_cast<char *>("split_feature"), PARAM_INT, &r.split_feature, 0, 0}};
}

long write_tree(const std::string &path) {
  std::mt19937 gen(4);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  FILE *fp = open_or_die(path, "w");
  std::fprintf(fp, "splitter model\n");
  for (int i = 0; i < kNodes; i++) {
    const bool split = 2 * i + 2 < kNodes;
    NodeRecord r{i, split ? 2 * i + 1 : -1, split ? 2 * i + 2 : -1, i > 0 ? (i - 1) / 2 : -1,
                 static_cast<int>(gen() % kNodeClasses), unit(gen), static_cast<int>(gen() % 100000),
                 17, split ? 4.0f * unit(gen) - 2.0f : 0.0f, split ? static_cast<int>(gen() % 20) : -1};
    std::vector<PARAM> scalars = node_scalars(r);
    param_putblk(fp, scalars.data(), static_cast<int>(scalars.size()));
    float shares[kNodeClasses];
    float rest = 1.0f;
    for (int c = 0; c + 1 < kNodeClasses; c++) rest -= shares[c] = rest * unit(gen);
    shares[kNodeClasses - 1] = rest;
    float none = 0.0f;
    PARAM arrays[] = {{const_cast<char *>("lin_parameters"), PARAM_FLOAT_VECTOR, &none, 0, 0},
                      {const_cast<char *>("class_outputs"), PARAM_FLOAT_VECTOR, shares, kNodeClasses, 0}};
    param_putblk(fp, arrays, 2);
  }
  return close_written(fp, path);
}

// Where the plain loop leaves the sum of the integers it reads, so that
// they are read for certain.
volatile long int_sink;

// Reads the file into text, made to its size beforehand.
void read_whole(const std::string &path, std::string &text) {
  FILE *fp = open_or_die(path, "r");
  if (std::fread(text.data(), 1, text.size(), fp) != text.size()) {
    std::perror(path.c_str());
    std::exit(1);
  }
  std::fclose(fp);
}

// The plain loop: the whole file read into memory (into text, made to the
// file's size before the clock starts, so that the loop pays for reading
// the file but not for first touching fresh memory), then per line nints
// integers by strtol and nfloats values by strtof, the rest of the line
// skipped. The checksum is the sum of the values. With labelled, a line
// that starts with a letter (a label) has its first word passed over and
// one value read after it.
double strtof_loop(const std::string &path, std::string &text, int nints, int nfloats,
                   double *checksum, bool labelled = false) {
  const double start = process_cpu_seconds();
  read_whole(path, text);
  double sum = 0.0;
  long ints = 0;
  const char *p = text.c_str();
  const char *end = p + text.size();
  while (p < end) {
    char *next;
    if (labelled && ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z'))) {
      while (p < end && *p != ' ' && *p != '\n') ++p;
      sum += static_cast<double>(std::strtof(p, &next));
      p = next;
      while (p < end && *p != '\n') ++p;
      ++p;
      continue;
    }
    for (int i = 0; i < nints; ++i) {
      ints += std::strtol(p, &next, 10);
      p = next;
    }
    for (int i = 0; i < nfloats; ++i) {
      sum += static_cast<double>(std::strtof(p, &next));
      p = next;
    }
    while (p < end && *p != '\n') ++p;
    ++p;
  }
  int_sink = ints;
  *checksum = sum;
  return process_cpu_seconds() - start;
}

double database_load(const std::string &dir, int normalization, double *checksum) {
  const double start = process_cpu_seconds();
  const int dm = class_data_read(dir.c_str(), "bench.dat", kPatterns, kInputs, kInputs, kClasses,
                                 nullptr, normalization, 0);
  const double elapsed = process_cpu_seconds() - start;
  float **m = class_data_get_input_matrix(dm);
  double sum = 0.0;
  for (int p = 0; p < kPatterns; ++p)
    for (int i = 0; i < kInputs; ++i) sum += static_cast<double>(m[p][i]);
  *checksum = sum;
  class_data_exit(dm);
  return elapsed;
}

double single_pass(const std::string &dir, double *checksum) {
  const double start = process_cpu_seconds();
  const int dm = class_data_single_init(dir.c_str(), "bench.dat", kPatterns, kInputs, kInputs,
                                        kClasses, nullptr, 0, 0);
  double sum = 0.0;
  int c;
  while (const float *x = class_data_get_next(dm, &c))
    for (int i = 0; i < kInputs; ++i) sum += static_cast<double>(x[i]);
  class_data_exit(dm);
  *checksum = sum;
  return process_cpu_seconds() - start;
}

// The error file read line by line into one line's vectors, as the
// error-versus-rejection plot reads it (at level 3, so that every number of
// the line is read).
double error_file_read(const std::string &path, double *checksum) {
  const double start = process_cpu_seconds();
  FILE *fp = nn_fopen(path.c_str(), "r", "for the benchmark");
  std::vector<float> outputs(kErrOutputs);
  std::vector<float> inputs(kErrInputs);
  ERROR_LINE e{};
  e.outputs = outputs.data();
  e.noutputs = kErrOutputs;
  e.inputs = inputs.data();
  e.ninputs = kErrInputs;
  double sum = 0.0;
  while (get_err_line(fp, path.c_str(), &e, 3) == 0) {
    sum += static_cast<double>(e.rmserr);
    for (float v : outputs) sum += static_cast<double>(v);
    for (float v : inputs) sum += static_cast<double>(v);
  }
  nn_fclose(fp, path.c_str(), "for the benchmark");
  *checksum = sum;
  return process_cpu_seconds() - start;
}

double param_load(const std::string &path, std::vector<float> &matrix, double *checksum) {
  const double start = process_cpu_seconds();
  FILE *fp = nn_fopen(path.c_str(), "r", "for the benchmark");
  PARAM tab[] = {{const_cast<char *>("matrix"), PARAM_FLOAT_MATRIX, matrix.data(), kRows, kCols}};
  if (param_getblk(fp, tab, 1) != 1) std::exit(1);
  nn_fclose(fp, path.c_str(), "for the benchmark");
  const double elapsed = process_cpu_seconds() - start;
  double sum = 0.0;
  for (float v : matrix) sum += static_cast<double>(v);
  *checksum = sum;
  return elapsed;
}

// The node records read block by block, as the tree module reads them.
double tree_load(const std::string &path, double *checksum) {
  const double start = process_cpu_seconds();
  FILE *fp = nn_fopen(path.c_str(), "r", "for the benchmark");
  NodeRecord r{};
  std::vector<PARAM> scalars = node_scalars(r);
  ParamFileArray lin, outs;
  PARAM arrays[] = {
      {const_cast<char *>("lin_parameters"), PARAM_FLOAT_VECTOR | PARAM_GROWN, &lin.array, 20, 0},
      {const_cast<char *>("class_outputs"), PARAM_FLOAT_VECTOR | PARAM_GROWN, &outs.array, kNodeClasses, 0}};
  double sum = 0.0;
  for (int i = 0; i < kNodes; i++) {
    lin.forget();
    outs.forget();
    if (param_getblk(fp, scalars.data(), static_cast<int>(scalars.size())) != 10 ||
        param_getblk(fp, arrays, 2) != 2)
      std::exit(1);
    sum += static_cast<double>(r.probability) + static_cast<double>(r.split_constant);
    for (int c = 0; c < kNodeClasses; c++) sum += static_cast<double>(outs.at<float>(c));
  }
  nn_fclose(fp, path.c_str(), "for the benchmark");
  *checksum = sum;
  return process_cpu_seconds() - start;
}

// The fastest of kRounds runs. The checksum (a sum of the values read) is
// printed so that the loop and a reader over one file can be seen to read
// the same numbers.
template <typename Run>
double fastest(const char *name, Run run) {
  double best = 1e30;
  double checksum = 0.0;
  for (int round = 0; round < kRounds; ++round) {
    const double t = run(&checksum);
    if (t < best) best = t;
  }
  std::printf("  %-34s checksum %.9g\n", name, checksum);
  return best;
}

void report(const char *name, double mb, double t, double t_loop) {
  std::printf("%-36s %8.1f MB/s  %5.2fx the strtof loop\n", name, mb / t, t_loop / t);
}

// The sets of short ways the last table compares; the full reader (none)
// comes last.
struct WaySet {
  const char *name;
  unsigned int ways;
};
constexpr WaySet kWaySets[] = {
    {"all", PARAM_SHORT_ALL},
    {"block lines alone", PARAM_SHORT_LINES},
    {"array entries alone", PARAM_SHORT_ENTRIES},
    {"table order alone", PARAM_SHORT_TABLE_ORDER},
    {"all but block lines", PARAM_SHORT_ALL & ~PARAM_SHORT_LINES},
    {"all but array entries", PARAM_SHORT_ALL & ~PARAM_SHORT_ENTRIES},
    {"all but table order", PARAM_SHORT_ALL & ~PARAM_SHORT_TABLE_ORDER},
    {"none (the full reader)", 0},
};
constexpr int kNumWaySets = static_cast<int>(std::size(kWaySets));

// The fastest of kRounds runs of load with each set of short ways; a set
// whose values differ from the first set's ends the benchmark.
template <typename Load>
void time_ways(const char *what, Load load, double (&t)[kNumWaySets]) {
  double first_checksum = 0.0;
  for (int k = 0; k < kNumWaySets; ++k) {
    const unsigned int before = param_short_ways(kWaySets[k].ways);
    double checksum = 0.0;
    t[k] = 1e30;
    for (int round = 0; round < kRounds; ++round) t[k] = std::min(t[k], load(&checksum));
    param_short_ways(before);
    if (k == 0) first_checksum = checksum;
    if (checksum != first_checksum) {
      std::printf("%s read with %s short ways: checksum %.9g, not %.9g\n", what, kWaySets[k].name,
                  checksum, first_checksum);
      std::exit(1);
    }
  }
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
  const std::string data_path = dir + "/bench.dat";
  const std::string err_path = dir + "/bench.err";
  const std::string param_path = dir + "/bench.param";
  const long data_bytes = write_data(data_path);
  const long err_bytes = write_errors(err_path);
  const long param_bytes = write_param(param_path);
  const std::string tree_path = dir + "/bench.tree";
  const long tree_bytes = write_tree(tree_path);
  const double tree_mb = static_cast<double>(tree_bytes) / 1e6;
  const double data_mb = static_cast<double>(data_bytes) / 1e6;
  const double err_mb = static_cast<double>(err_bytes) / 1e6;
  const double param_mb = static_cast<double>(param_bytes) / 1e6;
  std::printf("class data file: %d patterns x %d inputs, %.1f MB\n", kPatterns, kInputs, data_mb);
  std::printf("error file: %d lines at level 3 (%d outputs, %d inputs), %.1f MB\n", kErrLines,
              kErrOutputs, kErrInputs, err_mb);
  std::printf("parameter block: %d x %d float matrix, %.1f MB\n", kRows, kCols, param_mb);
  std::printf("tree model: %d node records of %d classes, %.1f MB\n", kNodes, kNodeClasses, tree_mb);
  std::printf("CPU seconds, fastest of %d runs\n", kRounds);

  // A simple normalization of means 0 and deviations 1: the full arithmetic
  // of applying one, without changing the values.
  norm_build(kInputs, kClasses, SIMPLE);
  float *sdevs = *static_cast<float **>(norm_param("sdevs"));
  for (int i = 0; i < kInputs; ++i) sdevs[i] = 1.0f;
  *norm_calc_needed() = 0;

  std::string text;
  text.assign(static_cast<size_t>(data_bytes), '\0');
  const double t_data_loop = fastest(
      "strtof loop, data", [&](double *s) { return strtof_loop(data_path, text, 1, kInputs, s); });
  const double t_load = fastest("database load", [&](double *s) { return database_load(dir, 0, s); });
  const double t_norm =
      fastest("database load, normalized", [&](double *s) { return database_load(dir, 1, s); });
  const double t_single = fastest("single pass", [&](double *s) { return single_pass(dir, s); });
  text.assign(static_cast<size_t>(err_bytes), '\0');
  const double t_err_loop = fastest("strtof loop, errors", [&](double *s) {
    return strtof_loop(err_path, text, 4, 1 + kErrOutputs + kErrInputs, s);
  });
  const double t_err = fastest("error file read", [&](double *s) { return error_file_read(err_path, s); });
  text.assign(static_cast<size_t>(param_bytes), '\0');
  const double t_param_loop = fastest(
      "strtof loop, parameters", [&](double *s) { return strtof_loop(param_path, text, 2, 1, s); });
  std::vector<float> matrix(static_cast<size_t>(kRows) * kCols);
  const double t_param =
      fastest("parameter block load", [&](double *s) { return param_load(param_path, matrix, s); });

  text.assign(static_cast<size_t>(tree_bytes), '\0');
  const double t_tree_loop =
      fastest("strtof loop, tree model", [&](double *s) { return strtof_loop(tree_path, text, 1, 1, s, true); });
  const double t_tree = fastest("tree model load", [&](double *s) { return tree_load(tree_path, s); });

  std::printf("\n");
  report("plain strtof loop, data file", data_mb, t_data_loop, t_data_loop);
  report("database load", data_mb, t_load, t_data_loop);
  report("database load, normalized", data_mb, t_norm, t_data_loop);
  report("single pass", data_mb, t_single, t_data_loop);
  report("plain strtof loop, error file", err_mb, t_err_loop, t_err_loop);
  report("error file read", err_mb, t_err, t_err_loop);
  report("plain strtof loop, parameter block", param_mb, t_param_loop, t_param_loop);
  report("parameter block load", param_mb, t_param, t_param_loop);
  report("plain strtof loop, tree model", tree_mb, t_tree_loop, t_tree_loop);
  report("tree model load", tree_mb, t_tree, t_tree_loop);
  std::printf("target: every loader at 2.00x the strtof loop or more\n");

  double t_tree_ways[kNumWaySets];
  double t_param_ways[kNumWaySets];
  time_ways("tree model", [&](double *s) { return tree_load(tree_path, s); }, t_tree_ways);
  time_ways("parameter block", [&](double *s) { return param_load(param_path, matrix, s); },
            t_param_ways);
  const double tree_none = t_tree_ways[kNumWaySets - 1];
  const double param_none = t_param_ways[kNumWaySets - 1];
  std::printf("\nshort ways of the parameter reader  %-21s %s\n", "tree model", "parameter block");
  for (int k = 0; k < kNumWaySets; ++k) {
    std::printf("%-34s %6.3f s %5.2fx     %6.3f s %5.2fx\n", kWaySets[k].name, t_tree_ways[k],
                tree_none / t_tree_ways[k], t_param_ways[k], param_none / t_param_ways[k]);
  }
  std::printf("(CPU seconds, fastest of %d runs; x: as fast as the full reader times x)\n", kRounds);

  norm_free();
  std::remove(data_path.c_str());
  std::remove(err_path.c_str());
  std::remove(param_path.c_str());
  std::remove(tree_path.c_str());
  rmdir(dir.c_str());
  return 0;
}
