// Decision-tree training times. A full univariate tree on a generated
// 100,000 x 50, 4-class data set: the whole `splitter -train` CPU time
// (reading, growing, pruning, writing), the growth alone in process and the
// program's peak memory. The two peers, when installed, grow a full tree on
// the same file: R's rpart (cp=0, minsplit=2, xval=0) and scikit-learn's
// DecisionTreeClassifier, each timed in CPU seconds with one thread for the
// fit alone and for the whole run, and set against splitter; a peer that is
// not installed is reported as skipped (peers serve this benchmark only).
// Then the growth of the fit from 100,000 to 1,000,000 patterns of 20 inputs
// against n log n, with the peak memory of splitter and scikit-learn at
// 1,000,000, and a tree with linear-combination splits on 10,000 x 20.
//
// Usage: bench_splitter [path of the splitter program]
// (default: ../bin/splitter next to this program).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench_util.h"
#include "splitter.h"

namespace {

constexpr int kPatterns = 100000;
constexpr int kInputs = 50;
constexpr int kClasses = 4;
constexpr int kLinearPatterns = 10000;
constexpr int kLinearInputs = 20;

struct Data {
  std::vector<int> classes;
  std::vector<std::vector<float>> inputs;
};

// The value the program reads back from the file's "%.4f" text.
float as_written(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4f", v);
  return std::strtof(text, nullptr);
}

// Four classes whose means differ on the first ten inputs; the others are
// noise, so the full tree grows deep as on real, noisy data.
Data make_univariate(int npatterns = kPatterns, int ninputs = kInputs) {
  std::mt19937 gen(1);
  std::normal_distribution<float> noise(0.0f, 1.0f);
  Data d;
  for (int p = 0; p < npatterns; p++) {
    const int c = p % kClasses;
    std::vector<float> x(static_cast<size_t>(ninputs));
    for (int i = 0; i < ninputs; i++) {
      float v = noise(gen);
      if (i < 10) v += 0.6f * static_cast<float>((c >> (i % 2)) & 1);
      x[i] = as_written(v);
    }
    d.classes.push_back(c);
    d.inputs.push_back(x);
  }
  return d;
}

// Three classes cut by two oblique planes, with 5% of the labels flipped.
Data make_linear() {
  std::mt19937 gen(2);
  std::normal_distribution<float> noise(0.0f, 1.0f);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  Data d;
  for (int p = 0; p < kLinearPatterns; p++) {
    std::vector<float> x(kLinearInputs);
    for (float &v : x) v = as_written(noise(gen));
    int c = (x[0] + x[1] - x[2] > 0 ? 1 : 0) + (x[3] - x[4] + 0.5f * x[5] > 0 ? 1 : 0);
    if (unit(gen) < 0.05f) c = (c + 1) % 3;
    d.classes.push_back(c);
    d.inputs.push_back(x);
  }
  return d;
}

void write_file(const std::string &path, const std::string &text) {
  FILE *fp = std::fopen(path.c_str(), "w");
  if (fp == nullptr || std::fputs(text.c_str(), fp) < 0 || std::fclose(fp) != 0) {
    std::perror(path.c_str());
    std::exit(1);
  }
}

void write_data(const std::string &path, const Data &d) {
  FILE *fp = std::fopen(path.c_str(), "w");
  if (fp == nullptr) {
    std::perror(path.c_str());
    std::exit(1);
  }
  for (size_t p = 0; p < d.classes.size(); p++) {
    std::fprintf(fp, "%d", d.classes[p]);
    for (float v : d.inputs[p]) std::fprintf(fp, " %.4f", v);
    std::fputc('\n', fp);
  }
  if (std::fclose(fp) != 0) {
    std::perror(path.c_str());
    std::exit(1);
  }
}

struct Run {
  bool ok;
  double cpu;      // user + system seconds of the child
  long max_rss_kb;
};

// Runs a program with its output sent to log; CPU time and peak memory.
Run run(const std::vector<std::string> &args, const std::string &log) {
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    if (std::freopen(log.c_str(), "w", stdout) == nullptr ||
        std::freopen((log + ".stderr").c_str(), "w", stderr) == nullptr)
      _exit(127);
    std::vector<char *> argv;
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  struct rusage ru {};
  if (pid < 0 || wait4(pid, &status, 0, &ru) < 0) return {false, 0, 0};
  return {WIFEXITED(status) && WEXITSTATUS(status) == 0, bench_util::cpu_seconds(ru), ru.ru_maxrss};
}

double grow_in_process(const Data &d, int ninputs, int nclasses, int linear) {
  const std::clock_t start = std::clock();
  const int model = splitter_build(ninputs, nclasses, 0);
  splitter_init(model, linear, 1, 5, nullptr);
  for (size_t p = 0; p < d.classes.size(); p++)
    splitter_store_pattern(model, d.classes[p], d.inputs[p].data());
  splitter_init_tree(model);
  splitter_grow_tree(model);
  splitter_prune(model);
  const double s = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  splitter_free(model);
  return s;
}

// A peer's fit on the data file: its script prints the CPU seconds of the
// fit and the number of tree nodes.
struct Peer {
  const char *name;
  std::vector<std::string> probe;  // exits 0 when the peer is installed
  std::string interpreter;
  const char *script_name;
  const char *script;
};

const char kRpartScript[] =
    "suppressMessages(library(rpart))\n"
    "d <- read.table(commandArgs(trailingOnly = TRUE)[1])\n"
    "d$V1 <- factor(d$V1)\n"
    "t0 <- proc.time()\n"
    "fit <- rpart(V1 ~ ., data = d, method = \"class\",\n"
    "             control = rpart.control(cp = 0, minsplit = 2, xval = 0))\n"
    "t <- proc.time() - t0\n"
    "cat(sprintf(\"%.3f %d\\n\", t[[\"user.self\"]] + t[[\"sys.self\"]], nrow(fit$frame)))\n";

const char kSklearnScript[] =
    "import sys, time\n"
    "import numpy as np\n"
    "from sklearn.tree import DecisionTreeClassifier\n"
    "data = np.loadtxt(sys.argv[1], dtype=np.float32)\n"
    "y, x = data[:, 0].astype(int), data[:, 1:]\n"
    "start = time.process_time()\n"
    "tree = DecisionTreeClassifier(random_state=0).fit(x, y)\n"
    "print(\"%.3f %d\" % (time.process_time() - start, tree.tree_.node_count))\n";

// Runs the peer on data when it is installed and prints its times against
// splitter's (growth in process, whole run).
void run_peer(const Peer &peer, const std::string &dir, const std::string &data, double own_fit,
              double own_run) {
  if (!run(peer.probe, dir + "/probe.log").ok) {
    std::printf("  %-48s skipped (not installed)\n", peer.name);
    return;
  }
  const std::string script = dir + "/" + peer.script_name;
  write_file(script, peer.script);
  const std::string log = dir + "/" + peer.script_name + ".log";
  const Run whole = run({peer.interpreter, script, data}, log);
  double fit = 0.0;
  long nodes = 0;
  FILE *fp = std::fopen(log.c_str(), "r");
  const bool parsed = fp != nullptr && std::fscanf(fp, "%lf %ld", &fit, &nodes) == 2;
  if (fp != nullptr) std::fclose(fp);
  if (!whole.ok || !parsed || !(fit > 0.0)) {
    std::printf("  %-48s failed (see %s)\n", peer.name, log.c_str());
    return;
  }
  std::printf("  %-48s fit %7.2f s, whole run %7.2f s CPU, %ld nodes\n", peer.name, fit, whole.cpu,
              nodes);
  std::printf("  %-48s splitter / peer: growth %.2f, whole run %.2f\n", "", own_fit / fit,
              own_run / whole.cpu);
}

// Growth from 100,000 to 1,000,000 patterns of 20 inputs: the fit in
// process (growth and pruning) at both sizes and its growth factor against
// n log n's, and at 1,000,000 the whole run's peak memory against
// scikit-learn's on the same file, when it is installed.
void scaling(const std::string &program, const std::string &dir) {
  constexpr int kScaleInputs = 20;
  std::printf("\ngrowth with the data, %d inputs, %d classes (CPU seconds of the fit in process)\n",
              kScaleInputs, kClasses);
  double fit[2] = {0.0, 0.0};
  const int sizes[2] = {100000, 1000000};
  for (int s = 0; s < 2; s++) {
    const Data d = make_univariate(sizes[s], kScaleInputs);
    fit[s] = grow_in_process(d, kScaleInputs, kClasses, 0);
    std::printf("  %8d patterns: fit %7.2f s\n", sizes[s], fit[s]);
    if (s == 1) {
      write_data(dir + "/big.data", d);
      write_file(dir + "/big.desc", "describe -class -ninputs 20 -noutputs 4\n");
    }
  }
  const double nlogn = 10.0 * std::log(1e6) / std::log(1e5);
  std::printf("  growth factor %.1f (n log n: %.1f; target at most that)\n", fit[1] / fit[0], nlogn);
  const Run mine = run({program, "-train", "-pathdata", dir, "-pathexp", dir, "-fdescribe", "big.desc",
                        "-finput", "big.data", "-fparam", "big.param", "-verbose", "0"},
                       dir + "/splitter_big.log");
  if (!mine.ok) {
    std::printf("  %s failed on the 1,000,000 patterns\n", program.c_str());
    return;
  }
  std::printf("  splitter -train at 1,000,000: %7.2f s CPU, peak memory %ld MB\n", mine.cpu,
              mine.max_rss_kb / 1024);
  if (!run({"/usr/bin/python3", "-c", "import numpy, sklearn"}, dir + "/probe.log").ok) {
    std::printf("  scikit-learn: skipped (not installed)\n");
    return;
  }
  const std::string script = dir + "/sklearn_fit.py";
  write_file(script, kSklearnScript);
  const Run peer = run({"/usr/bin/python3", script, dir + "/big.data"}, dir + "/sklearn_big.log");
  double peer_fit = 0.0;
  long nodes = 0;
  FILE *fp = std::fopen((dir + "/sklearn_big.log").c_str(), "r");
  const bool parsed = fp != nullptr && std::fscanf(fp, "%lf %ld", &peer_fit, &nodes) == 2;
  if (fp != nullptr) std::fclose(fp);
  if (!peer.ok || !parsed) {
    std::printf("  scikit-learn failed (see %s/sklearn_big.log)\n", dir.c_str());
    return;
  }
  std::printf("  scikit-learn DecisionTreeClassifier at 1,000,000: fit %7.2f s, whole run %7.2f s CPU, "
              "peak memory %ld MB, %ld nodes\n",
              peer_fit, peer.cpu, peer.max_rss_kb / 1024, nodes);
  std::printf("  splitter / peer: fit %.2f, peak memory %.2f (target at most 1)\n", fit[1] / peer_fit,
              static_cast<double>(mine.max_rss_kb) / static_cast<double>(peer.max_rss_kb));
}

}  // namespace

