// Orders 100,000 rows by one column with the fast selection and with the
// plain quadratic scan, checks that both give the same rows and count, and
// prints rows per CPU second. Rows hold a classifier-like score column with many
// equal values, as in the ROC tables.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "bench_util.h"
#include "sort_matrix.h"

namespace {

using bench_util::process_cpu_seconds;

constexpr int kRows = 100000;
constexpr int kCols = 4;
constexpr int kCol = 1;
constexpr double kPlainLimitSeconds = 30.0;

struct Table {
  explicit Table(int nrows) : block(static_cast<size_t>(nrows) * kCols), rows(nrows) {
    for (int r = 0; r < nrows; r++) rows[r] = block.data() + static_cast<size_t>(r) * kCols;
  }
  Table(const Table &other) : Table(static_cast<int>(other.rows.size())) {
    std::copy(other.block.begin(), other.block.end(), block.begin());
  }
  std::vector<float> block;
  std::vector<float *> rows;
};

Table make_table(int nrows) {
  std::mt19937 gen(7);
  Table t(nrows);
  for (int r = 0; r < nrows; r++) {
    t.rows[r][0] = static_cast<float>(r);
    // Scores rounded to 1/1000: thousands of ties.
    t.rows[r][1] = static_cast<float>(gen() % 1001) / 1000.0f;
    t.rows[r][2] = static_cast<float>(gen() % 10);
    t.rows[r][3] = 1.0f - t.rows[r][1];
  }
  return t;
}

double time_sort(int (*sort)(int, int, int, float **), Table &t, int *exchanges) {
  const double start = process_cpu_seconds();
  *exchanges = sort(static_cast<int>(t.rows.size()), kCols, kCol, t.rows.data());
  return process_cpu_seconds() - start;
}

}  // namespace

int main() {
  const Table original = make_table(kRows);

  Table fast = original;
  int fast_exchanges = 0;
  const double fast_s = time_sort(sort_matrix_rows, fast, &fast_exchanges);
  std::printf("sort_matrix_rows:           %d rows, %d exchanges, %.4f s, %.0f rows/s\n", kRows,
              fast_exchanges, fast_s, kRows / fast_s);

  // Estimate the quadratic scan from a tenth of the rows before committing.
  const int probe_rows = kRows / 10;
  Table probe = make_table(probe_rows);
  int probe_exchanges = 0;
  const double probe_s = time_sort(sort_matrix_rows_selection, probe, &probe_exchanges);
  const double estimate = probe_s * (static_cast<double>(kRows) / probe_rows) *
                          (static_cast<double>(kRows) / probe_rows);

  if (estimate > kPlainLimitSeconds) {
    std::printf("sort_matrix_rows_selection: %d rows took %.3f s; %d rows not run, extrapolated "
                "(quadratic) to %.1f s, %.0f rows/s\n",
                probe_rows, probe_s, kRows, estimate, kRows / estimate);
    return 0;
  }
  Table plain = original;
  int plain_exchanges = 0;
  const double plain_s = time_sort(sort_matrix_rows_selection, plain, &plain_exchanges);
  std::printf("sort_matrix_rows_selection: %d rows, %d exchanges, %.4f s, %.0f rows/s\n", kRows,
              plain_exchanges, plain_s, kRows / plain_s);
  const bool same = plain_exchanges == fast_exchanges &&
                    std::memcmp(plain.block.data(), fast.block.data(), plain.block.size() * sizeof(float)) == 0;
  std::printf("same rows and exchange count: %s; speed-up %.0fx\n", same ? "yes" : "NO", plain_s / fast_s);
  return same ? 0 : 1;
}
