// abstainview on error files of 250,000, 500,000 and 1,000,000 lines (two
// outputs, detail level 2): the whole run without a viewer (read, sort,
// table, plot file) next to a plain read of the same file with the error-line
// reader, which is the limit (best of five runs each, taken in turn, both in
// CPU seconds: the program's user and system time, its start-up included,
// and the read's in process). Two kinds of
// outputs: probabilities, which share about a thousand thresholds, and
// log-likelihood sized values, which give nearly one table row (and one
// plotted point) per pattern. Both sizes are reported: at 250,000 and
// 500,000 lines the program's fixed start-up weighs more in its ratio than
// at 1,000,000. The program's peak memory is shown per line: its rows (8
// bytes each) are held once, next to the table (24 bytes per row).
//
// Usage: bench_abstainview [path of the abstainview program]
// (default: ../bin/abstainview next to this program).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench_util.h"
#include "get_subs.h"

namespace {

using bench_util::process_cpu_seconds;

constexpr int kRounds = 5;

// Writes n error lines; wide gives outputs spread over many decades.
void write_errors(const std::string &path, int n, bool wide) {
  FILE *fp = std::fopen(path.c_str(), "w");
  if (fp == nullptr) {
    std::perror(path.c_str());
    std::exit(1);
  }
  std::mt19937 gen(1);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::normal_distribution<float> loglike(-40.0f, 15.0f);
  for (int i = 0; i < n; i++) {
    const int desired = i % 2;
    float o[2];
    if (wide) {
      o[0] = loglike(gen) * 1000.0f;
      o[1] = loglike(gen) * 1000.0f;
    } else {
      o[0] = unit(gen);
      o[1] = 1.0f - o[0];
    }
    const int chosen = o[1] > o[0] ? 1 : 0;
    std::fprintf(fp, "%d %d %d %d %9.4e %9.4e %9.4e \n", i, desired, chosen, chosen != desired ? 1 : 0,
                 0.0, static_cast<double>(o[0]), static_cast<double>(o[1]));
  }
  if (std::fclose(fp) != 0) {
    std::perror(path.c_str());
    std::exit(1);
  }
}

struct Run {
  double cpu;     // user + system seconds
  long max_rss_kb;
};

// CPU seconds and peak memory of the program run with args, its output sent
// to log.
Run run(const std::vector<std::string> &args, const std::string &log) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (std::freopen(log.c_str(), "w", stdout) == nullptr) _exit(127);
    std::vector<char *> argv;
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  struct rusage ru {};
  if (pid < 0 || wait4(pid, &status, 0, &ru) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::printf("%s failed (see %s)\n", args[0].c_str(), log.c_str());
    std::exit(1);
  }
  return {bench_util::cpu_seconds(ru), ru.ru_maxrss};
}

// The limit: every line read with the error-line reader, nothing else.
double plain_read(const std::string &path, int *lines) {
  const double start = process_cpu_seconds();
  FILE *fp = std::fopen(path.c_str(), "r");
  if (fp == nullptr) {
    std::perror(path.c_str());
    std::exit(1);
  }
  float outputs[2];
  ERROR_LINE line{};
  line.outputs = outputs;
  line.noutputs = 2;
  int n = 0;
  while (get_err_line(fp, path.c_str(), &line, 2) == 0) n++;
  std::fclose(fp);
  *lines = n;
  return process_cpu_seconds() - start;
}
}  // namespace

int main(int argc, char **argv) {
  const std::string program = argc > 1 ? argv[1] : bench_util::program_in_bin("abstainview");
  char dir_template[] = "/tmp/bench_abstainview.XXXXXX";
  if (mkdtemp(dir_template) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string dir = dir_template;
  std::printf("%-13s %9s %10s %12s %12s %8s %14s\n", "outputs", "lines", "table rows", "read (s)",
              "program (s)", "ratio", "peak B/line");
  for (bool wide : {false, true}) {
    for (int n : {250000, 500000, 1000000}) {
      const std::string err = "bench.err";
      write_errors(dir + "/" + err, n, wide);
      int lines = 0;
      double read = 1e30, cpu = 1e30;
      long peak_kb = 0;
      for (int round = 0; round < kRounds; round++) {
        read = std::min(read, plain_read(dir + "/" + err, &lines));
        const Run r = run({program, "-pathexp", dir, "-ferror", err, "-noutputs", "2",
                           "-no_graphics", "-fplot", "bench.plot", "-verbose", "2"},
                          dir + "/table.txt");
        cpu = std::min(cpu, r.cpu);
        peak_kb = std::max(peak_kb, r.max_rss_kb);
      }
      // The full table: header lines, one line per row, the "Created file" line.
      FILE *fp = std::fopen((dir + "/table.txt").c_str(), "r");
      int rows = -5;
      for (int c; (c = std::fgetc(fp)) != EOF;)
        if (c == '\n') rows++;
      std::fclose(fp);
      std::printf("%-13s %9d %10d %12.3f %12.3f %8.2f %14.1f\n", wide ? "log-like" : "probability",
                  lines, rows, read, cpu, cpu / read, 1024.0 * peak_kb / lines);
    }
  }
  std::filesystem::remove_all(dir);
  return 0;
}