int main(int argc, char **argv) {
  const std::string program = argc > 1 ? argv[1] : bench_util::program_in_bin("splitter");
  char dir_template[] = "/tmp/bench_splitter.XXXXXX";
  if (mkdtemp(dir_template) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string dir = dir_template;
  std::printf("generating data in %s\n", dir.c_str());
  const Data uni = make_univariate();
  write_data(dir + "/uni.data", uni);
  write_file(dir + "/uni.desc", "describe -class -ninputs 50 -noutputs 4\n");
  const Data lin = make_linear();
  write_data(dir + "/lin.data", lin);
  write_file(dir + "/lin.desc", "describe -class -ninputs 20 -noutputs 3\n");

  // --- univariate, full tree
  std::printf("\nfull univariate tree, %d x %d, %d classes\n", kPatterns, kInputs, kClasses);
  Run mine = run({program, "-train", "-pathdata", dir, "-pathexp", dir, "-fdescribe", "uni.desc",
                  "-finput", "uni.data", "-fparam", "uni.param", "-verbose", "0"},
                 dir + "/splitter.log");
  if (!mine.ok) {
    std::printf("  %s failed (see %s/splitter.log)\n", program.c_str(), dir.c_str());
    return 1;
  }
  std::printf("  splitter -train (read, grow, prune, write): %7.2f s CPU, peak memory %ld MB\n",
              mine.cpu, mine.max_rss_kb / 1024);
  const double own_fit = grow_in_process(uni, kInputs, kClasses, 0);
  std::printf("  growth and pruning alone, in process:       %7.2f s CPU\n", own_fit);

  // --- the peers on the same file, one thread each
  setenv("OMP_NUM_THREADS", "1", 1);
  setenv("OPENBLAS_NUM_THREADS", "1", 1);
  setenv("MKL_NUM_THREADS", "1", 1);
  std::printf("\npeers on the same file (a full tree; CPU seconds, one thread)\n");
  const Peer peers[] = {
      {"R rpart (cp=0, minsplit=2, xval=0)",
       {"Rscript", "-e", "quit(status = if (requireNamespace('rpart', quietly = TRUE)) 0 else 1)"},
       "Rscript", "rpart_fit.R", kRpartScript},
      // Debian's python3-sklearn belongs to the system interpreter, which a
      // python3 earlier on PATH may not see.
      {"scikit-learn DecisionTreeClassifier",
       {"/usr/bin/python3", "-c", "import numpy, sklearn"},
       "/usr/bin/python3", "sklearn_fit.py", kSklearnScript},
  };
  for (const Peer &peer : peers) run_peer(peer, dir, dir + "/uni.data", own_fit, mine.cpu);


  // --- growth from 100,000 to 1,000,000 patterns, memory against the peer
  scaling(program, dir);

  // --- linear-combination splits
  std::printf("\nlinear-combination splits, %d x %d, 3 classes\n", kLinearPatterns, kLinearInputs);
  Run linear = run({program, "-train", "-linear", "-pathdata", dir, "-pathexp", dir, "-fdescribe",
                    "lin.desc", "-finput", "lin.data", "-fparam", "lin.param", "-verbose", "0"},
                   dir + "/splitter_linear.log");
  if (!linear.ok) {
    std::printf("  %s -linear failed\n", program.c_str());
    return 1;
  }
  std::printf("  splitter -train -linear:                    %7.2f s CPU\n", linear.cpu);
  std::printf("  growth and pruning alone, in process:       %7.2f s CPU\n",
              grow_in_process(lin, kLinearInputs, 3, 1));
  std::printf("  univariate tree on the same data:           %7.2f s CPU\n",
              grow_in_process(lin, kLinearInputs, 3, 0));
  std::filesystem::remove_all(dir);
  return 0;
}
