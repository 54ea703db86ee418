// Helpers shared by the benchmark programs.
#ifndef BENCH_BENCH_UTIL_H
#define BENCH_BENCH_UTIL_H

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace bench_util {

// Wall-clock seconds from start until now.
inline double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// CPU seconds this process has used so far (every thread).
inline double process_cpu_seconds() {
  struct timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Path of the program name in <build>/bin, found from this benchmark's own
// place in <build>/bench.
inline std::string program_in_bin(const char *name) {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return std::string("../bin/") + name;
  self[n] = '\0';
  return (std::filesystem::path(self).parent_path() / ".." / "bin" / name).string();
}

// User plus system CPU seconds in u.
inline double cpu_seconds(const struct rusage &u) {
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         1e-6 * static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// The resource use of one run of program (a path) with args in dir, its
// standard output sent to the file out when one is named; a run that fails
// ends the benchmark.
inline struct rusage program_usage(const std::string &program, const std::string &dir,
                                   const std::vector<std::string> &args,
                                   const char *out = nullptr) {
  std::vector<char *> argv{const_cast<char *>(program.c_str())};
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    if (out != nullptr && std::freopen(out, "w", stdout) == nullptr) _exit(127);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed\n", program.c_str());
    std::exit(1);
  }
  return usage;
}

// CPU seconds of one run of program (a path) with args in dir; a run that
// fails ends the benchmark.
inline double program_cpu_seconds(const std::string &program, const std::string &dir,
                                  const std::vector<std::string> &args) {
  return cpu_seconds(program_usage(program, dir, args));
}

}  // namespace bench_util

#endif  // BENCH_BENCH_UTIL_H
