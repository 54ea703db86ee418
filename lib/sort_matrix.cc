// The selection sort from the end is quadratic when done by scanning. The
// fast form makes the very same exchanges in the same order, so rows, ties
// and the count come out exactly alike; it only finds each one without a
// scan, from one sort of the keys and a record of positions.
#include "sort_matrix.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "allocate.h"
#include "errors.h"

namespace {

void check_column(int ncols, int col) {
  if (col < 0 || col >= ncols) {
    fatal_error("sort_matrix_rows: column %d outside 0..%d\n", col, ncols - 1);
  }
}

void exchange_rows(float *a, float *b, int ncols) { std::swap_ranges(a, a + ncols, b); }

// The key as an unsigned number in the same order as the float: every number
// keeps its rank, and -0 and +0 become one value (they compare equal). Never
// given a NaN.
std::uint32_t ordered_bits(float key) {
  const float k = key + 0.0f;  // -0 + 0 is +0
  std::uint32_t u;
  std::memcpy(&u, &k, sizeof u);
  return (u & 0x80000000u) != 0 ? ~u : (u | 0x80000000u);
}

constexpr std::uint64_t kLow = 0xffffffffu;
// How many ranks ahead the selection reads, as hints, the entries it will
// need: they lie all over the arrays.
constexpr int kAhead = 16;
// Below this many keys a comparison sort is quicker than the radix passes.
constexpr std::size_t kRadixRows = 1024;

const char kScratchPurpose[] = "for sorting matrix rows";

// The scan starts at position 0 and moves to any later position whose key
// is smaller or equal. Rows with equal keys form a group, and the scan takes
// the groups in rising key order: while the smallest key has members in
// 0..c-1, it picks the one at the highest position and trades it with
// position c-1. Members of a group do not move until they are picked (the
// target c-1 holds a member only when it is the highest one), so a group of
// k members at positions p1 < ... < pk gives the exchanges (pk, c-1),
// (pk-1, c-2), ..., (p1, c-k), each made and counted when its two positions
// differ.
//
// A NaN key never compares smaller or equal, so the scan passes over NaNs,
// except at position 0: a NaN there stays picked, goes to c-1, and the row
// from c-1 takes position 0. Position 0 changes only by the last exchange of
// a group (p1 = 0) or by such a NaN step, so NaN steps are taken between
// groups while position 0 holds a NaN, and after the last group for the
// NaNs that are left.
//
// Rows are ranked by key (NaN rows after all others): one word per rank
// holds the key and the row, sorted by key. The exchanges are replayed on
// ranks only, in two arrays: the position of the row of each rank and the
// rank of the row at each position, which an exchange only overwrites; as
// the replay fixes a position, the rank that ends there is kept in the
// second. The rows themselves move once, at the end, along the cycles of
// that arrangement, through one row of scratch: the matrix is never held
// twice, and each row is read once and written once.
//
// When the rows lie evenly in one block, as in every matrix of the
// allocation module, the words borrow the matrix's own row-pointer array:
// rows are then found from the block, and the pointers are rebuilt from it
// at the end. Otherwise the words get a buffer of their own. The key sort
// has a buffer of one word a row while it runs, given back before the
// replay's arrays are taken.
class Selection {
 public:
  Selection(int nrows, int ncols, int col, float **matrix)
      : nrows_(nrows), ncols_(ncols), col_(col), matrix_(matrix) {
    if (rows_lie_evenly()) {
      block_ = matrix[0];
      // Moving the array onto itself starts the lifetime of the words in
      // its storage; nothing reads the pointers until they are rebuilt.
      word_ = std::launder(static_cast<std::uint64_t *>(
          std::memmove(static_cast<void *>(matrix), static_cast<void *>(matrix), words_bytes())));
    } else {
      own_words_ = static_cast<std::uint64_t *>(nn_malloc(words_bytes(), kScratchPurpose));
      word_ = own_words_;
    }
  }

  ~Selection() {
    nn_free(place_, kScratchPurpose);
    nn_free(own_words_, kScratchPurpose);
    if (block_ == nullptr) return;
    float **pointers = std::launder(static_cast<float **>(
        std::memmove(static_cast<void *>(word_), static_cast<void *>(word_), words_bytes())));
    for (int r = 0; r < nrows_; r++) pointers[r] = row(r);
  }

