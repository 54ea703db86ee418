// Helpers shared by the benchmark programs.
#ifndef BENCH_BENCH_UTIL_H
#define BENCH_BENCH_UTIL_H

#include <chrono>

namespace bench_util {

// Wall-clock seconds from start until now.
inline double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace bench_util

#endif  // BENCH_BENCH_UTIL_H
