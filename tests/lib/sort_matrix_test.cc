#include "sort_matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <vector>

namespace {

// A matrix whose rows lie in one block, by default in reverse order, so that
// a sort that moved row pointers instead of contents would show; in order,
// as the allocation module lays them, the sort borrows the pointer array
// and must leave it as it was.
struct Matrix {
  Matrix(int nrows, int ncols, bool in_order = false)
      : ncols(ncols), block(static_cast<size_t>(nrows) * ncols), rows(nrows) {
    for (int r = 0; r < nrows; r++)
      rows[r] = block.data() + static_cast<size_t>(in_order ? r : nrows - 1 - r) * ncols;
  }
  Matrix(const std::vector<std::vector<float>> &values, bool in_order = false)
      : Matrix(static_cast<int>(values.size()), values.empty() ? 1 : static_cast<int>(values[0].size()),
               in_order) {
    for (size_t r = 0; r < values.size(); r++) std::copy(values[r].begin(), values[r].end(), rows[r]);
  }
  std::vector<std::vector<float>> values() const {
    std::vector<std::vector<float>> out;
    for (float *row : rows) out.emplace_back(row, row + ncols);
    return out;
  }
  // Bitwise, so that NaN rows and the sign of zero compare too.
  bool same_contents(const Matrix &other) const {
    for (size_t r = 0; r < rows.size(); r++) {
      if (std::memcmp(rows[r], other.rows[r], sizeof(float) * ncols) != 0) return false;
    }
    return true;
  }
  int nrows() const { return static_cast<int>(rows.size()); }