  Selection(const Selection &) = delete;
  Selection &operator=(const Selection &) = delete;

  // Makes every exchange of the scan; returns how many.
  int run() {
    nkeyed_ = rank_rows();
    index_ranks();
    end_ = nrows_;
    take_nans();
    std::vector<std::pair<int, int>> members;  // (position, rank)
    for (int first = 0; first < nkeyed_;) {
      prefetch(first + kAhead);
      int last = first + 1;
      if (last == nkeyed_ || starts_group(last)) {
        // A group of one, the common case: no list to sort.
        exchange(first, position_of(first), --end_);
      } else {
        members.assign(1, {position_of(first), first});
        for (; last < nkeyed_ && !starts_group(last); last++) {
          prefetch(last + kAhead);
          members.emplace_back(position_of(last), last);
        }
        std::sort(members.begin(), members.end());
        for (std::size_t j = members.size(); j-- > 0;) exchange(members[j].second, members[j].first, --end_);
      }
      take_nans();
      first = last;
    }
    move_rows();
    return exchanges_;
  }

 private:
  // Ranks the rows with a number key by key, the NaN rows after them.
  // Returns the number of rows with a number key.
  int rank_rows() {
    std::uint64_t *words = word_;
    std::size_t keyed = 0, nan_rank = static_cast<std::size_t>(nrows_);
    for (int r = 0; r < nrows_; r++) {
      const float key = row(r)[col_];
      if (std::isnan(key))
        words[--nan_rank] = static_cast<std::uint64_t>(r);
      else
        words[keyed++] = (static_cast<std::uint64_t>(ordered_bits(key)) << 32) | static_cast<std::uint64_t>(r);
    }
    sort_by_key(keyed);
    return static_cast<int>(keyed);
  }

  // Orders the first n words by their high halves (the keys), keeping words
  // with equal keys in the order they have, which is rising row number: the
  // order a sort of the whole words gives, as no two rows share a number.
  // A least-significant-digit radix sort of the key bytes, one pass for
  // each byte that differs among the keys.
  void sort_by_key(std::size_t n) {
    std::uint64_t *words = word_;
    if (n < kRadixRows) {
      std::sort(words, words + n);
      return;
    }
    constexpr int kDigits = 4;
    std::size_t count[kDigits][256] = {};
    for (std::size_t i = 0; i < n; i++) {
      const std::uint64_t key = words[i] >> 32;
      for (int d = 0; d < kDigits; d++) count[d][(key >> (8 * d)) & 0xffu]++;
    }
    std::uint64_t *const scratch =
        static_cast<std::uint64_t *>(nn_malloc(n * sizeof(std::uint64_t), kScratchPurpose));
    std::uint64_t *from = words, *to = scratch;
    for (int d = 0; d < kDigits; d++) {
      const int shift = 32 + 8 * d;
      std::size_t *place = count[d];
      if (place[(from[0] >> shift) & 0xffu] == n) continue;  // one value of this byte
      std::size_t sum = 0;
      for (int b = 0; b < 256; b++) {
        const std::size_t c = place[b];
        place[b] = sum;
        sum += c;
      }
      for (std::size_t i = 0; i < n; i++) {
        const std::uint64_t w = from[i];
        to[place[(w >> shift) & 0xffu]++] = w;
      }
      std::swap(from, to);
    }
    if (from != words) std::memcpy(words, from, n * sizeof *words);
    nn_free(scratch, kScratchPurpose);
  }

  // The position of each rank and the rank at each position, from the
  // sorted words.
  void index_ranks() {
    place_ = static_cast<int *>(nn_malloc(2 * static_cast<std::size_t>(nrows_) * sizeof(int), kScratchPurpose));
    rank_at_ = place_ + nrows_;
    // Every row is still at the position of its own number.
    for (int i = 0; i < nrows_; i++) {
      const int r = row_of(i);
      place_[i] = r;
      rank_at_[r] = i;
    }
  }

  int row_of(int rank) const { return static_cast<int>(word_[static_cast<std::size_t>(rank)] & kLow); }
  int position_of(int rank) const { return place_[rank]; }
  // Whether rank (0 < rank < nkeyed) has a larger key than the rank before.
  bool starts_group(int rank) const {
    return word_[static_cast<std::size_t>(rank)] >> 32 != word_[static_cast<std::size_t>(rank) - 1] >> 32;
  }

