// The selection sort from the end is quadratic when done by scanning. Its
// order is reproduced exactly, with every tie, by running the same selection
// over a tournament tree: each step asks the tree for the row that the scan
// would have picked, then updates the two positions that changed.
#include "sort_matrix.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "errors.h"

namespace {

void check_column(int ncols, int col) {
  if (col < 0 || col >= ncols) {
    fatal_error("sort_matrix_rows: column %d outside 0..%d\n", col, ncols - 1);
  }
}

void exchange_rows(float *a, float *b, int ncols) { std::swap_ranges(a, a + ncols, b); }

// The scan starts from row 0 and moves to a later row whose value is smaller
// or equal. A NaN never compares smaller or equal, so a NaN in row 0 is kept
// to the end of the scan, and NaNs elsewhere are passed over. The tree orders
// NaN above every number and prefers the higher row among equals; together
// with the explicit row-0 test in the caller this is the scan's choice.
class SelectionTree {
 public:
  explicit SelectionTree(const std::vector<float> &key) : key_(key) {
    while (leaves_ < key.size()) leaves_ *= 2;
    node_.assign(2 * leaves_, -1);
    for (std::size_t r = 0; r < key.size(); r++) node_[leaves_ + r] = static_cast<int>(r);
    for (std::size_t i = leaves_ - 1; i >= 1; i--) node_[i] = pick(node_[2 * i], node_[2 * i + 1]);
  }

  // The row with the smallest key (highest row among equals) of those present.
  int best() const { return node_[1]; }

  // Re-evaluates the path above position r after its key changed.
  void update(int r) { refresh(leaves_ + static_cast<std::size_t>(r)); }

  // Takes position r out of the selection.
  void remove(int r) {
    node_[leaves_ + static_cast<std::size_t>(r)] = -1;
    refresh(leaves_ + static_cast<std::size_t>(r));
  }

 private:
  // lower covers rows before those of higher.
  int pick(int lower, int higher) const {
    if (lower < 0) return higher;
    if (higher < 0) return lower;
    const float a = key_[static_cast<std::size_t>(lower)];
    const float b = key_[static_cast<std::size_t>(higher)];
    if (std::isnan(b)) return std::isnan(a) ? higher : lower;
    if (std::isnan(a)) return higher;
    return b <= a ? higher : lower;
  }

  void refresh(std::size_t leaf) {
    for (std::size_t i = leaf / 2; i >= 1; i /= 2) node_[i] = pick(node_[2 * i], node_[2 * i + 1]);
  }

  const std::vector<float> &key_;
  std::size_t leaves_ = 1;
  std::vector<int> node_;  // [2 * leaves_]: 1 is the root, leaves_ + r is row r, -1 empty
};

}  // namespace

int sort_matrix_rows(int nrows, int ncols, int col, float **matrix) {
  if (matrix == nullptr) return -1;
  if (nrows <= 0) return 0;
  check_column(ncols, col);

  std::vector<float> key(static_cast<std::size_t>(nrows));
  for (int r = 0; r < nrows; r++) key[static_cast<std::size_t>(r)] = matrix[r][col];
  SelectionTree tree(key);

  int exchanges = 0;
  for (int c = nrows; c >= 1; c--) {
    const int last = c - 1;
    const int m = std::isnan(key[0]) ? 0 : tree.best();
    if (m != last) {
      exchange_rows(matrix[m], matrix[last], ncols);
      std::swap(key[static_cast<std::size_t>(m)], key[static_cast<std::size_t>(last)]);
      exchanges++;
      tree.update(m);
    }
    tree.remove(last);
  }
  return exchanges;
}

int sort_matrix_rows_selection(int nrows, int ncols, int col, float **matrix) {
  if (matrix == nullptr) return -1;
  if (nrows <= 0) return 0;
  check_column(ncols, col);

  int exchanges = 0;
  for (int c = nrows; c >= 1; c--) {
    int m = 0;
    for (int r = 1; r < c; r++) {
      if (matrix[r][col] <= matrix[m][col]) m = r;
    }
    if (m != c - 1) {
      exchange_rows(matrix[m], matrix[c - 1], ncols);
      exchanges++;
    }
  }
  return exchanges;
}
