// The large-block allocation against plain calloc and malloc, in one run.
// Large blocks (4 MB and more) start on a huge-page boundary and ask for
// huge pages for their whole huge pages: the first touch of fresh memory
// then faults once per 2 MB instead of once per small page. Two figures:
// 1. The time of the work a program does with fresh large matrices: an
//    1,000,000 x 2 float matrix (as abstainview's rows) and a 24-byte record
//    per row (its table) allocated, written whole and freed, against the
//    same with the row array and the data taken from malloc and calloc.
// 2. The memory: 50 blocks of 4 MB and 4 bytes, each written whole; the
//    resident growth against the 200 MB asked for (the bound is 1/16 more).
// Every figure comes from a fresh child process, as a program run meets
// fresh memory only once. Both depend on the system's transparent huge
// pages, whose setting is printed.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "allocate.h"
#include "bench_util.h"

namespace {

using bench_util::process_cpu_seconds;

constexpr int kRows = 1000000;
constexpr int kRecordBytes = 24;
constexpr int kRounds = 7;

// Where the written values are summed, so that the writes are kept.
volatile float g_sink;

void write_matrix(float **m, char *records) {
  for (int r = 0; r < kRows; r++) {
    m[r][0] = static_cast<float>(r);
    m[r][1] = 1.0f;
  }
  for (size_t i = 0; i < static_cast<size_t>(kRows) * kRecordBytes; i += 64) records[i] = 1;
  g_sink = m[kRows - 1][0] + static_cast<float>(records[0]);
}

double with_module() {
  const double start = process_cpu_seconds();
  float **m = allocate_matrix(kRows, 2);
  char *records = static_cast<char *>(allocate_structvector(kRows, kRecordBytes));
  write_matrix(m, records);
  deallocate_structvector(records);
  deallocate_matrix(m);
  return process_cpu_seconds() - start;
}

double with_plain() {
  const double start = process_cpu_seconds();
  auto **m = static_cast<float **>(std::malloc(sizeof(float *) * kRows));
  auto *data = static_cast<float *>(std::calloc(static_cast<size_t>(kRows) * 2, sizeof(float)));
  for (int r = 0; r < kRows; r++) m[r] = data + 2 * static_cast<size_t>(r);
  auto *records = static_cast<char *>(std::calloc(kRows, kRecordBytes));
  write_matrix(m, records);
  std::free(records);
  std::free(data);
  std::free(m);
  return process_cpu_seconds() - start;
}

long long resident_bytes() {
  FILE *fp = std::fopen("/proc/self/statm", "r");
  long long pages = 0, resident = 0;
  if (fp == nullptr || std::fscanf(fp, "%lld %lld", &pages, &resident) != 2) resident = 0;
  if (fp != nullptr) std::fclose(fp);
  return resident * sysconf(_SC_PAGESIZE);
}

// CPU seconds of work() run once in a fresh child process, its start-up
// and exit included.
template <typename Work>
double in_child(Work work) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    work();
    _exit(0);
  }
  int status = 0;
  struct rusage usage {};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "child failed\n");
    std::exit(1);
  }
  return bench_util::cpu_seconds(usage);
}

}  // namespace

int main() {
  char thp[128] = "unknown";
  if (FILE *fp = std::fopen("/sys/kernel/mm/transparent_hugepage/enabled", "r")) {
    if (std::fgets(thp, sizeof thp, fp) == nullptr) std::strcpy(thp, "unknown\n");
    std::fclose(fp);
  }
  std::printf("transparent huge pages: %s", thp);

  // Taken in turn, the median of each.
  std::vector<double> module, plain;
  for (int round = 0; round < kRounds; round++) {
    module.push_back(in_child(with_module));
    plain.push_back(in_child(with_plain));
  }
  std::sort(module.begin(), module.end());
  std::sort(plain.begin(), plain.end());
  const double m = module[kRounds / 2], p = plain[kRounds / 2];
  std::printf("fresh %d x 2 matrix and %d-byte records, written whole (CPU s, median of %d)\n",
              kRows, kRecordBytes, kRounds);
  std::printf("  allocation module %.4f   plain calloc/malloc %.4f   plain / module %.2f\n", m, p,
              p / m);

  constexpr int kBlocks = 50;
  constexpr long long kFloats = (4LL << 20) / 4 + 1;
  const double asked = static_cast<double>(kBlocks * kFloats * 4);
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return 1;
  in_child([&] {
    const long long before = resident_bytes();
    std::vector<float *> blocks;
    for (int b = 0; b < kBlocks; b++) {
      float *v = allocate_vector(kFloats);
      for (long long i = 0; i < kFloats; i++) v[i] = 1.0f;
      blocks.push_back(v);
    }
    const long long grown = resident_bytes() - before;
    if (write(pipe_ends[1], &grown, sizeof grown) != sizeof grown) _exit(1);
  });
  long long grown = 0;
  if (read(pipe_ends[0], &grown, sizeof grown) != sizeof grown) return 1;
  std::printf("%d blocks of 4 MB + 4 bytes written whole: %.1f MB resident for %.1f MB asked, "
              "%.3f of it (bound 1.0625)\n",
              kBlocks, static_cast<double>(grown) / 1e6, asked / 1e6,
              static_cast<double>(grown) / asked);
  return 0;
}