  // Hints only: the rank entry of the position of rank i.
  void prefetch(int i) const {
    if (i < nkeyed_) __builtin_prefetch(&rank_at_[position_of(i)], 1);
  }

  // Trades the row of rank rank_a, at position a, with the row at b, the
  // last open position, where it ends.
  void exchange(int rank_a, int a, int b) {
    if (a != b) {
      const int rank_b = rank_at_[b];
      rank_at_[a] = rank_b;
      place_[rank_b] = a;
      rank_at_[b] = rank_a;
      exchanges_++;
    }
  }

  // Moves every row to the position where its rank ended: position p takes
  // the row whose number is that rank's row, which still lies at the
  // position of its own number. Those row numbers are first gathered in
  // position order (into the rank positions, no longer needed), then each
  // cycle of positions goes round once, its first row waiting in a row of
  // scratch; a position done is marked -1.
  void move_rows() {
    int *from = place_;
    for (int p = 0; p < nrows_; p++) {
      if (p + kAhead < nrows_) __builtin_prefetch(&word_[static_cast<std::size_t>(rank_at_[p + kAhead])]);
      from[p] = row_of(rank_at_[p]);
    }
    const std::size_t size = row_bytes();
    std::vector<unsigned char> first(size);
    for (int p = 0; p < nrows_; p++) {
      if (from[p] < 0) continue;
      if (from[p] == p) {
        from[p] = -1;
        continue;
      }
      std::memcpy(first.data(), row(p), size);
      int q = p;
      for (;;) {
        const int next = from[q];
        from[q] = -1;
        if (next == p) {
          std::memcpy(row(q), first.data(), size);
          break;
        }
        std::memcpy(row(q), row(next), size);
        q = next;
      }
    }
  }

  // The steps taken while position 0 holds a NaN.
  void take_nans() {
    while (end_ > 0 && rank_at_[0] >= nkeyed_) exchange(rank_at_[0], 0, --end_);
  }

  // Row p of the matrix: in the block when the pointers are borrowed.
  float *row(int p) const {
    return block_ != nullptr ? block_ + static_cast<std::size_t>(p) * static_cast<std::size_t>(ncols_)
                             : matrix_[p];
  }

  std::size_t row_bytes() const { return static_cast<std::size_t>(ncols_) * sizeof(float); }
  std::size_t words_bytes() const { return static_cast<std::size_t>(nrows_) * sizeof(std::uint64_t); }

  // Whether row r starts ncols floats after row r - 1 for every r, and a
  // pointer is as wide as a word.
  bool rows_lie_evenly() const {
    if constexpr (sizeof(float *) != sizeof(std::uint64_t)) {
      return false;
    } else {
      const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(matrix_[0]);
      const std::uintptr_t step = static_cast<std::uintptr_t>(ncols_) * sizeof(float);
      for (int r = 1; r < nrows_; r++)
        if (reinterpret_cast<std::uintptr_t>(matrix_[r]) != first + static_cast<std::uintptr_t>(r) * step)
          return false;
      return true;
    }
  }

  const int nrows_;
  const int ncols_;
  const int col_;
  float **const matrix_;  // its pointers are not read while borrowed
  float *block_ = nullptr;  // row 0 when the pointers are borrowed, else NULL
  std::uint64_t *own_words_ = nullptr;  // [nrows_] when not borrowed
  std::uint64_t *word_ = nullptr;  // [nrows_]: see the class comment
  int *place_ = nullptr;    // [nrows_]: the position of the row of each rank
  int *rank_at_ = nullptr;  // [nrows_]: the rank of the row at each position
  int nkeyed_ = 0;                         // ranks of rows with a number key
  int end_ = 0;                            // positions end_ .. nrows-1 are final
  int exchanges_ = 0;
};

}  // namespace

int sort_matrix_rows(int nrows, int ncols, int col, float **matrix) {
  if (matrix == nullptr) return -1;
  if (nrows <= 0) return 0;
  check_column(ncols, col);
  return Selection(nrows, ncols, col, matrix).run();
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
