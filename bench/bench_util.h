// Helpers shared by the benchmark programs.
#ifndef BENCH_BENCH_UTIL_H
#define BENCH_BENCH_UTIL_H

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace bench_util {

// Wall-clock seconds from start until now.
inline double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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

}  // namespace bench_util

#endif  // BENCH_BENCH_UTIL_H