  int ncols;
  std::vector<float> block;
  std::vector<float *> rows;
};

using Rows = std::vector<std::vector<float>>;

TEST(SortMatrix, SelectsFromTheEnd) {
  struct Case {
    Rows input;
    int col;
    Rows sorted;
    int exchanges;
  };
  const Case cases[] = {
      // The smallest row goes to the end, then 2 and 3 trade places.
      {{{1, 10}, {3, 30}, {2, 20}}, 0, {{3, 30}, {2, 20}, {1, 10}}, 2},
      {{{9, 3}, {8, 2}, {7, 1}}, 1, {{9, 3}, {8, 2}, {7, 1}}, 0},
      {{{5, 0}}, 0, {{5, 0}}, 0},
      // Equal keys: the scan takes the last of the smallest, so the 0 rows
      // keep their order but the two 2 rows trade places.
      {{{1, 0}, {2, 1}, {2, 2}, {0, 3}}, 0, {{2, 2}, {2, 1}, {1, 0}, {0, 3}}, 1},
      {{{0, 0}, {0, 1}, {5, 2}, {6, 3}, {0, 4}, {2, 5}, {1, 6}},
       0,
       {{6, 3}, {5, 2}, {2, 5}, {1, 6}, {0, 0}, {0, 1}, {0, 4}},
       5},
  };
  for (const Case &c : cases) {
    for (auto sort : {sort_matrix_rows, sort_matrix_rows_selection}) {
      for (const bool in_order : {false, true}) {
        Matrix m(c.input, in_order);
        const std::vector<float *> pointers = m.rows;
        EXPECT_EQ(sort(m.nrows(), m.ncols, c.col, m.rows.data()), c.exchanges);
        EXPECT_EQ(m.values(), c.sorted);
        EXPECT_EQ(m.rows, pointers);
      }
    }
  }
}

TEST(SortMatrix, EmptyAndNullMatrices) {
  EXPECT_EQ(sort_matrix_rows(5, 2, 0, nullptr), -1);
  EXPECT_EQ(sort_matrix_rows_selection(5, 2, 0, nullptr), -1);
  float *no_rows[1] = {nullptr};
  EXPECT_EQ(sort_matrix_rows(0, 2, 0, no_rows), 0);
}

TEST(SortMatrix, ColumnOutsideTheRowIsFatal) {
  Matrix m({{1, 2}, {3, 4}});
  EXPECT_EXIT(sort_matrix_rows(2, 2, 2, m.rows.data()), ::testing::ExitedWithCode(255),
              "sort_matrix_rows: column 2 outside 0\\.\\.1");
  EXPECT_EXIT(sort_matrix_rows(2, 2, -1, m.rows.data()), ::testing::ExitedWithCode(255),
              "sort_matrix_rows: column -1 outside 0\\.\\.1");
}

// The fast form against the plain selection: identical contents (bitwise)
// and exchange counts over many matrices full of equal keys, with NaNs (also
// many, so that position 0 often holds one), signed zeros and infinities
// among them, of one to four columns. One column numbers the rows, so any
// difference in the order of equal keys shows.
TEST(SortMatrix, MatchesThePlainSelection) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<std::vector<float>> pools = {
      {0, 1},
      {0, 1, 2},
      {-1, 0, 1, 2, 3, 4, 5, 6},
      {0.0f, -0.0f, 1},
      {1, 2, inf, -inf},
      {1, 2, 3, nan},
      {nan, nan, 0},
      {nan, nan, nan, -0.0f, 0.0f, 7},
      {nan},
  };
  std::mt19937 gen(2024);
  int trials = 0;
  for (const std::vector<float> &pool : pools) {
    for (int rep = 0; rep < 400; rep++) {
      const int nrows = static_cast<int>(gen() % 70);
      const int ncols = 1 + rep % 4;
      const int col = static_cast<int>(gen() % static_cast<unsigned>(ncols));
      Matrix fast(nrows, ncols, rep % 3 == 0);
      for (int r = 0; r < nrows; r++) {
        for (int j = 0; j < ncols; j++) fast.rows[r][j] = pool[gen() % pool.size()];
        if (ncols > 1) fast.rows[r][(col + 1) % ncols] = static_cast<float>(r);
      }
      Matrix plain = fast;
      for (int r = 0; r < nrows; r++) plain.rows[r] = plain.block.data() + (fast.rows[r] - fast.block.data());
      const std::vector<float *> pointers = fast.rows;
      ASSERT_EQ(sort_matrix_rows(nrows, ncols, col, fast.rows.data()),
                sort_matrix_rows_selection(nrows, ncols, col, plain.rows.data()))
          << "trial " << trials;
      ASSERT_TRUE(fast.same_contents(plain)) << "trial " << trials;
      ASSERT_EQ(fast.rows, pointers) << "trial " << trials;
      trials++;
    }
  }
  // A few large ones, past the size where the keys are sorted by their
  // bytes: long groups, all keys distinct, NaNs among them, and keys of
  // either sign over many magnitudes with both zeros and infinities.
  struct Large {
    int nrows;
    unsigned distinct;  // keys drawn from 0 .. distinct-1
    unsigned nan_in;    // one row in nan_in has a NaN key; 0 for none
    bool spread;        // keys of either sign scaled by powers of ten instead
  };
  const float spread_pool[] = {0.0f, -0.0f, inf, -inf, 1e-40f, -1e-40f, 3.5f, -3.5f, 1e30f, -1e30f};
  for (const Large &c : {Large{1000, 50, 0, false}, Large{3001, 3, 0, false},
                         Large{4096, 1u << 30, 0, false}, Large{5000, 20, 10, false},
                         Large{6000, 0, 0, true}, Large{7001, 0, 50, true}}) {
    Matrix fast(c.nrows, 2, c.nrows % 2 == 0);
    for (int r = 0; r < c.nrows; r++) {
      float key;
      if (c.nan_in > 0 && gen() % c.nan_in == 0)
        key = nan;
      else if (c.spread)
        key = gen() % 4 == 0 ? spread_pool[gen() % std::size(spread_pool)]
                             : static_cast<float>(static_cast<int>(gen() % 2001) - 1000) *
                                   std::pow(10.0f, static_cast<float>(gen() % 13) - 6.0f);
      else
        key = static_cast<float>(gen() % c.distinct);
      fast.rows[r][0] = key;
      fast.rows[r][1] = static_cast<float>(r);
    }
    Matrix plain = fast;
    for (int r = 0; r < c.nrows; r++) plain.rows[r] = plain.block.data() + (fast.rows[r] - fast.block.data());
    ASSERT_EQ(sort_matrix_rows(c.nrows, 2, 0, fast.rows.data()),
              sort_matrix_rows_selection(c.nrows, 2, 0, plain.rows.data()));
    ASSERT_TRUE(fast.same_contents(plain)) << c.nrows << " rows";
    if (c.nan_in == 0) {
      for (int r = 1; r < c.nrows; r++) ASSERT_GE(fast.rows[r - 1][0], fast.rows[r][0]);
    }
  }
}

}  // namespace
