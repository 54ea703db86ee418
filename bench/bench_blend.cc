// Rate of `blend` writing 10,000,000 data lines (5,000,000 points for each of
// two classes over a three-component mixture) to /dev/null, next to a plain
// formatted-write loop that prints the same numbers with the same format,
// which is the practical limit of any generator of this output. Both are
// timed in CPU seconds (the program's own from its exit status), which other
// work on the machine disturbs less than the clock.
//
// Usage: bench_blend [path of the blend program]
// (default: ../bin/blend next to this program).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_util.h"

namespace {

using bench_util::process_cpu_seconds;

constexpr long kLines = 10000000;
constexpr int kRounds = 3;

const char *const kMixture[] = {"-npatterns", "5000000", "-nclasses", "2", "-ncenters", "3",
                                "-class_xdev", "0,4", "-class_ydev", "0,1", "-center_xdev",
                                "-1,0,2", "-center_ydev", "0,3,-1", "-weights", "0.2,0.5,0.3",
                                "-sdevs", "0.5,1,0.7"};

// Runs the program with stdout sent to out_path; false when it failed.
// *cpu receives the CPU seconds of the run.
bool run(const std::string &program, const char *out_path, double *cpu = nullptr) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (std::freopen(out_path, "w", stdout) == nullptr) _exit(127);
    std::vector<char *> argv{const_cast<char *>(program.c_str())};
    for (const char *a : kMixture) argv.push_back(const_cast<char *>(a));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  if (pid <= 0 || wait4(pid, &status, 0, &usage) != pid) return false;
  if (cpu != nullptr) *cpu = bench_util::cpu_seconds(usage);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Lines {
  std::vector<int> cls;
  std::vector<float> x, y;
};

Lines read_lines(const std::string &path) {
  Lines l;
  l.cls.reserve(kLines);
  l.x.reserve(kLines);
  l.y.reserve(kLines);
  FILE *fp = std::fopen(path.c_str(), "r");
  if (fp == nullptr) {
    std::perror(path.c_str());
    std::exit(1);
  }
  int c;
  float x, y;
  while (std::fscanf(fp, "%d %f %f", &c, &x, &y) == 3) {
    l.cls.push_back(c);
    l.x.push_back(x);
    l.y.push_back(y);
  }
  std::fclose(fp);
  return l;
}

// The limit: the same lines through the same format, nothing else.
double formatted_write_loop(const Lines &l) {
  FILE *out = std::fopen("/dev/null", "w");
  const double start = process_cpu_seconds();
  for (size_t i = 0; i < l.cls.size(); i++)
    std::fprintf(out, "%d %.3g %.3g\n", l.cls[i], static_cast<double>(l.x[i]),
                 static_cast<double>(l.y[i]));
  std::fflush(out);
  const double s = process_cpu_seconds() - start;
  std::fclose(out);
  return s;
}
}  // namespace

int main(int argc, char **argv) {
  const std::string program = argc > 1 ? argv[1] : bench_util::program_in_bin("blend");
  char dir_template[] = "/tmp/bench_blend.XXXXXX";
  if (mkdtemp(dir_template) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string data = std::string(dir_template) + "/blend.out";
  if (!run(program, data.c_str())) {
    std::printf("%s failed\n", program.c_str());
    return 1;
  }
  const Lines lines = read_lines(data);
  std::filesystem::remove_all(dir_template);
  if (static_cast<long>(lines.cls.size()) != kLines) {
    std::printf("expected %ld lines, read %zu\n", kLines, lines.cls.size());
    return 1;
  }

  double best_blend = 1e30, best_loop = 1e30;
  for (int r = 0; r < kRounds; r++) {
    double cpu = 0.0;
    if (!run(program, "/dev/null", &cpu)) return 1;
    best_blend = std::min(best_blend, cpu);
    best_loop = std::min(best_loop, formatted_write_loop(lines));
  }
  std::printf("%ld lines, best of %d runs, written to /dev/null, CPU seconds\n", kLines, kRounds);
  std::printf("  blend (draws and writes):      %6.2f s  %6.2f M lines/s\n", best_blend,
              kLines / best_blend / 1e6);
  std::printf("  formatted-write loop (limit):  %6.2f s  %6.2f M lines/s\n", best_loop,
              kLines / best_loop / 1e6);
  std::printf("  blend / limit:                 %6.2f\n", best_blend / best_loop);
  return 0;
}
