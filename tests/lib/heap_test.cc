/*
 * Tests the heap sorts for float, int and double keys in two forms: index sorts that write into an
 * index array the key positions in ascending or descending order and leave the keys alone, and
 * in-place sorts that reorder a float key array and move an optional int companion array with it.
 * Hand-worked tie cases fix the exact order among equal keys, and the separate init and reheap
 * phases are checked to produce the same orders as the whole index sorts. Random trials check that
 * every form agrees. The swap helpers are checked for returning 0 on equal values and 1 after an
 * exchange.
 */
#include "heap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <vector>

#include "swap.h"

namespace {

using Ints = std::vector<int>;

// Expected orders worked out by hand from the heap steps; with ties they
// differ from any stable order.
struct TieCase {
  // Keys are held as ints and converted to each key type, so one table serves all three sorts.
  Ints keys;
  // Index array expected from the ascending sort; for {3, 1, 2} it is {1, 2, 0}, which reads the
  // keys as 1, 2, 3.
  Ints ascending;
  // Index array expected from the descending sort; equal keys need not come out in the reverse of
  // the ascending order.
  Ints descending;
};

// Cases with all keys equal show that ties are not kept in input order: {5, 5, 5, 5} gives {1, 2,
// 3, 0} in both directions.
const TieCase kTieCases[] = {
    {{3, 1, 2}, {1, 2, 0}, {0, 2, 1}},
    {{5, 5, 5, 5}, {1, 2, 3, 0}, {1, 2, 3, 0}},
    {{2, 1, 2, 1, 2, 1}, {5, 1, 3, 2, 4, 0}, {2, 4, 0, 5, 3, 1}},
    {{1, 1, 2, 2, 3, 3, 1}, {6, 1, 0, 2, 3, 5, 4}, {4, 5, 3, 2, 6, 1, 0}},
    {{0, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 2, 3, 4, 5, 6, 7, 8, 0}, {1, 2, 3, 4, 5, 6, 7, 8, 0}},
};

// Signature shared by all the index sorts: count, keys read only, index array written.
template <typename T>
using IndexSort = void (*)(int, const T *, int *);

template <typename T>
void check_tie_cases(IndexSort<T> sort, IndexSort<T> rev_sort, const char *name) {
  for (const TieCase &c : kTieCases) {
    const std::vector<T> keys(c.keys.begin(), c.keys.end());
    const std::vector<T> before = keys;
    const int n = static_cast<int>(keys.size());
    // Filled with -5 so that any slot the sort does not write shows up in the comparison.
    Ints index(keys.size(), -5);
    sort(n, keys.data(), index.data());
    EXPECT_EQ(index, c.ascending) << name;
    // The index array still holds the ascending result here, yet the expected order is the one the
    // phase test gets from 0..n-1, so earlier contents do not change the result.
    rev_sort(n, keys.data(), index.data());
    EXPECT_EQ(index, c.descending) << name << " (descending)";
    // Index sorts take the keys as const and must leave them as they were.
    EXPECT_EQ(keys, before) << name;
  }
}

TEST(Heap, IndexSortsKeepTheTieRules) {
  check_tie_cases<float>(heap_sort, rev_heap_sort, "float");
  check_tie_cases<int>(heap_isort, rev_heap_isort, "int");
  check_tie_cases<double>(heap_dsort, rev_heap_dsort, "double");
}

TEST(Heap, PhasesMakeUpTheIndexSorts) {
  for (const TieCase &c : kTieCases) {
    const std::vector<float> keys(c.keys.begin(), c.keys.end());
    const int n = static_cast<int>(keys.size());
    Ints index(keys.size());
    // The phases work on the index array as given, so it is first set to 0..n-1 by hand.
    std::iota(index.begin(), index.end(), 0);
    heap_init(n, keys.data(), index.data());
    reheap(n, keys.data(), index.data());
    EXPECT_EQ(index, c.ascending);
    std::iota(index.begin(), index.end(), 0);
    rev_heap_init(n, keys.data(), index.data());
    rev_reheap(n, keys.data(), index.data());
    EXPECT_EQ(index, c.descending);

    const Ints ikeys = c.keys;
    std::iota(index.begin(), index.end(), 0);
    heap_iinit(n, ikeys.data(), index.data());
    ireheap(n, ikeys.data(), index.data());
    EXPECT_EQ(index, c.ascending);
    std::iota(index.begin(), index.end(), 0);
    rev_heap_iinit(n, ikeys.data(), index.data());
    rev_ireheap(n, ikeys.data(), index.data());
    EXPECT_EQ(index, c.descending);

    const std::vector<double> dkeys(c.keys.begin(), c.keys.end());
    std::iota(index.begin(), index.end(), 0);
    heap_dinit(n, dkeys.data(), index.data());
    dreheap(n, dkeys.data(), index.data());
    EXPECT_EQ(index, c.ascending);
    std::iota(index.begin(), index.end(), 0);
    rev_heap_dinit(n, dkeys.data(), index.data());
    rev_dreheap(n, dkeys.data(), index.data());
    EXPECT_EQ(index, c.descending);
  }
  // After heap_init the largest key sits at the root.
  const float keys[] = {1, 9, 4, 7, 2};
  // After heap_init alone the index is a heap, not a sorted order; only its root is checked, and
  // key 9 is at position 1.
  int index[] = {0, 1, 2, 3, 4};
  heap_init(5, keys, index);
  EXPECT_EQ(index[0], 1);
}

TEST(Heap, SmallCounts) {
  const float keys[] = {4.0f};
  // The second slot shows that a count of 1 writes one entry and no more.
  int index[] = {-7, -7};
  // A count of 0 writes nothing.
  heap_sort(0, keys, index);
  EXPECT_EQ(index[0], -7);
  heap_sort(1, keys, index);
  EXPECT_EQ(index[0], 0);
  EXPECT_EQ(index[1], -7);
  index[0] = -7;
  // A negative count must read neither the keys, passed as null here, nor the index.
  rev_heap_isort(-3, nullptr, index);
  EXPECT_EQ(index[0], -7);

  float one[] = {4.0f};
  int mate[] = {40};
  heap_sort2(1, one, mate);
  // A count of 0 accepts null key and companion arrays.
  heap_sort2(0, nullptr, nullptr);
  EXPECT_EQ(one[0], 4.0f);
  EXPECT_EQ(mate[0], 40);
}

TEST(Heap, InPlaceSortsCarryTheCompanion) {
  struct Case {
    std::vector<float> keys;
    Ints mates;
    bool descending;
    std::vector<float> sorted;
    Ints moved;
  };
  const Case cases[] = {
      {{3, 1, 2}, {30, 10, 20}, false, {1, 2, 3}, {10, 20, 30}},
      {{1, 1, 1}, {10, 20, 30}, false, {1, 1, 1}, {20, 30, 10}},
      {{2, 1, 2, 1, 2}, {0, 1, 2, 3, 4}, false, {1, 1, 2, 2, 2}, {1, 3, 2, 4, 0}},
      {{2, 1, 2, 1, 2}, {0, 1, 2, 3, 4}, true, {2, 2, 2, 1, 1}, {4, 2, 0, 3, 1}},
  };
  for (const Case &c : cases) {
    std::vector<float> keys = c.keys;
    Ints mates = c.mates;
    // Both in-place sorts share a signature, so one pointer picks the direction.
    auto sort = c.descending ? rev_heap_sort2 : heap_sort2;
    sort(static_cast<int>(keys.size()), keys.data(), mates.data());
    EXPECT_EQ(keys, c.sorted);
    EXPECT_EQ(mates, c.moved);

    keys = c.keys;
    // A null companion is accepted and the keys are sorted the same way.
    sort(static_cast<int>(keys.size()), keys.data(), nullptr);
    EXPECT_EQ(keys, c.sorted);
  }
}

// On random keys with many ties: the index sorts order the keys, and the
// in-place sorts make exactly the same moves (their companion, started as
// 0..n-1, equals the index sort's result).
TEST(Heap, FormsAgreeOnRandomKeys) {
  // A fixed seed keeps the 300 trials the same on every run.
  std::srand(17);
  for (int trial = 0; trial < 300; trial++) {
    // Counts from 0 to 39 and keys from 0 to 4 give empty and single-element runs as well as many
    // ties.
    const int n = std::rand() % 40;
    std::vector<float> keys(n);
    for (float &k : keys) k = static_cast<float>(std::rand() % 5);
    for (const bool descending : {false, true}) {
      Ints index(n);
      (descending ? rev_heap_sort : heap_sort)(n, keys.data(), index.data());
      // Sorting a copy of the index and comparing it with 0..n-1 proves the index is a
      // permutation.
      Ints sorted_positions = index;
      std::sort(sorted_positions.begin(), sorted_positions.end());
      Ints all(n);
      std::iota(all.begin(), all.end(), 0);
      ASSERT_EQ(sorted_positions, all);
      for (int i = 1; i < n; i++) {
        if (descending) {
          ASSERT_GE(keys[index[i - 1]], keys[index[i]]);
        } else {
          ASSERT_LE(keys[index[i - 1]], keys[index[i]]);
        }
      }
      std::vector<float> moved = keys;
      // With companions started as 0..n-1, each final companion names the key's original position,
      // so they must equal the index sort's result exactly.
      Ints mates = all;
      (descending ? rev_heap_sort2 : heap_sort2)(n, moved.data(), mates.data());
      EXPECT_EQ(mates, index);

      // The same keys as ints must give the same index, ties included.
      const Ints ikeys(keys.begin(), keys.end());
      Ints iindex(n);
      (descending ? rev_heap_isort : heap_isort)(n, ikeys.data(), iindex.data());
      EXPECT_EQ(iindex, index);
    }
  }
}

TEST(Swap, ReportsWhetherValuesChanged) {
  int a = 4, b = 4;
  // Equal values return 0.
  EXPECT_EQ(swap_int(&a, &b), 0);
  b = 5;
  EXPECT_EQ(swap_int(&a, &b), 1);
  EXPECT_EQ(a, 5);
  EXPECT_EQ(b, 4);

  // 0.0 and -0.0 compare equal, so 0 is returned and x keeps its positive sign, showing that
  // nothing was exchanged.
  float x = 0.0f, y = -0.0f;
  EXPECT_EQ(swap_float(&x, &y), 0);  // equal values: nothing moves
  EXPECT_FALSE(std::signbit(x));
  y = 2.5f;
  EXPECT_EQ(swap_float(&x, &y), 1);
  EXPECT_EQ(x, 2.5f);
  EXPECT_EQ(y, 0.0f);

  char c = 'q', d = 'q';
  EXPECT_EQ(swap_char(&c, &d), 0);
  d = 'r';
  EXPECT_EQ(swap_char(&c, &d), 1);
  EXPECT_EQ(c, 'r');
  EXPECT_EQ(d, 'q');
}

TEST(Swap, StringsCompareByText) {
  // Two buffers with the same text count as equal even though the pointers differ, so the pointers
  // stay where they are.
  char text1[] = "alpha", text2[] = "alpha", text3[] = "beta";
  char *s = text1, *t = text2;
  EXPECT_EQ(swap_string(&s, &t), 0);
  EXPECT_EQ(s, text1);
  EXPECT_EQ(t, text2);
  t = text3;
  EXPECT_EQ(swap_string(&s, &t), 1);
  EXPECT_EQ(s, text3);
  EXPECT_EQ(t, text1);

  // Two null pointers count as equal; a null against a text counts as different and the pointers
  // are exchanged.
  char *n1 = nullptr, *n2 = nullptr;
  EXPECT_EQ(swap_string(&n1, &n2), 0);
  EXPECT_EQ(swap_string(&n1, &s), 1);
  EXPECT_EQ(n1, text3);
  EXPECT_EQ(s, nullptr);
}

}  // namespace
